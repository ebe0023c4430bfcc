// The text layer's records: the full record gives back the layer's properties, its text and its cells;
// every header has one length whatever the text; a text read from a header is drawn again (and one
// without text takes the text and its cells away); a damaged text record is refused and changes
// nothing.

#include "LayerTestSupport.h"

#include <canvas/CTextLayer.h>

#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using layertest::LayerFixture;
using layertest::PaintCellAt;

constexpr int32_t kSide = 16;

LayerTextState SampleState(const char16_t* text)
{
    LayerTextState state;
    state.settings.text = vCString(text);
    state.settings.firstFlag = 1;
    state.settings.secondFlag = 0;
    state.settings.thirdFlag = 1;
    state.settings.textSize = 12.5f;
    state.settings.wordPair[0] = 7;
    state.settings.wordPair[1] = -9;
    state.settings.spareWord = 3;
    state.settings.integerSetting = -4;
    state.anchor = vCRPoint { 3.25f, -2.0f };
    state.colour = 0x80336699u;
    state.defaultPixelSize = 17;
    return state;
}

// A text layer with a text, painted cells and every property away from its default.
void FillLayer(CTextLayer& layer, const char16_t* text)
{
    ASSERT_EQ(layer.SetSize(kSide, kSide), 0);
    layer.SetText(new CLayerText(SampleState(text)));
    layer.SetName(vCString(u"Title"));
    layer.SetOpacity(0.5f);
    layer.SetVisible(0);
    layer.SetBlendMode(3);
    layer.SetBumpBlend(1);
    layer.SetLocked(1);
    layer.SetPaintLocked(1);
    layer.SetPositionLocked(1);
    PaintCellAt(layer, 2, 3, PaintCell { 0xFF102030u, 0, 0, 0 });
    PaintCellAt(layer, 15, 15, PaintCell { 0x40FFFFFFu, 0, 0, 0 });
}

// What a layer shows of itself, as text: properties, text and cells.
std::string Describe(CTextLayer& layer)
{
    std::string out = std::to_string(layer.GetType()) + "|" + layer.GetName().ToUTF8() + "|"
        + std::to_string(layer.GetOpacity()) + "|" + std::to_string(layer.IsVisible()) + "|"
        + std::to_string(layer.GetBlendMode()) + "|" + std::to_string(layer.GetBumpBlend()) + "|"
        + std::to_string(layer.IsLocked()) + std::to_string(layer.IsPaintLocked())
        + std::to_string(layer.IsPositionLocked()) + std::to_string(layer.IsLockAll()) + "|";
    if (CLayerText* text = layer.GetText()) {
        const LayerTextState& s = text->GetState();
        out += s.settings.text.ToUTF8() + "|" + std::to_string(s.settings.firstFlag)
            + std::to_string(s.settings.secondFlag) + std::to_string(s.settings.thirdFlag) + "|"
            + std::to_string(s.settings.textSize) + "|" + std::to_string(s.settings.wordPair[0]) + ","
            + std::to_string(s.settings.wordPair[1]) + "|" + std::to_string(s.settings.spareWord) + "|"
            + std::to_string(s.settings.integerSetting) + "|" + std::to_string(s.anchor.x) + ","
            + std::to_string(s.anchor.y) + "|" + std::to_string(s.colour) + "|" + std::to_string(s.defaultPixelSize);
    } else {
        out += "no text";
    }
    for (const PaintCell& cell : layertest::AllCells(layer))
        out += "|" + std::to_string(cell.colour);
    return out;
}

// Counts its drawings; installed as the factory of texts read from records.
int32_t gRedraws = 0;
struct DrawingText : CLayerText {
    using CLayerText::CLayerText;
    int32_t Redraw(CTextLayer*) override
    {
        ++gRedraws;
        return 0;
    }
};

class TextLayerRecord : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        gRedraws = 0;
        SetLayerTextFactory([](const LayerTextState& state) -> CLayerText* { return new DrawingText(state); });
    }
    void TearDown() override
    {
        SetLayerTextFactory(nullptr);
        LayerFixture::TearDown();
    }
};

