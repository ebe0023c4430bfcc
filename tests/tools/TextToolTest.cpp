// The text tool: its settings block (items, padding, unknown and overlong items, the load scale, the
// trimmed string), its settings notice, and the text it places on a real canvas: a press on a fresh
// layer makes a text layer showing the tool's text, edits and moves redraw the layer's cells, a field
// edits the text through the application's keys and clipboard, and refusals change nothing.

#include "ToolTestSupport.h"

#include <app/AppTextEditHost.h>
#include <app/CAppBase.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTextLayer.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <tests/support/CompositorBackbone.h>
#include <tests/support/ManualClock.h>
#include <tests/widgets/TextTestSupport.h>
#include <tools/CTextTool.h>
#include <tools/CTextToolText.h>
#include <tools/CToolCanvasHost.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTextRenderer.h>
#include <widgets/CTxEdWidget.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One item of a tool block as written: tag, payload length and payload.
struct Item {
    uint32_t tag;
    int64_t length;
    std::vector<uint8_t> payload;
};

std::vector<Item> ParseItems(vCMemFile& file, int64_t start, int64_t end)
{
    std::vector<Item> items;
    EXPECT_EQ(kResultOK, file.Seek(start));
    while (file.Tell() < end) {
        ChunkHeader header;
        if (ReadChunkHeader(&file, &header, end) != 0)
            break;
        Item item { header.tag, header.size, std::vector<uint8_t>(static_cast<size_t>(header.size)) };
        if (header.size > 0) {
            EXPECT_EQ(kResultOK, file.ReadExact(item.payload.data(), static_cast<int32_t>(header.size)));
        }
        items.push_back(std::move(item));
        EXPECT_EQ(kResultOK, SkipChunk(&file, header));
    }
    return items;
}

// The backbone as the tools and the canvas reach it: the foreground colour, and every other message
// recorded and handed to the canvas, as the backbone forwards what it does not handle itself.
class ForwardingBackbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (id == ResourceIds::kMsgForegroundColour && !set) {
            auto* out = reinterpret_cast<float*>(data);
            const float colour[7] = { 0.2f, 0.4f, 0.6f, 0, 0, 0, 1.0f };
            for (int32_t i = 0; i < 7; ++i)
                out[i] = colour[i];
            return 0;
        }
        notices.emplace_back(id, data);
        return canvas ? canvas->OnMessage(id, sender, data, extra, set) : reply;
    }
    CCanvas* canvas { nullptr };
    int32_t reply { 0 };
    std::vector<std::pair<uint32_t, PXMsgWord>> notices;
};

class RecordingUI : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        notices.emplace_back(id, data);
        return 0;
    }
    bool Got(uint32_t id) const
    {
        for (const auto& notice : notices)
            if (notice.first == id)
                return true;
        return false;
    }
    std::vector<std::pair<uint32_t, PXMsgWord>> notices;
};

int32_t PaintedCells(CLayer* layer, const vCRect* rect);

// The layer steps as the stack hands them on: layers made by a tool, and layer snapshots with what the
// layer showed when it was taken (the text and its painted cells must still be the old ones then).
class RecordingUndo : public CLayerUndoRecorder {
public:
    struct Snapshot {
        int32_t index;
        std::u16string text;
        int32_t painted;
        bool operator==(const Snapshot&) const = default;
    };
    int32_t RecordLayerCreatedAt(int32_t index, int32_t type) override
    {
        newLayers.emplace_back(index, type);
        return 0;
    }
    int32_t RecordLayerSnapshot(int32_t index, const LayerArray* layers) override
    {
        auto* layer = dynamic_cast<CTextLayer*>((*layers)[index]);
        Snapshot shot { index, u"", -1 };
        if (layer) {
            shot.painted = PaintedCells(layer, nullptr);
            if (layer->GetText())
                shot.text = layer->GetText()->GetState().settings.text.View();
        }
        snapshots.push_back(shot);
        return 0;
    }
    std::vector<std::pair<int32_t, int32_t>> newLayers;
    std::vector<Snapshot> snapshots;
};

