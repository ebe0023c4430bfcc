#pragma once

// The world of the brush tests: a backbone stand-in that answers the current colour and metallic
// value, scripted strokes with times (read from tests/data/tools/<name>.stroke, "x y pressure ms" a
// line) painted through the stroke road with any tool, cell fills and sums, hand-written settings
// blocks, the property list and property answers of a tool, and golden cell maps (tests/data/tools/<name>.cells, one
// line per painted cell "x y colour thickness sheen metal" in hex, written instead of compared when PX_UPDATE_GOLDEN=1
// is set; check a rewritten map against the formulas before committing it).

#include "StrokeTestSupport.h"
#include "ToolTestSupport.h"

#include <tests/support/FileInMemory.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/COilPaintNew.h>
#include <tools/CPaintRoller.h>
#include <tools/CToolProperty.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brushtest {

using stroketest::DriveStroke;
using stroketest::StrokeCanvas;
using stroketest::StrokeLayer;
using stroketest::ThreadSettingsScope;
using stroketest::TimedSample;

// The brushes' two paint settings as properties: the thinning and the loading.
constexpr uint32_t kThinning = ResourceIds::kPropDilution;
constexpr uint32_t kLoading = ResourceIds::kPropPigmentLoad;

// The backbone as the brushes ask it: the foreground colour {R, G, B, H, L, S, A} and the metallic
// value. Any thread may ask (the tools ask on the thread that drives the stroke).
class ColourBackbone : public vCCmdTarget {
public:
    explicit ColourBackbone(uint32_t argb = 0xFFC03010u, float metallic = 0)
        : colour(argb)
        , metallic(metallic)
    {
    }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgForegroundColour && data) {
            float* out = reinterpret_cast<float*>(data);
            out[0] = static_cast<float>(CPixel::R(colour)) / 255.0f;
            out[1] = static_cast<float>(CPixel::G(colour)) / 255.0f;
            out[2] = static_cast<float>(CPixel::B(colour)) / 255.0f;
            out[6] = static_cast<float>(CPixel::A(colour)) / 255.0f;
        } else if (id == ResourceIds::kMsgMetallicValue && data) {
            *reinterpret_cast<float*>(data) = metallic;
        }
        return 0;
    }
    uint32_t colour;
    float metallic;
};

// A scripted stroke: "x y pressure ms" a line, '#' starts a comment. Empty when unreadable.
inline std::vector<TimedSample> LoadTimedStroke(const std::string& name)
{
    std::vector<TimedSample> samples;
    for (const std::string& line : stroketest::StrokeFileLines(name)) {
        std::istringstream fields(line);
        float x = 0, y = 0, pressure = 0;
        uint64_t ms = 0;
        if (fields >> x >> y >> pressure >> ms)
            samples.push_back({ stroketest::Sample(x, y, pressure), ms });
    }
    return samples;
}

// A straight stroke from (x0, y) to (x1, y): a sample every step pixels, 20 ms apart, at one pressure.
inline std::vector<TimedSample> Line(float x0, float x1, float y, float pressure, float step = 4.0f)
{
    std::vector<TimedSample> samples;
    const float direction = x1 >= x0 ? 1.0f : -1.0f;
    for (float x = x0; direction * (x1 - x) >= 0; x += direction * step)
        samples.push_back({ stroketest::Sample(x, y, pressure), 20 });
    return samples;
}

