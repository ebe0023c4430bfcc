// A text layer in a painting document: saved and opened again it is a text layer with its name,
// properties, text and cells, which the text tool still edits; a damaged text record gives an error
// and leaves the open painting as it was.

#include <tests/document/DocumentTestSupport.h>
#include <tests/document/TextLayerTestSupport.h>

#include <canvas/CTextLayer.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tests/support/FileInMemory.h>
#include <tools/CTextTool.h>
#include <tools/CTextToolText.h>

#include <gtest/gtest.h>

namespace {

using namespace doctest;
using namespace PaintingDocument;

// Every painting holding a text is made at this size, the afresh-drawn reference included, so that
// the cells of two text layers can be compared word for word.
constexpr int32_t kW = 60;
constexpr int32_t kH = 50;

// Only the fields the tests vary or compare are set here; the rest of the state keeps its
// defaults.
LayerTextState TextState(const char16_t* text, vCRPoint anchor)
{
    LayerTextState state;
    state.settings.text = vCString(text);
    state.settings.textSize = 14.0f;
    state.settings.secondFlag = 1;
    state.settings.wordPair[0] = 5;
    state.anchor = anchor;
    state.colour = 0xFF2050A0u;
    state.defaultPixelSize = 17;
    return state;
}

// The text as the tool draws it, on a text layer of its own at index of host's painting.
CTextLayer* PlaceText(TestHost& host, int32_t index, const LayerTextState& state)
{
    CLayerManager* stack = host.canvas.GetLayerManager();
    // The new layer goes in at index and is fetched from that same index. A failure is only an
    // EXPECT because ASSERT cannot be used in a function that returns a value, so callers have to
    // check for null.
    EXPECT_EQ(stack->CreateLayer(index, kLayerTypeText), kResultOK);
    auto* layer = dynamic_cast<CTextLayer*>(stack->GetLayers()[index]);
    if (!layer)
        return nullptr;
    auto* text = new CTextToolText(&host.canvas, state);
    EXPECT_EQ(text->Place(layer), kResultOK);
    return layer;
}

// Writes the painting each test starts from and keeps the cells it had in memory, so that a
// reopened document is compared with what was drawn and not with another read of the file.
class TextLayerDocument : public DocumentFixture {
protected:
    // A painting with a text layer between a painted bottom layer and a painted layer above; saved.
    std::string SavedPainting(const LayerTextState& state)
    {
        TestHost saved;
        NewPainting(saved, kW, kH);
        CLayerManager* stack = saved.canvas.GetLayerManager();
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, kW, kH }, 3);
        CTextLayer* layer = PlaceText(saved, 1, state);
        EXPECT_NE(layer, nullptr);
        // An empty path tells the caller that there is no saved file; the EXPECT above has already
        // recorded the failure.
        if (!layer)
            return {};
        layer->SetName(vCString(u"Lettering"));
        layer->SetOpacity(0.75f);
        layer->SetBlendMode(5);
        layer->SetPositionLocked(1);
        EXPECT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[2]), vCRect { 0, 0, kW, kH }, 8);
        // The cells are taken before the save, once both layers are complete.
        m_textCells = CellWords(layer);
        m_aboveCells = CellWords(stack->GetLayers()[2]);
        CProjectInfo current;
        const std::string path = m_dir.File("text.ptg");
        EXPECT_EQ(Save(saved, current, path), 0);
        return path;
    }

    // The global application while the test runs: the document texts, the test font and the factory.
    WithTextFont<DocumentApp> m_textApp;
    // Filled by SavedPainting; empty until it has run through.
    std::vector<uint64_t> m_textCells;
    std::vector<uint64_t> m_aboveCells;
};