int32_t PaintedCells(CLayer* layer, const vCRect* rect)
{
    CPaintCellNav nav(layer->GetCellMap(), rect);
    int32_t painted = 0;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const PaintCell* cell = nav.NextCell(1);
            painted += (cell && cell->colour) ? 1 : 0;
        }
    }
    return painted;
}

// The compositor, and the pixel undo steps as the undo history receives them: each step's type and
// layer index, and how many painted cells of the target layer the saved rectangle held when it was
// saved (the cells must still be the old ones then).
class TextUndoHost : public CompositorBackbone, public CCanvasUndoHost, public CToolCanvasHost {
public:
    void BeginStep(int32_t type, int32_t layerIndex, int32_t) override
    {
        ++open;
        steps.emplace_back(type, layerIndex);
    }
    int32_t CommitStep() override
    {
        --open;
        return kResultOK;
    }
    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget* target) override
    {
        saved.push_back(target && target->layer && target->cells ? PaintedCells(target->layer, rect) : -1);
    }
    int32_t open { 0 };
    std::vector<std::pair<int32_t, int32_t>> steps;
    std::vector<int32_t> saved;
};

// The application object with the test font in pool 5 under the family the text is drawn in, a shift
// key the test holds, and a clipboard.
class TextApp : public CAppBase {
public:
    TextApp()
    {
        ResourceFileWriter writer;
        writer.AddResource('font', 1, CTextToolText::kFontFamily, FontPayload(ReadTestFontBytes()));
        m_fontFile = std::make_unique<BytesStream>(writer.Bytes());
        EXPECT_EQ(
            vCFont::LoadFromResByName(vCString(CTextToolText::kFontFamily), m_fontFile->Get(), nullptr), kResultOK);
    }
    int32_t IsKeyDown(int32_t key) override { return key == kKeyShift ? shift : 0; }
    [[nodiscard]] int32_t SetClipboardText(const vCString& text) override
    {
        clipboard = text;
        return 0;
    }
    [[nodiscard]] int32_t GetClipboardText(vCString& out) override
    {
        out = clipboard;
        return 0;
    }
    int32_t shift { 0 };
    vCString clipboard;

private:
    std::unique_ptr<BytesStream> m_fontFile;
};