TEST_F(TextLayerRecord, TheFullRecordGivesBackPropertiesTextAndCells)
{
    // Texts at the edges of the room: none, one character, the full 255, and one cut to 255.
    const std::u16string longest(255, u'w');
    const std::u16string overlong(300, u'x');
    const struct {
        const char* name;
        std::u16string text;
        std::u16string kept;
    } cases[] = {
        { "empty", u"", u"" },
        { "one", u"A", u"A" },
        { "lines", u"Two\nlines", u"Two\nlines" },
        { "full room", longest, longest },
        { "cut", overlong, overlong.substr(0, 255) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTextLayer saved;
        FillLayer(saved, c.text.c_str());
        vCMemFile stream;
        ASSERT_EQ(saved.WriteToStream(&stream, 0, 0, nullptr, nullptr), 0);
        uint32_t tag = 0;
        std::memcpy(&tag, stream.Data(), 4);
        EXPECT_EQ(tag, CTextLayer::kChunkText);

        CTextLayer read;
        ASSERT_EQ(read.SetSize(kSide, kSide), 0);
        ASSERT_EQ(stream.Seek(0), 0);
        ASSERT_EQ(read.ReadFromStream(&stream, stream.GetSize(), nullptr), 0);
        ASSERT_NE(read.GetText(), nullptr);
        EXPECT_EQ(std::u16string(read.GetText()->GetState().settings.text.View()), c.kept);
        saved.GetText()->TakeState(SampleState(c.kept.c_str()), 0);
        EXPECT_EQ(Describe(read), Describe(saved));
        EXPECT_EQ(gRedraws, 0) << "the cells came with the text: nothing is drawn again";
        EXPECT_NE(dynamic_cast<DrawingText*>(read.GetText()), nullptr) << "the installed factory made it";
    }
}

TEST_F(TextLayerRecord, ALayerWithoutPaintOrTextReadsBackEmpty)
{
    CTextLayer saved;
    ASSERT_EQ(saved.SetSize(kSide, kSide), 0);
    vCMemFile stream;
    ASSERT_EQ(saved.WriteToStream(&stream, 0, 0, nullptr, nullptr), 0);

    // Read over a layer that holds a text and paint: both go.
    CTextLayer read;
    FillLayer(read, u"old");
    read.SetPaintLocked(0);
    read.SetPositionLocked(0);
    read.SetLocked(0);
    ASSERT_EQ(stream.Seek(0), 0);
    ASSERT_EQ(read.ReadFromStream(&stream, stream.GetSize(), nullptr), 0);
    EXPECT_EQ(read.GetText(), nullptr);
    EXPECT_EQ(read.GetCellMap()->HasNoPaint(), 1);
    EXPECT_EQ(read.GetName().Length(), 0);
}

// The raster copy a document carries after a text layer's record: the marker item (1), then a plain
// paint-layer chunk with the cells as they show, whose planes are there even when the layer holds no
// paint, then the property block. A reader that knows nothing of text reads it as a paint layer with
// the same cells and properties. A paint layer writes no copy.
TEST_F(TextLayerRecord, TheRasterCopyIsAPaintLayerOfTheSameCells)
{
    auto word = [](vCMemFile& stream, int64_t at) {
        uint32_t v = 0;
        std::memcpy(&v, stream.Data() + at, 4);
        return v;
    };
    auto holds = [&](vCMemFile& stream, uint32_t tag) {
        for (int64_t at = 0; at + 4 <= stream.GetSize(); ++at) {
            if (word(stream, at) == tag)
                return true;
        }
        return false;
    };
    for (const bool painted : { true, false }) {
        SCOPED_TRACE(painted ? "painted" : "without paint");
        CTextLayer saved;
        FillLayer(saved, u"Copy");
        saved.SetPaintLocked(0);
        if (!painted)
            saved.GetCellMap()->Clear();
        vCMemFile stream;
        ASSERT_EQ(saved.WriteSnapshot(&stream, 1, 0, nullptr), 0);
        ASSERT_GT(stream.GetSize(), 24);
        EXPECT_EQ(word(stream, 0), CLayer::kItemRasterCopy);
        EXPECT_EQ(word(stream, 12), 1u);
        EXPECT_EQ(word(stream, 16), CLayer::kChunkPaint);
        EXPECT_TRUE(holds(stream, CPaintCellMap::kCellCountTag)) << "the planes are always written";
        EXPECT_FALSE(holds(stream, CLayerText::kItemCellsShown)) << "no text item in the copy";

        CLayer plain;
        ASSERT_EQ(plain.SetSize(kSide, kSide), 0);
        PaintCellAt(plain, 0, 0, PaintCell { 0xFFFFFFFFu, 9, 0, 0 });
        ASSERT_EQ(stream.Seek(16), 0);
        ASSERT_EQ(plain.ReadFromStream(&stream, stream.GetSize() - 16, nullptr), 0);
        EXPECT_EQ(plain.GetType(), kLayerTypePaint);
        EXPECT_EQ(layertest::AllCells(plain), layertest::AllCells(saved));
        EXPECT_EQ(plain.GetName().View(), saved.GetName().View());
        EXPECT_EQ(plain.GetOpacity(), saved.GetOpacity());
        EXPECT_EQ(plain.GetBlendMode(), saved.GetBlendMode());
    }
    CLayer paint;
    ASSERT_EQ(paint.SetSize(kSide, kSide), 0);
    PaintCellAt(paint, 1, 1, PaintCell { 0xFF000000u, 0, 0, 0 });
    vCMemFile none;
    ASSERT_EQ(paint.WriteSnapshot(&none, 1, 0, nullptr), 0);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(TextLayerRecord, EveryHeaderHasOneLengthAndCarriesTheText)
{
    const std::u16string longest(255, u'w');
    const std::u16string overlong(400, u'x');
    const char16_t* texts[] = { nullptr, u"", u"A", longest.c_str(), overlong.c_str() };
    int64_t length = -1;
    for (const char16_t* text : texts) {
        CTextLayer layer;
        ASSERT_EQ(layer.SetSize(kSide, kSide), 0);
        if (text)
            layer.SetText(new CLayerText(SampleState(text)));
        vCMemFile header;
        ASSERT_EQ(layer.WriteHeader(&header), 0);
        if (length < 0)
            length = header.GetSize();
        EXPECT_EQ(header.GetSize(), length) << (text ? "with text" : "without text");
    }
}

// The undo history's property exchange in small: the header of one state read into a layer in another.
TEST_F(TextLayerRecord, AHeadersTextIsDrawnAgainAndNoTextTakesTheCellsAway)
{
    CTextLayer before;
    FillLayer(before, u"before");
    before.SetOpacity(0.25f);
    vCMemFile withText;
    ASSERT_EQ(before.WriteHeader(&withText), 0);

    // Into a layer without text: the text is made and drawn; the properties follow the header.
    CTextLayer layer;
    ASSERT_EQ(layer.SetSize(kSide, kSide), 0);
    PaintCellAt(layer, 1, 1, PaintCell { 0xFF00FF00u, 0, 0, 0 });
    vCMemFile without;
    ASSERT_EQ(layer.WriteHeader(&without), 0);
    ASSERT_EQ(withText.Seek(0), 0);
    ASSERT_EQ(layer.ReadFromStream(&withText, withText.GetSize(), nullptr), 0);
    ASSERT_NE(layer.GetText(), nullptr);
    EXPECT_TRUE(layer.GetText()->GetState() == before.GetText()->GetState());
    EXPECT_EQ(layer.GetOpacity(), 0.25f);
    EXPECT_EQ(layer.IsVisible(), 0);
    EXPECT_EQ(gRedraws, 1);

    // The same header again changes no text: nothing is drawn.
    ASSERT_EQ(withText.Seek(0), 0);
    ASSERT_EQ(layer.ReadFromStream(&withText, withText.GetSize(), nullptr), 0);
    EXPECT_EQ(gRedraws, 1);

    // The header without text takes the text away, and the cells it was drawn into.
    ASSERT_EQ(without.Seek(0), 0);
    ASSERT_EQ(layer.ReadFromStream(&without, without.GetSize(), nullptr), 0);
    EXPECT_EQ(layer.GetText(), nullptr);
    EXPECT_EQ(layer.GetCellMap()->HasNoPaint(), 1);
    EXPECT_EQ(layer.GetOpacity(), 1.0f);
    EXPECT_EQ(gRedraws, 1);
}

// A text layer record built item by item: the layer chunk holding the items given.
class RecordBytes {
public:
    RecordBytes() { EXPECT_EQ(BeginGroupChunk(&m_file, CTextLayer::kChunkText, &m_sizeField), 0); }
    vCMemFile& File() { return m_file; }
    void Item(uint32_t tag, const std::vector<uint8_t>& payload)
    {
        EXPECT_EQ(m_file.WriteULong(tag), 0);
        EXPECT_EQ(m_file.WriteInt64(static_cast<int64_t>(payload.size())), 0);
        if (!payload.empty()) {
            EXPECT_EQ(m_file.WriteBytes(payload.data(), static_cast<int32_t>(payload.size())), 0);
        }
    }
    // An item whose declared length is not what follows it.
    void ItemDeclared(uint32_t tag, int64_t declared, const std::vector<uint8_t>& payload)
    {
        EXPECT_EQ(m_file.WriteULong(tag), 0);
        EXPECT_EQ(m_file.WriteInt64(declared), 0);
        EXPECT_EQ(m_file.WriteBytes(payload.data(), static_cast<int32_t>(payload.size())), 0);
    }
    void End() { EXPECT_EQ(EndGroupChunk(&m_file, m_sizeField), 0); }

private:
    vCMemFile m_file;
    int64_t m_sizeField { 0 };
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int32_t i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}

uint32_t Bits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The style item's twelve words, with the text size, anchor x and default pixel size given.
std::vector<uint8_t> Style(float size, float anchorX, int32_t pixelSize)
{
    return Words(
        { 1, 0, 0, Bits(size), 0, 0, 0, 0, Bits(anchorX), Bits(4.0f), 0xFF000000u, static_cast<uint32_t>(pixelSize) });
}

TEST_F(TextLayerRecord, ADamagedTextRecordIsRefusedAndChangesNothing)
{
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        void (*build)(RecordBytes&);
        int32_t result;
    } cases[] = {
        { "whole", [](RecordBytes& r) { r.Item(CLayerText::kItemString, std::vector<uint8_t>(510, 'a')); }, 0 },
        { "text of 256 characters",
            [](RecordBytes& r) { r.Item(CLayerText::kItemString, std::vector<uint8_t>(512, 'a')); }, 16 },
        { "odd text length",
            [](RecordBytes& r) {
                r.Item(CLayerText::kItemString, { 'a', 0, 'b' });
            },
            16 },
        { "text past the record",
            [](RecordBytes& r) { r.ItemDeclared(CLayerText::kItemString, 400, std::vector<uint8_t>(8, 'a')); }, 16 },
        { "huge text length",
            [](RecordBytes& r) {
                r.ItemDeclared(CLayerText::kItemString, INT64_MAX - 4, std::vector<uint8_t>(8, 'a'));
            },
            16 },
        { "short presence",
            [](RecordBytes& r) {
                r.Item(CLayerText::kItemPresent, { 1, 0 });
            },
            16 },
        { "short style",
            [](RecordBytes& r) {
                std::vector<uint8_t> style = Style(12.0f, 0.0f, 17);
                style.resize(40);
                r.Item(CLayerText::kItemStyle, style);
            },
            16 },
        { "size not a number", [](RecordBytes& r) { r.Item(CLayerText::kItemStyle, Style(nan, 0.0f, 17)); }, 16 },
        { "negative size", [](RecordBytes& r) { r.Item(CLayerText::kItemStyle, Style(-1.0f, 0.0f, 17)); }, 16 },
        { "infinite anchor", [](RecordBytes& r) { r.Item(CLayerText::kItemStyle, Style(12.0f, -inf, 17)); }, 16 },
        { "anchor far away", [](RecordBytes& r) { r.Item(CLayerText::kItemStyle, Style(12.0f, 1.0e9f, 17)); }, 16 },
        { "pixel size 0", [](RecordBytes& r) { r.Item(CLayerText::kItemStyle, Style(12.0f, 0.0f, 0)); }, 16 },
        { "short cells mark", [](RecordBytes& r) { r.Item(CLayerText::kItemCellsShown, { 1 }); }, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBytes record;
        record.Item(CLayerText::kItemPresent, Words({ 1 }));
        record.Item(CLayerText::kItemCellsShown, Words({ 1 }));
        c.build(record);
        record.Item(CLayerText::kItemStyle, Style(20.0f, 1.0f, 9)); // a good item after the damage
        record.End();

        CTextLayer layer;
        FillLayer(layer, u"kept");
        const std::string before = Describe(layer);
        ASSERT_EQ(record.File().Seek(0), 0);
        EXPECT_EQ(layer.ReadFromStream(&record.File(), record.File().GetSize(), nullptr), c.result);
        if (c.result) {
            EXPECT_EQ(Describe(layer), before);
        } else {
            ASSERT_NE(layer.GetText(), nullptr);
            EXPECT_EQ(layer.GetText()->GetState().settings.text.Length(), 255);
            EXPECT_EQ(layer.GetText()->GetState().defaultPixelSize, 9);
            EXPECT_EQ(layer.GetCellMap()->HasNoPaint(), 1) << "a record without planes holds no paint";
        }
        EXPECT_EQ(gRedraws, 0);
    }
}

} // namespace