TEST_F(TextLayerDocument, ATextLayerComesBackWithItsTextPropertiesAndCells)
{
    // The line break in the text has to survive the file as well.
    const LayerTextState state = TextState(u"Hello\nthere", vCRPoint { 6.0f, 4.0f });
    const std::string path = SavedPainting(state);
    ASSERT_FALSE(m_textCells.empty());

    // A full save writes the text layer's raster copy right after its record: the marker, a paint
    // layer's chunk, the property block. The reader skips the copy (the layer comes back as text).
    const std::vector<uint32_t> tags = Tags(TopChunks(FileBytes(path)));
    // Up to four tags that follow the text layer's own. With the text tag at index i the range is
    // i + 1 up to but not including i + 5, cut at the end of the list so that a short file fails
    // the comparison instead of reading past it.
    std::vector<uint32_t> afterText;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == kTagTextLayer) {
            afterText.assign(tags.begin() + static_cast<std::ptrdiff_t>(i + 1),
                tags.begin() + static_cast<std::ptrdiff_t>(std::min(tags.size(), i + 5)));
            break;
        }
    }
    // The first property block belongs to the text layer itself, the last one to its raster copy.
    EXPECT_EQ(afterText,
        (std::vector<uint32_t> {
            kTagContentProperties, kTagSecondRecordMarker, kTagPaintLayer, kTagContentProperties }));

    TestHost opened;
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
    LayerArray& layers = opened.canvas.GetLayerManager()->GetLayers();
    // Three and not four: the raster copy must not turn up as a paint layer of its own. The check
    // also guards the indexing below.
    ASSERT_EQ(layers.GetCount(), 3);
    auto* layer = dynamic_cast<CTextLayer*>(layers[1]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetType(), kLayerTypeText);
    EXPECT_EQ(layer->GetName().View(), u"Lettering");
    EXPECT_EQ(layer->GetOpacity(), 0.75f);
    EXPECT_EQ(layer->GetBlendMode(), 5);
    EXPECT_EQ(layer->IsPositionLocked(), 1);
    // Only the position was locked before the save, so the one lock must not come back as the
    // other.
    EXPECT_EQ(layer->IsPaintLocked(), 0);
    ASSERT_NE(layer->GetText(), nullptr);
    EXPECT_TRUE(layer->GetText()->GetState() == state);
    EXPECT_EQ(CellWords(layer), m_textCells);
    // The layer after the skipped copy is intact, so the reader went on at the right place.
    EXPECT_EQ(CellWords(layers[2]), m_aboveCells);
    EXPECT_EQ(layers[2]->GetType(), kLayerTypePaint);
}

TEST_F(TextLayerDocument, TheTextToolStillEditsATextReadBack)
{
    const LayerTextState state = TextState(u"Edit me", vCRPoint { 2.0f, 3.0f });
    const std::string path = SavedPainting(state);
    TestHost opened;
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
    CLayerManager* stack = opened.canvas.GetLayerManager();
    auto* layer = dynamic_cast<CTextLayer*>(stack->GetLayers()[1]);
    ASSERT_NE(layer, nullptr);
    // The cast succeeds only if the factory installed by m_textApp built the text while the file
    // was read.
    auto* text = dynamic_cast<CTextToolText*>(layer->GetText());
    ASSERT_NE(text, nullptr) << "a text that draws itself";

    // Each edit leaves exactly what the same text placed afresh shows: the cells read back go.
    struct Case {
        const char* name;
        void (*edit)(CTextTool& tool, CCanvas& canvas, CTextLayer* layer);
        LayerTextState expected;
    };
    // The edits run one after another on the same layer, so the second expected state builds on
    // the first: the new words stand at the moved anchor 30, 20.
    LayerTextState moved = state;
    moved.anchor = vCRPoint { 30.0f, 20.0f };
    LayerTextState retyped = moved;
    retyped.settings.text = vCString(u"New words");
    const Case cases[] = {
        { "moved by a press",
            [](CTextTool& tool, CCanvas& canvas, CTextLayer* l) {
                EXPECT_EQ(tool.PressOnTextLayer(&canvas, l, vCRPoint { 30.0f, 20.0f }), kResultOK);
            },
            moved },
        { "retyped through the settings notice",
            [](CTextTool&, CCanvas&, CTextLayer* l) {
                // Starts from the text's current settings and changes only the words, so size and
                // flags stay. The anchor is not part of the settings and has to stay where the
                // press put it.
                CTextSettings settings = l->GetText()->GetState().settings;
                settings.text = vCString(u"New words");
                EXPECT_EQ(
                    l->OnMessage(ResourceIds::kMsgTextSettings, 0, reinterpret_cast<PXMsgWord>(&settings), 0, 1), 0);
            },
            retyped },
    };
    CTextTool tool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(tool, opened.canvas, layer);
        EXPECT_TRUE(layer->GetText()->GetState() == c.expected);
        TestHost fresh;
        NewPainting(fresh, kW, kH);
        CTextLayer* reference = PlaceText(fresh, 1, c.expected);
        ASSERT_NE(reference, nullptr);
        // Equal cells also show that nothing of the earlier drawing is left, since the reference
        // layer never held it.
        EXPECT_EQ(CellWords(layer), CellWords(reference));
    }
}

