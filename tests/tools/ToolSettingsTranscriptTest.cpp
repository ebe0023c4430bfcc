// Every tool's properties and settings block, pinned as a transcript: each property id set to a row of
// values through the property calls (what it reads back, the notices it sends, the block it leaves),
// every length of a block of awkward words read into a customised tool, and the whole record written,
// read back at another load scale and written again. The transcript is compared line by line with
// tests/data/tools/tool-settings-transcript.txt; PX_UPDATE_GOLDEN=1 writes it anew. A change to how a
// tool keeps, limits, stores or reads a setting shows here as a changed line.

#include "ToolTestSupport.h"

#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <tests/support/BundleApp.h>
#include <tests/support/FileInMemory.h>
#include <tests/support/TempDir.h>
#include <tools/CAirBrushNew.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>
#include <tools/CGlitterGun.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>
#include <tools/CSmudgeNew.h>
#include <tools/CTransToolBase.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every property id a tool answers somewhere (several names share a number), and one nobody answers.
constexpr uint32_t kIds[] = { 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75,
    77, 78, 79, 80, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 99, 100, 101, 102, 111 };

// The values each property is set to in turn: inside, at and beyond its range, NaN and infinity.
constexpr float kValues[]
    = { -1.5f, -0.7f, -0.2f, 0.0f, 0.3f, 0.5f, 0.99f, 1.0f, 1.5f, 2.5f, 4.6f, 30.0f, kNaN, kInf, 0.4f };

struct ToolCase {
    const char* name;
    std::function<std::unique_ptr<CToolBase>()> make;
    // Settings beyond the properties that the tool's block carries, set before its reads.
    std::function<void(CToolBase&)> customise;
};

template<typename T> std::unique_ptr<CToolBase> Make()
{
    auto tool = std::make_unique<T>();
    tool->ResetToDefaults();
    return tool;
}

std::vector<ToolCase> Tools()
{
    return {
        { "airbrush", Make<CAirBrushNew>, nullptr },
        { "chalk", Make<CChalkNew>, nullptr },
        { "crayon", Make<CCrayonNew>, nullptr },
        { "eraser", Make<CEraserNew>, nullptr },
        { "fill", Make<CFillTool>,
            [](CToolBase& tool) {
                auto& fill = static_cast<CFillTool&>(tool);
                fill.SetFillType(7);
                fill.SetGradientShape(-2);
                fill.SetGradientReverse(3);
                fill.SetTextureScale(2, 1.75f);
                fill.SetTextureFlips(2, 5);
            } },
        { "glitter", Make<CGlitterGun>, nullptr },
        { "gloop", Make<CGloopPen>, nullptr },
        { "ink", Make<CInkPen>, nullptr },
        { "oil", Make<COilPaintNew>, nullptr },
        { "roller", Make<CPaintRoller>, nullptr },
        { "knife", Make<CPaletteKnifeNew>, nullptr },
        { "pen", Make<CPenNew>, nullptr },
        { "pencil", Make<CPencilNew>, nullptr },
        { "sampler", Make<CSampleTool>, nullptr },
        { "selection", Make<CSelectionTool>,
            [](CToolBase& tool) {
                auto& selection = static_cast<CSelectionTool&>(tool);
                selection.SetSelectMode(4);
                selection.SetSelectOp(3);
            } },
        { "smudge", Make<CSmudgeNew>, nullptr },
        { "move", Make<CMoveTool>, nullptr },
        { "rotate", Make<CRotateTool>, nullptr },
        { "zoom", Make<CZoomTool>, nullptr },
        { "tube", Make<CTubeNew>, nullptr },
        { "watercolour", Make<CWaterColour>, nullptr },
    };
}