// A canvas of 96 x 64 with a real compositor, a fresh paint layer current and the text tool current.
class TextOnCanvas : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 96;
    static constexpr int32_t kHeight = 64;
    static constexpr uint32_t kColour = 0xFF336699u; // the backbone's colour 0.2, 0.4, 0.6

    void SetUp() override
    {
        g_fThreading = 0;
        undoHost.compositor = &renderer;
        renderer.SetLighting(0);
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(kWidth, kHeight), kResultOK);
        canvas.SetViewOrigin(0, 0, 0); // window pixels are canvas pixels
        Manager()->SetUndoRecorder(&undo);
        ASSERT_EQ(Manager()->AddLayer(true, false, -1, 0, false), kResultOK);
        ASSERT_EQ(Manager()->GetLayers()[0]->GetFreshFlag(), 1);
        canvas.SetCurrentTool(&tool);
        backbone.canvas = &canvas;
        SetUITarget(&ui);
        SetBackboneTarget(&backbone);
        clock.AdvanceMs(1000); // well past the start guard
    }
    void TearDown() override
    {
        SetUITarget(nullptr);
        SetBackboneTarget(nullptr);
        g_fThreading = 1;
    }

    CLayerManager* Manager() { return canvas.GetLayerManager(); }
    CTextLayer* TextLayer() { return dynamic_cast<CTextLayer*>(Manager()->GetLayers()[0]); }
    CTextToolText* Text()
    {
        CTextLayer* layer = TextLayer();
        return layer ? dynamic_cast<CTextToolText*>(layer->GetText()) : nullptr;
    }

    // A tap: the release starts the press and ends it.
    void Tap(int32_t x, int32_t y)
    {
        intptr_t handled = 0;
        ASSERT_EQ(CCanvas::LeftDownHook(&canvas, nullptr, &handled, { x, y }), kResultOK);
        ASSERT_EQ(CCanvas::LeftUpHook(&canvas, nullptr, &handled, { x, y }), kResultOK);
    }

    // Every cell of the layer against the text drawn on its own by the text renderer at (left, top):
    // alpha the coverage there (0 outside the text), colour the text colour where there is coverage.
    void ExpectCellsShow(CLayer* layer, const char16_t* text, int32_t pixelSize, int32_t left, int32_t top)
    {
        CImage8 reference;
        if (*text) {
            CTextRenderer renderer;
            renderer.m_fontName = vCString(CTextToolText::kFontFamily);
            renderer.m_pixelSize = pixelSize;
            ASSERT_EQ(renderer.DrawText(vCString(text), &reference, 1), kResultOK);
        }
        CImNav8 ref(&reference);
        CPaintCellNav cells(layer->GetCellMap(), nullptr);
        int32_t mismatches = 0;
        int32_t covered = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            cells.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const PaintCell* cell = cells.NextCell(1);
                const uint32_t colour = cell ? cell->colour : 0;
                const int32_t rx = x - left;
                const int32_t ry = y - top;
                uint32_t expected = 0;
                if (ref.IsLocked() && rx >= 0 && ry >= 0 && rx < ref.Width() && ry < ref.Height()) {
                    const uint32_t c = ref.PixelRow(ry)[rx];
                    expected = c ? (c << 24) | (kColour & 0xFFFFFFu) : 0;
                }
                covered += expected ? 1 : 0;
                if (colour != expected && ++mismatches <= 3)
                    ADD_FAILURE() << "cell " << x << ", " << y << ": " << std::hex << colour << " not " << expected;
                if (cell && (cell->thickness || cell->sheen || cell->metal))
                    ADD_FAILURE() << "cell " << x << ", " << y << " carries more than a colour";
            }
        }
        EXPECT_EQ(mismatches, 0);
        if (*text) {
            EXPECT_GT(covered, 0) << "the text lies on the canvas";
        }
    }

    ManualClock clock { 1000 };
    ClockScope clockScope { &clock };
    TextApp app;
    CPX3Renderer renderer;
    TextUndoHost undoHost;
    CCanvas canvas { { .compositor = &undoHost, .undo = &undoHost, .tools = &undoHost } };
    RecordingUI ui;
    ForwardingBackbone backbone;
    RecordingUndo undo;
    CTextTool tool;
};

} // namespace

// --- The settings block. ---

TEST(TextToolSettings, ConstructionSizesAndNoProperties)
{
    CTextTool tool;
    EXPECT_EQ(tool.GetToolID(), 4919);
    EXPECT_EQ(tool.GetAutoClean(), 0);
    const CTextSettings& s = tool.GetTextSettings();
    EXPECT_EQ(s.wordPair[0], -1);
    EXPECT_EQ(s.wordPair[1], -1);
    EXPECT_TRUE(s.text.IsEmpty());
    EXPECT_FLOAT_EQ(tool.GetMinSize(), 2.5f);
    EXPECT_FLOAT_EQ(tool.GetMaxSize(), 75.0f);
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(CStrokePoint {}), 17.0f); // 2.5 + 0.2 x 72.5
    EXPECT_FLOAT_EQ(tool.GetDabSpacing(8.0f), 2.6f);
    EXPECT_EQ(tool.GetTextPixelSize(), 17);
    for (uint32_t id : { ResourceIds::kPropSize, ResourceIds::kPropSecondSetting, ResourceIds::kPropAutoClean, 0u })
        EXPECT_FALSE(tool.HasProperty(id)) << id;
    EXPECT_EQ(tool.HandleToolCommand(ResourceIds::kMsgResetToolDefaults, 0, 0, 0, 1), kResultOK);
}