// A painting: the clock, the canvas, one paint layer (a flat grain unless given), the backbone that
// answers the colour, and the thread settings, put back when it goes.
class Painting {
public:
    Painting(
        int32_t width, int32_t height, uint32_t colour = 0xFFC03010u, uint8_t grain = 128, int32_t grainStrength = 0)
        : canvas(width, height)
        , layer(width, height, grain, grainStrength)
        , backbone(colour)
        , targets(nullptr, &backbone)
    {
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;

    int32_t Stroke(CToolBase& tool, const std::vector<TimedSample>& samples)
    {
        return DriveStroke(tool, canvas, &layer.target, clock, samples);
    }
    // Every cell, row by row.
    std::vector<PaintCell> Cells() { return layer.Cells(); }
    PaintCell At(int32_t x, int32_t y) { return layer.Cells()[static_cast<size_t>(y * canvas.width + x)]; }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas;
    StrokeLayer layer;
    ColourBackbone backbone;
    TargetsScope targets;

private:
    ThreadSettingsScope m_threadSettings;
};

// The painted cells as the golden map's text.
inline std::string CellMap(const std::vector<PaintCell>& cells, int32_t width)
{
    std::string out;
    char line[64];
    for (size_t i = 0; i < cells.size(); ++i) {
        const PaintCell& c = cells[i];
        if (c.IsEmpty())
            continue;
        std::snprintf(line, sizeof line, "%d %d %08X %04X %02X %02X\n",
            static_cast<int>(i % static_cast<size_t>(width)), static_cast<int>(i / static_cast<size_t>(width)),
            c.colour, c.thickness, c.sheen, c.metal);
        out += line;
    }
    return out;
}

// Compares the map with tests/data/tools/<name>.cells (or writes it with PX_UPDATE_GOLDEN=1), naming
// the first line that differs.
inline ::testing::AssertionResult MatchesGoldenMap(const std::string& map, const std::string& name)
{
    const std::string path = stroketest::ToolDataPath(name + ".cells");
    const char* update = std::getenv("PX_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        std::ofstream out(path, std::ios::binary);
        out << map;
        return out ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "missing golden map " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream mine(map), theirs(golden.str());
    std::string a, b;
    for (int32_t line = 1;; ++line) {
        const bool hasA = static_cast<bool>(std::getline(mine, a));
        const bool hasB = static_cast<bool>(std::getline(theirs, b));
        if (!hasA && !hasB)
            return ::testing::AssertionSuccess();
        if (a != b || hasA != hasB)
            return ::testing::AssertionFailure() << name << " line " << line << ": painted '" << (hasA ? a : "(end)")
                                                 << "', golden '" << (hasB ? b : "(end)") << "'";
    }
}

// Fills the rectangle x0..x1 by y0..y1 (the ends excluded) of the layer with one cell.
inline void FillCells(StrokeLayer& layer, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PaintCell cell)
{
    CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
    for (int32_t y = y0; y < y1; ++y) {
        nav.Position(x0, y);
        for (int32_t x = x0; x < x1; ++x)
            *nav.NextCell(0) = cell;
    }
}

// Sum of the thickness and of the alpha of every cell, and the count of cells with any alpha.
struct Totals {
    int64_t thickness { 0 };
    int64_t alpha { 0 };
    int64_t painted { 0 };
};
inline Totals Sum(const std::vector<PaintCell>& cells)
{
    Totals t;
    for (const PaintCell& c : cells) {
        t.thickness += c.thickness;
        t.alpha += c.Alpha();
        t.painted += c.Alpha() != 0 ? 1 : 0;
    }
    return t;
}

// Little-endian settings block bytes written by hand: floats and 32-bit words.
struct Block {
    Block& F(float v) { return Raw(&v); }
    Block& L(int32_t v) { return Raw(&v); }
    template<typename T> Block& Raw(const T* v)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The tool's own settings block as it writes it.
inline std::vector<uint8_t> ToolBlockOf(CToolBase& tool)
{
    vCMemFile block;
    EXPECT_EQ(tool.WriteToolSettings(&block), kResultOK);
    return StreamBytes(block);
}

// Reads the bytes as the tool's own block (its length the byte count).
inline int32_t ReadToolBlock(CToolBase& tool, const std::vector<uint8_t>& bytes)
{
    FileInMemory memory(bytes);
    return tool.ReadToolSettings(memory.Stream(), static_cast<int32_t>(bytes.size()));
}
inline int32_t ReadToolBlock(CToolBase& tool, const Block& bytes)
{
    return ReadToolBlock(tool, bytes.bytes);
}

// Reads the whole record that written writes into read, which must then write the same bytes.
inline void ExpectRecordReadsBack(CToolBase& written, CToolBase& read)
{
    const std::vector<uint8_t> record = RecordOf(written);
    FileInMemory memory(record);
    ASSERT_EQ(read.ReadSettings(memory.Stream()), kResultOK);
    EXPECT_EQ(RecordOf(read), record);
}

// The tool's property list as the settings panes get it: each record's id and kind, in order.
using PropertyRecord = std::pair<uint32_t, int32_t>;
inline std::vector<PropertyRecord> PropertyRecords(CToolBase& tool)
{
    CToolPropertyList list;
    EXPECT_EQ(tool.BuildPropertyList(&list), kResultOK);
    std::vector<PropertyRecord> records;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        records.push_back({ list[i]->m_nPropertyID, list[i]->m_nKind });
    DeleteToolProperties(&list);
    return records;
}

// A property set on a fresh tool and the value the tool answers for it afterwards.
struct PropertyCase {
    uint32_t id;
    float value;
    float answer;
};
template<typename Tool> void ExpectPropertyAnswers(const std::vector<PropertyCase>& cases)
{
    for (const PropertyCase& c : cases) {
        Tool tool;
        EXPECT_EQ(tool.SetProperty(c.id, c.value), 0) << c.id << " " << c.value;
        EXPECT_EQ(tool.GetProperty(c.id), c.answer) << c.id << " " << c.value;
    }
}

// A tool as the factory hands it out: its properties registered and its derived values computed.
template<typename Tool> void Prepare(Tool& tool)
{
    tool.ReinitialiseProperties();
}

// A test that paints on the calling thread only (the threading switch off, put back afterwards).
class OneThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_threading = g_fThreading;
        g_fThreading = 0;
    }
    void TearDown() override { g_fThreading = m_threading; }

private:
    int32_t m_threading { 1 };
};

// The golden strokes: on a 40 x 28 layer over a striped paper grain (strength 200), a fresh tool of
// the given kind paints the scripted curve in red, then (the backbone's colour turned blue and handed
// to the tool, as the backbone does) the crossing stroke, which picks the red up. The threading
// setting and worker count are the caller's. With painter, that tool (fresh, of the given kind)
// paints instead. The cells, row by row, or empty on a failure.
enum class GoldenTool { Oil, Roller };
inline std::vector<PaintCell> PaintGoldenStrokes(GoldenTool kind, CToolBase* painter = nullptr)
{
    constexpr int32_t kWidth = 40, kHeight = 28;
    const std::vector<TimedSample> curve = LoadTimedStroke("brush_golden");
    const std::vector<TimedSample> cross = LoadTimedStroke("brush_golden_cross");
    EXPECT_EQ(curve.size(), 15u);
    EXPECT_EQ(cross.size(), 9u);
    if (curve.empty() || cross.empty())
        return {};
    ManualClock clock(1000);
    ClockScope clockScope(&clock);
    StrokeCanvas canvas(kWidth, kHeight);
    StrokeLayer layer(kWidth, kHeight, 0, 200);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            layer.grain->PixelRow(y)[x] = static_cast<uint8_t>(40 * x + 17 * y);
    layer.target.grainStep = 20000;
    ColourBackbone backbone(0xFFD02818u, 0.25f);
    TargetsScope targets(nullptr, &backbone);
    COilPaintNew oil;
    CPaintRoller roller;
    CToolBase& tool = painter
        ? *painter
        : (kind == GoldenTool::Oil ? static_cast<CToolBase&>(oil) : static_cast<CToolBase&>(roller));
    Prepare(tool);
    tool.SetSize(kind == GoldenTool::Oil ? 0.12f : 0.08f);
    if (DriveStroke(tool, canvas, &layer.target, clock, curve) != 0)
        return {};
    backbone.colour = 0xFF1830C0u;
    EXPECT_EQ(
        kResultOK, tool.OnMessage(ResourceIds::kMsgColourToTool, 0, static_cast<PXMsgWord>(backbone.colour), 0, 1));
    if (DriveStroke(tool, canvas, &layer.target, clock, cross) != 0)
        return {};
    return layer.Cells();
}

} // namespace brushtest
