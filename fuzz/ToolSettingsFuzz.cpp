// Fuzzes the tool settings record reader. The input is a run of settings records in memory, as
// tool presets, the settings file, painting documents and the undo history hold them; each record is
// read into a tool of the id it starts with: the pencil, pastel, chalk, pen, palette knife, eraser,
// glitter, airbrush, paint tube, watercolour, ink pen, gloop pen, colour sampler, fill tool and selection
// tool for theirs, the move, rotate, zoom or text tool for theirs, and a brush-like test tool with a
// two-field tool block and default input effects for every other painting tool's id. Two properties
// are checked beyond the sanitizers' own:
// - a read that fails leaves the tool exactly as it was (the record it writes is unchanged);
// - a read that succeeds leaves a tool whose own record reads back into a fresh tool of the same id
//   and is written again byte for byte (plus the default effects when it had none).
//
// Budget: inputs above 64 KiB are skipped and at most 64 records are read per input. The record's
// lengths are checked against the input before anything is read, so nothing larger than the input
// is ever allocated.
//
// Links: px_tools

#include <tests/support/FileInMemory.h>
#include <tests/tools/ToolTestSupport.h>
#include <tools/CAirBrushNew.h>
#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CEraserNew.h>
#include <tools/CFillTool.h>
#include <tools/CGlitterGun.h>
#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>
#include <tools/CPaletteKnifeNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>
#include <tools/CSampleTool.h>
#include <tools/CSelectionTool.h>
#include <tools/CTextTool.h>
#include <tools/CTransToolBase.h>
#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int32_t kMaxRecords = 64;

// A tool of the record's id: the dry media, the palette knife, the eraser, the sprayers, the wet
// media, the ink and gloop pens, the sampler, the fill, the selection, the view tools and the text tool
// for theirs, the test tool for every other.
std::unique_ptr<CToolBase> MakeTool(int32_t id)
{
    switch (id) {
    case 4901:
        return std::make_unique<CPencilNew>();
    case 4902:
        return std::make_unique<CCrayonNew>();
    case 4903:
        return std::make_unique<CChalkNew>();
    case 4904:
        return std::make_unique<CPenNew>();
    case 4905:
        return std::make_unique<CPaletteKnifeNew>();
    case 4906:
        return std::make_unique<CEraserNew>();
    case 4913:
        return std::make_unique<CGlitterGun>();
    case 4914:
        return std::make_unique<CAirBrushNew>();
    case 4908:
        return std::make_unique<CTubeNew>();
    case 4909:
        return std::make_unique<CSampleTool>();
    case 4910:
        return std::make_unique<CMoveTool>();
    case 4911:
        return std::make_unique<CRotateTool>();
    case 4912:
        return std::make_unique<CZoomTool>();
    case 4916:
        return std::make_unique<CWaterColour>();
    case 4917:
        return std::make_unique<CInkPen>();
    case 4918:
        return std::make_unique<CGloopPen>();
    case 4919:
        return std::make_unique<CTextTool>();
    case 4921:
        return std::make_unique<CFillTool>();
    case 4922:
        return std::make_unique<CSelectionTool>();
    default:
        return std::make_unique<CTestTool>(id);
    }
}

// The tool id at the stream's position, without moving it; 4900 when fewer than 4 bytes remain.
int32_t PeekToolId(vCMemFile& stream)
{
    const int64_t at = stream.Tell();
    int32_t id = 4900;
    if (stream.ReadLong(&id) != 0)
        id = 4900;
    (void)stream.Seek(at); // back to where it stood, inside the data
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    FileInMemory input(std::vector<uint8_t>(data, data + size));
    vCMemFile& stream = *input.Stream();
    for (int32_t record = 0; record < kMaxRecords && !stream.IsEOF(); ++record) {
        const int32_t id = PeekToolId(stream);
        std::unique_ptr<CToolBase> tool = MakeTool(id);
        tool->ResetToDefaults();
        const std::vector<uint8_t> before = RecordOf(*tool);
        const int64_t start = stream.Tell();
        if (tool->ReadSettings(&stream) != 0) {
            if (RecordOf(*tool) != before)
                std::abort(); // a failed read changed the tool
            break;
        }
        if (stream.Tell() <= start || stream.GetSize() != static_cast<int64_t>(size))
            std::abort(); // no progress, or the reader grew the data

        // A tool whose input-effect sets are all empty writes no chunk, and a record without one
        // gives the reader the tool's default effects: then the copy's record is the written one
        // followed by the default chunk.
        const std::vector<uint8_t> written = RecordOf(*tool);
        FileInMemory again(written);
        std::unique_ptr<CToolBase> copy = MakeTool(id);
        if (copy->ReadSettings(again.Stream()) != 0)
            std::abort(); // what a tool writes does not read back
        const std::vector<uint8_t> rewritten = RecordOf(*copy);
        if (rewritten.size() < written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
            std::abort(); // nor does it give the same tool
    }
    if (size > 0 && std::memcmp(input.Data(), data, size) != 0)
        std::abort(); // the reader wrote into its input
    return 0;
}