TEST(TextToolSettings, ItemsInTagOrderWithTheTextCutAndPadded)
{
    CTextTool tool;
    std::u16string longText(300, u'x');
    longText[254] = u'y';
    ASSERT_EQ(tool.SetText(vCString(longText.c_str())), 0);
    ASSERT_EQ(tool.SetTextSize(12.5f), 0);
    vCMemFile file;
    ASSERT_EQ(tool.WriteToolSettings(&file), kResultOK);
    const std::vector<Item> items = ParseItems(file, 0, file.Tell());
    ASSERT_EQ(items.size(), 8u);
    const uint32_t tags[]
        = { 0xFF003F01u, 0xFF003F02u, 0xFF003F03u, 0xFF003F04u, 0xFF003F05u, 0xFF003F06u, 0xFF003F07u, 0xFF003F08u };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(items[i].tag, tags[i]) << i;
    EXPECT_EQ(items[3].length, 4);
    // The string: its first 255 characters, CR LF and the memory stream's terminator.
    EXPECT_EQ(items[4].length, (255 + 2 + 1) * 2);
    EXPECT_EQ(items[4].payload[254 * 2], 'y');
    EXPECT_EQ(items[4].payload[255 * 2], '\r');
    // The padding: (260 - 255) x 2 zero bytes.
    EXPECT_EQ(items[5].length, 10);
    EXPECT_EQ(items[5].payload, std::vector<uint8_t>(10, 0));
    // The word pair, first word low.
    EXPECT_EQ(items[6].length, 8);
    EXPECT_EQ(items[6].payload, std::vector<uint8_t>(8, 0xFF));
}