std::string Number(float value)
{
    if (std::isnan(value))
        return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> ToolBlock(CToolBase& tool)
{
    vCMemFile stream;
    const int32_t result = tool.WriteToolSettings(&stream);
    std::vector<uint8_t> bytes = StreamBytes(stream);
    if (result != kResultOK)
        bytes.push_back(0xEE);
    return bytes;
}

// The listed properties: id less 3000000000, kind and the three value words.
std::string ListOf(CToolBase& tool)
{
    CToolPropertyList list;
    const int32_t result = tool.BuildPropertyList(&list);
    std::string out = result == kResultOK ? "" : "r=" + std::to_string(result) + " ";
    for (const CToolProperty* p : list) {
        out += std::to_string(p->m_nPropertyID - 3000000000u) + ":" + std::to_string(p->m_nKind);
        if (p->m_aValues[0] || p->m_aValues[1] || p->m_aValues[2])
            out += ":" + std::to_string(p->m_aValues[0]) + "/" + std::to_string(p->m_aValues[1]) + "/"
                + std::to_string(p->m_aValues[2]);
        out += " ";
    }
    DeleteToolProperties(&list);
    return out;
}

// What a tool shows of its settings: its block, its listed properties' values and its transit pair.
std::string StateOf(CToolBase& tool)
{
    std::string out = Hex(ToolBlock(tool)) + " |";
    CToolPropertyList list;
    (void)tool.BuildPropertyList(&list);
    for (const CToolProperty* p : list)
        out += " " + Number(tool.GetProperty(p->m_nPropertyID));
    DeleteToolProperties(&list);
    return out + " | mode " + std::to_string(tool.GetTransitBlendMode()) + " opacity "
        + Number(tool.GetTransitOpacity());
}

// The notices sent to the interface and the backbone, values only (pointers left out).
std::string Notices(const RecordingTarget& ui, const RecordingTarget& backbone)
{
    std::string out;
    auto word = [](PXMsgWord w) {
        const auto value = static_cast<intptr_t>(w);
        return value > -65536 && value < 65536 ? std::to_string(value) : std::string("p");
    };
    for (const auto* target : { &ui, &backbone }) {
        for (const RecordingTarget::Message& m : target->messages)
            out += std::string(target == &ui ? " ui " : " bb ") + std::to_string(m.id) + "/" + word(m.data) + "/"
                + word(m.extra);
    }
    return out;
}

// Awkward block words: floats beyond 0..1, NaN and infinity, whole numbers beyond every range.
std::vector<uint8_t> AwkwardWords(size_t count)
{
    struct Word {
        bool isFloat;
        float f;
        int32_t i;
    };
    const Word words[] = { { true, 1.75f, 0 }, { true, -0.5f, 0 }, { false, 0, 30 }, { true, kNaN, 0 },
        { false, 0, -3 }, { true, 0.4f, 0 }, { false, 0, 2 }, { false, 0, 1 }, { true, 3.5f, 0 }, { false, 0, 0 },
        { true, 0.25f, 0 }, { false, 0, 28 }, { true, -kInf, 0 }, { false, 0, 4 }, { true, 0.8f, 0 } };
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < count; ++n) {
        const Word& w = words[n % std::size(words)];
        // Copied straight into the grown vector: GCC 12 at -O3 misreads an insert of a small array as an
        // overflow.
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, w.isFloat ? static_cast<const void*>(&w.f) : static_cast<const void*>(&w.i), 4);
    }
    return bytes;
}

void SetEveryListedProperty(CToolBase& tool, float value)
{
    CToolPropertyList list;
    (void)tool.BuildPropertyList(&list);
    std::vector<uint32_t> ids;
    for (const CToolProperty* p : list)
        ids.push_back(p->m_nPropertyID);
    DeleteToolProperties(&list);
    for (const uint32_t id : ids)
        (void)tool.SetProperty(id, value);
}

void TranscribeProperties(const ToolCase& c, std::vector<std::string>* lines)
{
    std::string ignored;
    for (const uint32_t id : kIds) {
        std::unique_ptr<CToolBase> tool = c.make();
        RecordingTarget ui, backbone;
        TargetsScope scope(&ui, &backbone);
        const std::string before = StateOf(*tool);
        std::string gets;
        bool answered = false;
        for (const float value : kValues) {
            const int32_t result = tool->SetProperty(3000000000u + id, value);
            const float got = tool->GetProperty(3000000000u + id);
            answered = answered || got != 0 || result != kResultOK;
            gets += " " + Number(got) + (result == kResultOK ? "" : "!" + std::to_string(result));
        }
        const std::string after = StateOf(*tool);
        const std::string notices = Notices(ui, backbone);
        if (!answered && before == after && notices.empty()) {
            ignored += " " + std::to_string(id);
            continue;
        }
        lines->push_back(std::string(c.name) + " set " + std::to_string(id) + ":" + gets);
        lines->push_back("  -> " + after + (notices.empty() ? "" : " notices" + notices));
        lines->push_back("  list " + ListOf(*tool));
    }
    lines->push_back(std::string(c.name) + " ignores" + ignored);
}