TEST_F(TextLayerDocument, ADamagedTextRecordGivesAnErrorAndChangesNothing)
{
    const std::string path = SavedPainting(TextState(u"Hi", vCRPoint { 1.0f, 1.0f }));
    const std::vector<uint8_t> whole = FileBytes(path);
    // 0 stands for not found; the payload of a chunk lies behind its header and so never starts at
    // 0.
    size_t textChunk = 0;
    for (const Chunk& c : TopChunks(whole)) {
        if (c.tag == kTagTextLayer)
            textChunk = c.payload;
    }
    ASSERT_NE(textChunk, 0u);
    // The items of the text inside the layer's chunk, by tag.
    auto itemAt = [&](uint32_t tag) {
        // Tries every byte offset from the payload on and takes the first match. The bound leaves
        // room for 12 bytes, the tag and the 8 after it.
        for (size_t at = textChunk; at + 12 <= whole.size(); ++at) {
            if (U32At(whole, at) == tag)
                return at;
        }
        return size_t { 0 };
    };
    const size_t string = itemAt(CLayerText::kItemString);
    const size_t style = itemAt(CLayerText::kItemStyle);
    ASSERT_NE(string, 0u);
    ASSERT_NE(style, 0u);
    // Writes the lowest byte first: 600, which is 0x258, becomes 58 02 00 00.
    auto patch32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    // Each case overwrites a single 32-bit word and leaves the rest of the file whole. The text
    // length is the word right after the string item's tag; the style fields are counted from 12
    // bytes past the style tag, so the pixel size lies at 12 + 44 = 56. 0x7FC00000 is a float NaN.
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        { "text length beyond what remains", string + 4, 0x7FFFFFF0u },
        { "text length beyond the room", string + 4, 600 },
        { "style pixel size 0", style + 12 + 44, 0 },
        { "style text size not a number", style + 12 + 12, 0x7FC00000u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that damage does not add up.
        std::vector<uint8_t> bytes = whole;
        patch32(bytes, c.at, c.value);

        TestHost host;
        // 30 x 30 with one layer, unlike the file's 60 x 50 with three, so that anything taken
        // over from the file would show in the checks below.
        NewPainting(host, 30, 30);
        CLayerManager* stack = host.canvas.GetLayerManager();
        PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, 30, 30 }, 4);
        const std::vector<uint64_t> before = CellWords(stack->GetLayers()[0]);
        FileInMemory file(bytes);
        CProjectInfo info;
        // Any error will do; what counts is that the painting already open is untouched
        // afterwards.
        EXPECT_NE(ReadPaintingStream(
                      &host, file.Stream(), static_cast<int64_t>(bytes.size()), vCString(u"mem"), &info, &host.canvas),
            kResultOK);
        EXPECT_EQ(host.newPaintings, 0);
        EXPECT_EQ(host.canvas.GetWidth(), 30);
        ASSERT_EQ(stack->GetCount(), 1);
        EXPECT_EQ(CellWords(stack->GetLayers()[0]), before);
    }
}

} // namespace