TEST(TextToolSettings, ReadingTakesEveryKnownItemAndAnnouncesThem)
{
    struct Case {
        const char* what;
        float loadScale;
        std::u16string written;
        std::u16string loaded;
        float expectedSize;
    };
    const Case cases[] = {
        { "plain", 1.0f, u"Hello", u"Hello", 12.0f },
        { "load scale 2", 2.0f, u"Hello", u"Hello", 24.0f },
        { "trailing blanks", 1.0f, u"Hi there \t \n", u"Hi there", 12.0f },
        { "empty", 1.0f, u"", u"", 12.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A block with an unknown item between known ones, written by hand.
        vCMemFile file;
        const int64_t start = file.Tell();
        ASSERT_EQ(WriteLongChunk(&file, CTextTool::kTagFirstFlag, 1), 0);
        ASSERT_EQ(WriteLongChunk(&file, 0xFF003F77u, 1234), 0);
        ASSERT_EQ(WriteLongChunk(&file, CTextTool::kTagThirdFlag, 7), 0);
        ASSERT_EQ(WriteFloatChunk(&file, CTextTool::kTagTextSize, 12.0f), 0);
        ASSERT_EQ(WriteStringChunk(&file, CTextTool::kTagText, vCString(c.written.c_str())), 0);
        ASSERT_EQ(WriteUInt64Chunk(&file, CTextTool::kTagWordPair, 0x0000000900000005ull), 0);
        ASSERT_EQ(WriteLongChunk(&file, CTextTool::kTagIntegerSetting, -3), 0);
        const int64_t end = file.Tell();
        ASSERT_EQ(file.WriteLong(0x5A5A5A5A), 0); // what follows the block

        // The text tool's block as ReadSettings hands it over, at the load scale of the case.
        struct ScaledTextTool : CTextTool {
            void SetReadLoadScale(float scale) { m_fReadLoadScale = scale; }
        } tool;
        RecordingTarget backbone;
        SetBackboneTarget(&backbone);
        tool.SetReadLoadScale(c.loadScale);
        EXPECT_EQ(kResultOK, file.Seek(start));
        EXPECT_EQ(tool.ReadToolSettings(&file, static_cast<int32_t>(end - start)), kResultOK);
        SetBackboneTarget(nullptr);

        EXPECT_EQ(file.Tell(), end);
        const CTextSettings& s = tool.GetTextSettings();
        EXPECT_EQ(s.firstFlag, 1);
        EXPECT_EQ(s.secondFlag, 0);
        EXPECT_EQ(s.thirdFlag, 1);
        EXPECT_FLOAT_EQ(s.textSize, c.expectedSize);
        EXPECT_EQ(std::u16string(s.text.View()), c.loaded);
        EXPECT_EQ(s.wordPair[0], 5);
        EXPECT_EQ(s.wordPair[1], 9);
        EXPECT_EQ(s.integerSetting, -3);
        ASSERT_EQ(backbone.messages.size(), 1u);
        EXPECT_EQ(backbone.messages[0].id, ResourceIds::kMsgTextSettings);
        EXPECT_EQ(backbone.messages[0].data, reinterpret_cast<PXMsgWord>(&s));
    }
}

TEST(TextToolSettings, TheWholeRecordRoundTripsAndTheReplyIsTheResult)
{
    CTextTool written;
    ASSERT_EQ(written.SetText(vCString(u"Line one\nLine two")), 0);
    ASSERT_EQ(written.SetTextSize(31.0f), 0);
    vCMemFile file;
    ASSERT_EQ(written.WriteSettings(&file), kResultOK);

    CTextTool read;
    ForwardingBackbone backbone;
    backbone.reply = 9;
    SetBackboneTarget(&backbone);
    EXPECT_EQ(kResultOK, file.Seek(0));
    EXPECT_EQ(read.ReadSettings(&file), 9) << "the notice's reply is the block's result";
    SetBackboneTarget(nullptr);
    EXPECT_EQ(std::u16string(read.GetTextSettings().text.View()), u"Line one\nLine two");
    EXPECT_FLOAT_EQ(read.GetTextSettings().textSize, 31.0f);
}

TEST(TextToolSettings, ShortAndOverlongBlocksGive16AtTheBlocksEndAndChangeNothing)
{
    // A sound text size item, then an integer item whose stated length the case gives.
    struct Case {
        const char* what;
        int64_t itemLength;
        int32_t blockLength; // -1: the two items as written
        int32_t expected;
        float textSize;
    };
    const Case cases[] = {
        { "item past the block", 40, -1, 16, 0 },
        { "negative item length", -4, -1, 16, 0 },
        { "header cut by the block", 4, 16 + 6, 16, 0 },
        { "block past the stream", 4, 400, 16, 0 },
        { "item too short for its value", 2, 16 + 14, 0, 5.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vCMemFile file;
        ASSERT_EQ(WriteFloatChunk(&file, CTextTool::kTagTextSize, 5.0f), 0);
        ASSERT_EQ(file.WriteULong(CTextTool::kTagIntegerSetting), 0);
        ASSERT_EQ(file.WriteInt64(c.itemLength), 0);
        ASSERT_EQ(file.WriteLong(77), 0);
        const int32_t written = static_cast<int32_t>(file.Tell());
        const int32_t block = c.blockLength < 0 ? written : c.blockLength;
        CTextTool tool;
        RecordingTarget backbone;
        SetBackboneTarget(&backbone);
        EXPECT_EQ(kResultOK, file.Seek(0));
        const int32_t result = tool.ReadToolSettings(&file, block);
        SetBackboneTarget(nullptr);
        EXPECT_EQ(result, c.expected);
        EXPECT_FLOAT_EQ(tool.GetTextSettings().textSize, c.textSize);
        EXPECT_EQ(tool.GetTextSettings().integerSetting, 0);
        if (block <= written) {
            EXPECT_EQ(file.Tell(), block);
        }
        EXPECT_EQ(backbone.messages.size(), c.expected == 0 ? 1u : 0u);
    }
}

TEST(TextToolSettings, ResetAnnouncesTheSettingsBlock)
{
    CTextTool tool;
    RecordingTarget backbone;
    SetBackboneTarget(&backbone);
    tool.ResetToDefaults();
    SetBackboneTarget(nullptr);
    ASSERT_EQ(backbone.messages.size(), 1u);
    EXPECT_EQ(backbone.messages[0].id, ResourceIds::kMsgTextSettings);
    EXPECT_EQ(backbone.messages[0].data, reinterpret_cast<PXMsgWord>(&tool.GetTextSettings()));
    EXPECT_EQ(backbone.messages[0].sender, reinterpret_cast<PXMsgWord>(&tool));
}

// --- Text on the canvas. ---

TEST_F(TextOnCanvas, APressOnAFreshLayerPlacesTheToolsText)
{
    ASSERT_EQ(tool.SetText(vCString(u"Ab")), 0);
    Tap(10, 12);

    ASSERT_EQ(Manager()->GetCount(), 1);
    CTextLayer* layer = TextLayer();
    ASSERT_NE(layer, nullptr) << "the fresh layer became a text layer";
    EXPECT_EQ(layer->GetType(), 4);
    EXPECT_EQ(layer->GetFreshFlag(), 0);
    EXPECT_EQ(Manager()->GetCurrent(), 0);
    EXPECT_EQ(undo.newLayers, (std::vector<std::pair<int32_t, int32_t>> { { 0, 4 } }));
    ASSERT_TRUE(ui.Got(ResourceIds::kMsgLayerStackChanged));
    EXPECT_FALSE(ui.Got(ResourceIds::kMsgStrokeStarts)) << "a text press is no stroke";
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(Text()->GetPixelSize(), 17);
    EXPECT_EQ(Text()->GetColour(), kColour);
    ExpectCellsShow(layer, u"Ab", 17, 10, 12);
    // The placing is one step of the layer's properties, taken while it had no text; the empty layer
    // needs no pixel step.
    EXPECT_EQ(undo.snapshots, (std::vector<RecordingUndo::Snapshot> { { 0, u"", 0 } }));
    EXPECT_TRUE(undoHost.steps.empty());
    EXPECT_EQ(undoHost.open, 0);

    // The composite shows the text colour where the text covers a cell whole.
    CPaintCellNav cells(layer->GetCellMap(), nullptr);
    CImNav composite(canvas.GetCompositeImage());
    ASSERT_TRUE(composite.IsLocked());
    int32_t solid = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        cells.Position(0, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const PaintCell* cell = cells.NextCell(1);
            if (cell && cell->Alpha() == 255) {
                ++solid;
                EXPECT_EQ(composite.PixelRow(y)[x] | 0xFF000000u, kColour) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(solid, 0);
}

TEST_F(TextOnCanvas, ATextLayerWithoutTextTakesTheToolsTextAlone)
{
    // A text layer holding paint but no text, as one read back from a document.
    ASSERT_EQ(Manager()->AddLayer(true, false, 4, 1, false), kResultOK);
    auto* layer = dynamic_cast<CTextLayer*>(Manager()->GetLayers()[1]);
    ASSERT_NE(layer, nullptr);
    {
        CPaintCellNav cells(layer->GetCellMap(), nullptr);
        const PaintCell paint { 0xFF00FF00u, 40, 0, 0 };
        cells.FillRect(&paint);
    }
    ASSERT_EQ(tool.SetText(vCString(u"Ab")), 0);
    Tap(30, 20);
    EXPECT_EQ(Manager()->GetCount(), 2);
    EXPECT_TRUE(undo.newLayers.empty());
    ExpectCellsShow(layer, u"Ab", 17, 30, 20);
    // The paint it replaced was saved for undo whole, then the layer without text and without paint.
    EXPECT_EQ(undoHost.steps, (std::vector<std::pair<int32_t, int32_t>> { { 0, 1 } }));
    EXPECT_EQ(undoHost.saved, (std::vector<int32_t> { kWidth * kHeight }));
    EXPECT_EQ(undo.snapshots, (std::vector<RecordingUndo::Snapshot> { { 1, u"", 0 } }));
}

TEST_F(TextOnCanvas, EditsRedrawTheTextInPlace)
{
    ASSERT_EQ(tool.SetText(vCString(u"Ab")), 0);
    Tap(10, 12);
    ASSERT_NE(Text(), nullptr);
    struct Case {
        const char16_t* text;
        float size;
        int32_t pixelSize;
    };
    const Case cases[] = {
        { u"Wide text", 24.0f, 24 },
        { u"A\nB", 0, 17 }, // size 0: the size the text was placed at
        { u"q", 9.6f, 10 },
        { u"", 0, 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ASSERT_EQ(tool.SetTextSize(c.size), 0);
        // A change of the text is one undo step of the layer, taken while it showed the old text.
        const std::u16string old(Text()->GetSettings().text.View());
        const int32_t before = PaintedCells(TextLayer(), nullptr);
        const size_t steps = undo.snapshots.size();
        ASSERT_EQ(tool.SetText(vCString(c.text)), 0);
        EXPECT_EQ(Text()->GetPixelSize(), c.pixelSize);
        ExpectCellsShow(TextLayer(), c.text, c.pixelSize, 10, 12);
        ASSERT_EQ(undo.snapshots.size(), steps + 1);
        EXPECT_EQ(undo.snapshots.back(), (RecordingUndo::Snapshot { 0, old, before }));
    }
    // Announcing settings that change nothing on the layer records and draws nothing.
    const size_t recorded = undo.snapshots.size();
    ASSERT_EQ(tool.AnnounceSettings(), 0);
    EXPECT_EQ(undo.snapshots.size(), recorded);
    EXPECT_TRUE(undoHost.steps.empty()) << "the text's own changes are never pixel steps";
}

// A text brought back by a record (a document, an undo step) has no canvas: the tool's settings notice
// gives it the tool's, so its edits are recorded and drawn like any other.
TEST_F(TextOnCanvas, ATextReadBackIsEditedThroughTheToolsNotice)
{
    ASSERT_EQ(Manager()->AddLayer(true, false, 4, 1, false), kResultOK);
    auto* layer = dynamic_cast<CTextLayer*>(Manager()->GetLayers()[1]);
    ASSERT_NE(layer, nullptr);
    LayerTextState state;
    state.settings.text = vCString(u"Read");
    state.anchor = vCRPoint { 20.0f, 10.0f };
    state.colour = kColour;
    state.defaultPixelSize = 17;
    layer->SetText(CTextToolText::FromState(state));
    auto* text = dynamic_cast<CTextToolText*>(layer->GetText());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetCanvas(), nullptr);
    ASSERT_EQ(text->Redraw(layer), 0);
    const int32_t painted = PaintedCells(layer, nullptr);
    ASSERT_GT(painted, 0);

    tool.SetCanvas(&canvas);
    ASSERT_EQ(tool.SetText(vCString(u"Written")), 0);
    EXPECT_EQ(text->GetCanvas(), &canvas);
    EXPECT_EQ(std::u16string(text->GetSettings().text.View()), u"Written");
    ExpectCellsShow(layer, u"Written", 17, 20, 10);
    EXPECT_EQ(undo.snapshots, (std::vector<RecordingUndo::Snapshot> { { 1, u"Read", painted } }));
    EXPECT_TRUE(undoHost.steps.empty());
}

TEST_F(TextOnCanvas, LaterPressesMoveTheText)
{
    ASSERT_EQ(tool.SetText(vCString(u"Move me")), 0);
    Tap(4, 4);
    ASSERT_NE(Text(), nullptr);
    const vCPoint places[] = { { 40, 30 }, { 80, 55 }, { 0, 0 } }; // the second hangs over the corner
    for (const vCPoint& at : places) {
        SCOPED_TRACE(::testing::Message() << at.x << ", " << at.y);
        const int32_t before = PaintedCells(TextLayer(), nullptr);
        const size_t steps = undo.snapshots.size();
        Tap(at.x, at.y);
        ASSERT_EQ(Manager()->GetCount(), 1);
        ExpectCellsShow(TextLayer(), u"Move me", 17, at.x, at.y);
        ASSERT_EQ(undo.snapshots.size(), steps + 1);
        EXPECT_EQ(undo.snapshots.back(), (RecordingUndo::Snapshot { 0, u"Move me", before }));
    }
    EXPECT_EQ(undoHost.open, 0);
    EXPECT_EQ(undo.newLayers.size(), 1u);
}

TEST_F(TextOnCanvas, TheFieldEditsTheTextThroughTheApplication)
{
    ASSERT_EQ(tool.SetText(vCString(u"Ab")), 0);
    Tap(10, 12);
    EXPECT_NE(gTextEditHost, nullptr) << "the text tool installs the application's text-edit host";

    CBackdrop backdrop;
    ASSERT_EQ(backdrop.SetSize(300, 60, 0), 0);
    ASSERT_EQ(kResultOK, backdrop.SetVisible(1, 0));
    CTxEdWidget* field = PXNew<CTxEdWidget>();
    ASSERT_EQ(kResultOK, field->SetSize(200, 30, 0));
    ASSERT_EQ(kResultOK, field->SetVisible(1, 0));
    ASSERT_EQ(kResultOK, field->SetFontName(vCString(CTextToolText::kFontFamily), 0, 0));
    ASSERT_EQ(kResultOK, field->SetFontSize(16, 0, 0));
    ASSERT_EQ(backdrop.AddChild(field, 0), kResultOK);
    ASSERT_EQ(tool.BeginEditing(field), kResultOK);
    vCString shown;
    field->GetText(shown);
    EXPECT_EQ(std::u16string(shown.View()), u"Ab");
    EXPECT_EQ(field->GetAnchor(), 0);
    EXPECT_EQ(field->GetCaret(), 2) << "the whole text selected";

    auto type = [&](int32_t key) {
        intptr_t handled = 0;
        EXPECT_EQ(kResultOK, field->OnKeyDown(&handled, key));
    };
    // Typing replaces the selection; the layer keeps the tool's text until the commit.
    for (char16_t ch : std::u16string(u"Hi"))
        type(ch);
    ExpectCellsShow(TextLayer(), u"Ab", 17, 10, 12);
    type(13);
    EXPECT_EQ(std::u16string(tool.GetTextSettings().text.View()), u"Hi");
    ExpectCellsShow(TextLayer(), u"Hi", 17, 10, 12);

    // Shift and the clipboard are the application's: shift-back selects the last character, copying
    // puts it on the application's clipboard.
    ASSERT_EQ(field->SetCaret(2, 0, 0), kResultOK);
    app.shift = 1;
    type(CTxEdWidget::kKeyMoveFirst);
    app.shift = 0;
    EXPECT_EQ(field->GetAnchor(), 2);
    EXPECT_EQ(field->GetCaret(), 1);
    ASSERT_EQ(field->Copy(), kResultOK);
    EXPECT_EQ(std::u16string(app.clipboard.View()), u"i");

    // Cancel puts the tool's text back in the field and leaves the layer as it was.
    type('x');
    type(27);
    field->GetText(shown);
    EXPECT_EQ(std::u16string(shown.View()), u"Hi");
    EXPECT_EQ(std::u16string(tool.GetTextSettings().text.View()), u"Hi");
    ExpectCellsShow(TextLayer(), u"Hi", 17, 10, 12);

    // After the session the field's commits are its own.
    tool.EndEditing();
    type('Z');
    type(13);
    EXPECT_EQ(std::u16string(tool.GetTextSettings().text.View()), u"Hi");
}

TEST_F(TextOnCanvas, RefusedAndIgnoredPressesChangeNothing)
{
    ASSERT_EQ(tool.SetText(vCString(u"Ab")), 0);
    Tap(10, 12);
    ASSERT_NE(Text(), nullptr);

    // A locked text layer refuses the text tool with the locked-layer notice.
    TextLayer()->SetLockAll(1);
    ui.notices.clear();
    Tap(50, 40);
    EXPECT_TRUE(ui.Got(ResourceIds::kMsgLayerLockedNotice));
    TextLayer()->SetLockAll(0);
    ExpectCellsShow(TextLayer(), u"Ab", 17, 10, 12);

    // Another tool on the text layer is ignored without a notice.
    CTestTool other(ResourceIds::kToolChalk);
    canvas.SetCurrentTool(&other);
    ui.notices.clear();
    Tap(50, 40);
    EXPECT_TRUE(ui.notices.empty());
    EXPECT_EQ(canvas.IsStrokeActive(), 0);
    ExpectCellsShow(TextLayer(), u"Ab", 17, 10, 12);

    // The text tool on a paint layer that is not fresh does nothing.
    canvas.SetCurrentTool(&tool);
    ASSERT_EQ(Manager()->AddLayer(true, false, 0, 1, false), kResultOK);
    ASSERT_EQ(Manager()->GetCurrent(), 1);
    Tap(50, 40);
    EXPECT_EQ(Manager()->GetCount(), 2);
    EXPECT_EQ(Manager()->GetLayers()[1]->GetType(), 0);
    EXPECT_EQ(undo.newLayers.size(), 1u);
}