void TranscribeBlockReads(const ToolCase& c, std::vector<std::string>* lines)
{
    std::unique_ptr<CToolBase> probe = c.make();
    const size_t length = ToolBlock(*probe).size();
    const std::vector<uint8_t> words = AwkwardWords(length / 4 + 2);
    for (size_t n = 0; n <= words.size(); ++n) {
        std::unique_ptr<CToolBase> tool = c.make();
        SetEveryListedProperty(*tool, 2.5f);
        if (c.customise)
            c.customise(*tool);
        RecordingTarget ui, backbone;
        TargetsScope scope(&ui, &backbone);
        const std::string before = StateOf(*tool);
        const std::vector<uint8_t> block(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
        FileInMemory memory(block);
        const int32_t result = tool->ReadToolSettings(memory.Stream(), static_cast<int32_t>(n));
        const std::string after = StateOf(*tool);
        const std::string notices = Notices(ui, backbone);
        lines->push_back(std::string(c.name) + " read " + std::to_string(n) + " r=" + std::to_string(result) + " "
            + (after == before ? "same" : after) + notices);
    }
}

void TranscribeRecord(const ToolCase& c, std::vector<std::string>* lines)
{
    std::unique_ptr<CToolBase> written = c.make();
    SetEveryListedProperty(*written, 0.3f);
    const std::vector<uint8_t> record = RecordOf(*written);
    std::unique_ptr<CToolBase> read = c.make();
    RecordingTarget ui, backbone;
    TargetsScope scope(&ui, &backbone);
    FileInMemory memory(record);
    const int32_t result = read->ReadSettings(memory.Stream(), 1, 2.0f);
    lines->push_back(std::string(c.name) + " record " + Hex(record));
    lines->push_back("  read at 2x r=" + std::to_string(result) + " " + Hex(RecordOf(*read)) + Notices(ui, backbone));
}

using testsupport::BundleApp;

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ToolSettingsTranscript, EveryToolKeepsReadsAndWritesItsSettingsAsPinned)
{
    const char* bundle = std::getenv("PINXORA_BUNDLE");
    const char* data = std::getenv("PX_TEST_DATA");
    if (!bundle || !data)
        GTEST_SKIP() << "PINXORA_BUNDLE or PX_TEST_DATA is not set (ctest sets them)";
    // The blend-mode choices come from the application's resources.
    TempDir home;
    host::SetHomeOverride(home.Path());
    BundleApp app(bundle);
    ASSERT_EQ(app.InitResources(), kResultOK);

    std::vector<std::string> lines;
    for (const ToolCase& c : Tools()) {
        lines.push_back("== " + std::string(c.name) + " list " + ListOf(*c.make()));
        TranscribeProperties(c, &lines);
        TranscribeBlockReads(c, &lines);
        TranscribeRecord(c, &lines);
    }

    const std::string path = std::string(data) + "/tools/tool-settings-transcript.txt";
    const char* update = std::getenv("PX_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        std::ofstream file(path);
        for (const std::string& line : lines)
            file << line << '\n';
        return;
    }
    const std::vector<std::string> pinned = ReadLines(path);
    ASSERT_FALSE(pinned.empty()) << "missing " << path << "; PX_UPDATE_GOLDEN=1 writes it";
    int32_t shown = 0;
    for (size_t i = 0; i < std::max(lines.size(), pinned.size()) && shown < 12; ++i) {
        const std::string mine = i < lines.size() ? lines[i] : "(none)";
        const std::string theirs = i < pinned.size() ? pinned[i] : "(none)";
        if (mine != theirs) {
            ADD_FAILURE() << "line " << i + 1 << "\n  now:    " << mine << "\n  pinned: " << theirs;
            ++shown;
        }
    }
    EXPECT_EQ(lines.size(), pinned.size());
}

TEST(ToolSettingsBlock, ABlockEndingInsideItsFirstValueIsDamageWhateverFollowsIt)
{
    // The record reader hands a tool its block's length while the stream goes on after it (the
    // input-effect chunk, the next record): a block of 1 to 3 bytes ends inside its first value, so it
    // gives 16 and the tool keeps its settings, however many bytes the stream still holds.
    for (const ToolCase& c : Tools()) {
        if (ToolBlock(*c.make()).empty())
            continue;
        for (const int32_t length : { 1, 2, 3 }) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
            std::unique_ptr<CToolBase> tool = c.make();
            const std::vector<uint8_t> before = ToolBlock(*tool);
            FileInMemory memory(AwkwardWords(4));
            EXPECT_EQ(tool->ReadToolSettings(memory.Stream(), length), kResultEndOfData);
            EXPECT_EQ(ToolBlock(*tool), before);
        }
    }
}
