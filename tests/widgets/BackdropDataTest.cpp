#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>
#include <widgets/CWidgetFactory.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CGradient.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/widgets/WidgetDataBytes.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A backdrop whose protected records the tests read.
class ProbeBackdrop : public CBackdrop {
public:
    vCPoint HotSpot(int32_t index) const { return { m_cursorRecords[index].hotX, m_cursorRecords[index].hotY }; }
    vCPoint SelectedHotSpot() const { return m_cursorHotSpot; }
    const CPositioner& Positioner() const { return m_positioner; }
};

Bytes PNGOf(int32_t w, int32_t h, uint32_t colour)
{
    CImage image(w, h);
    CImNav nav(&image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = colour;
    vCMemFile encoded;
    EXPECT_EQ(WriteImageToStream(&encoded, &image, vCString(u"PNG"), nullptr), kResultOK);
    // An image resource's payload is the byte count, then the encoded file.
    const uint32_t size = static_cast<uint32_t>(encoded.GetSize());
    Bytes payload(4 + static_cast<size_t>(size));
    std::memcpy(payload.data(), &size, 4);
    std::memcpy(payload.data() + 4, encoded.Data(), size);
    return payload;
}

// A gradient resource's payload: the point count, then colour and position per point.
Bytes PointList(std::initializer_list<std::pair<uint32_t, float>> points)
{
    Chunks payload;
    payload.U32(static_cast<uint32_t>(points.size()));
    for (const auto& [colour, position] : points) {
        uint32_t bits = 0;
        std::memcpy(&bits, &position, 4);
        payload.U32(colour).U32(bits);
    }
    return payload.Get();
}

// The widgets and resources a backdrop's data names: a fill image, a gradient, two cursor widgets and
// a colour and a frame widget for its hierarchy.
ResourceFileWriter Resources()
{
    ResourceFileWriter file;
    file.AddResource('imag', 1, u"Paper", PNGOf(3, 2, 0xFF808080));
    file.AddResource('grad', 2, u"Dusk", PointList({ { 0xFF102040, 0.0f }, { 0xFFF0C080, 1.0f } }));
    file.AddResource('wdgt', 3, u"Arrow", Chunks().Real('xsiz', 8).Real('ysiz', 8).Tag('vsbl', 1).Block());
    file.AddResource('cowg', 4, u"Pen", Chunks().Tag('colr', 0xFF102030).Tag('vsbl', 1).Block());
    file.AddResource('cowg', 5, u"Swatch",
        Chunks()
            .Real('xpos', 10)
            .Real('ypos', 10)
            .Real('xsiz', 20)
            .Real('ysiz', 20)
            .Tag('vsbl', 1)
            .Tag('colr', 0x80FF0000)
            .Block());
    file.AddResource('fmwg', 6, u"Frame",
        Chunks()
            .Real('xsiz', 30)
            .Real('ysiz', 5)
            .Tag('vsbl', 1)
            .Tag('colr', 0xFF00FF00)
            .Tag('frcl', 0xFF0000FF)
            .Block());
    return file;
}

// Every backdrop chunk, the plain widget's size and flags, and a hierarchy of a colour and a frame widget.
Chunks FullBackdrop()
{
    return Chunks()
        .Tag('bshw', 0)
        .Tag('colr', 0x10203040)
        .Tag('grop', 128)
        .Real('grcx', 0.25f)
        .Real('grcy', 0.75f)
        .Tag('grac', 1)
        .Real('gran', 0.125f)
        .Text('imag', u"Paper")
        .Text('grad', u"Dusk")
        .Text('curs', u"Arrow|3.9,-2.7")
        .Text('curs', u"Pen|0,5")
        .Text('dcur', u"Pen")
        .Tag('fscr', 1)
        .Real('xsiz', 64)
        .Real('ysiz', 48)
        .Tag('vsbl', 1)
        .Hier({ { u"Swatch", 'cowg' }, { u"Frame", 'fmwg' } });
}

class BackdropDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
    }
    void TearDown() override { ClearRegisteredFileTypes(); }

    // Loads "Main" (a 'bkdp' chunk holding block) from a file of the shared resources.
    int32_t Load(ProbeBackdrop& backdrop, const Bytes& block)
    {
        ResourceFileWriter file = Resources();
        file.AddResource('bkdp', 9, u"Main", block);
        BytesStream stream(file.Bytes());
        return backdrop.LoadFromResByName(vCString(u"Main"), stream.Get(), nullptr);
    }
};

} // namespace

TEST_F(BackdropDataTest, ReadsEveryChunkAndBuildsWhatTheyName)
{
    ProbeBackdrop b;
    ASSERT_EQ(Load(b, FullBackdrop().Block()), kResultOK);
    EXPECT_EQ(b.GetType(), CBackdrop::kType);
    EXPECT_EQ(b.GetID(), 9u);
    EXPECT_EQ(b.IsShown(), 0);
    EXPECT_EQ(b.GetFillColour(), 0x10203040u);
    EXPECT_EQ(b.GetGradientOpacity(), 128);
    EXPECT_EQ(b.GetGradientCentreX(), 0.25f);
    EXPECT_EQ(b.GetGradientCentreY(), 0.75f);
    EXPECT_EQ(b.IsRadialGradient(), 1);
    EXPECT_EQ(b.GetGradientAngle(), 0.125f);
    ASSERT_NE(b.GetFillImage(), nullptr);
    EXPECT_EQ(b.GetFillImage()->Width(), 3);
    EXPECT_EQ(b.GetFillImage()->Height(), 2);
    ASSERT_NE(b.GetGradient(), nullptr);
    ASSERT_EQ(b.GetGradient()->GetPointCount(), 2);
    EXPECT_EQ(b.GetGradient()->GetPoint(1).colour, 0xFFF0C080u);

    // Cursors in order, hot spots truncated toward zero; the default cursor is selected.
    ASSERT_EQ(b.GetCursorCount(), 2);
    EXPECT_EQ(b.GetCursor(0)->GetName(), vCString(u"Arrow"));
    EXPECT_EQ(b.HotSpot(0), (vCPoint { 3, -2 }));
    EXPECT_NE(dynamic_cast<CCoWidget*>(b.GetCursor(1)), nullptr);
    EXPECT_EQ(b.HotSpot(1), (vCPoint { 0, 5 }));
    EXPECT_EQ(b.GetCursorWidget(), b.GetCursor(1));
    EXPECT_EQ(b.SelectedHotSpot(), (vCPoint { 0, 5 }));

    // Full screen overrides the size chunks read before it.
    EXPECT_EQ(b.Positioner().width, 10000.0f);
    EXPECT_EQ(b.Positioner().height, 10000.0f);

    // The hierarchy: the last entry is the frontmost child, each of its own class.
    ASSERT_EQ(b.GetChildCount(), 2);
    auto* frame = dynamic_cast<CFrameWidget*>(b.GetChild(0));
    auto* swatch = dynamic_cast<CCoWidget*>(b.GetChild(1));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->GetType(), CCoWidget::kType);
    EXPECT_EQ(swatch->GetColour(), 0x80FF0000u);
    EXPECT_EQ(swatch->GetFrame(), (vCRect { 10, 10, 30, 30 }));
    EXPECT_EQ(frame->GetColour(), 0xFF00FF00u);
    EXPECT_EQ(frame->GetFrameColour(), 0xFF0000FFu);
}

TEST_F(BackdropDataTest, FactoryCreatesBackdropsColourAndFrameWidgetsByName)
{
    ResourceFileWriter file = Resources();
    file.AddResource('bkdp', 9, u"Main", Chunks().Tag('colr', 0xFF000001).Hier({ { u"Swatch", 'cowg' } }).Block());
    BytesStream stream(file.Bytes());
    struct Case {
        const char16_t* name;
        uint32_t type;
    };
    for (const Case& c : { Case { u"Main", CBackdrop::kType }, Case { u"Swatch", CCoWidget::kType },
             Case { u"Frame", CFrameWidget::kType } }) {
        CWidget* made = CreateWidgetByName(vCString(c.name), stream.Get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), c.type);
        PXDelete(made);
    }
    CBackdrop* main = CBackdrop::CreateFromRes(9, stream.Get(), nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetFillColour(), 0xFF000001u);
    EXPECT_EQ(main->GetChildCount(), 1);
    PXDelete(main);
    // A class's create function reads only chunks of its own type code.
    EXPECT_EQ(CBackdrop::CreateFromResByName(vCString(u"Swatch"), stream.Get(), nullptr), nullptr);
    EXPECT_EQ(CFrameWidget::CreateFromResByName(vCString(u"Swatch"), stream.Get(), nullptr), nullptr);
    CCoWidget* pen = CCoWidget::CreateFromRes(4, stream.Get(), nullptr);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetColour(), 0xFF102030u);
    PXDelete(pen);
    CFrameWidget* frame = CFrameWidget::CreateFromRes(6, stream.Get(), nullptr);
    ASSERT_NE(frame, nullptr);
    PXDelete(frame);
}

TEST_F(BackdropDataTest, CursorHotSpotsAreDecimalNumbersTruncatedTowardZero)
{
    struct Case {
        const char16_t* entry;
        int32_t result;
        vCPoint hotSpot;
    };
    const Case cases[] = {
        { u"Arrow|3.9,-2.7", kResultOK, { 3, -2 } },
        { u"Arrow|  +12 ,7px", kResultOK, { 12, 7 } },
        { u"Arrow|,5", kResultOK, { 0, 5 } },
        { u"Arrow|1e1,-0.5", kResultOK, { 10, 0 } },
        { u"Arrow|inf,nan", kResultOK, { 0, 0 } },
        { u"Arrow|1e300,-99999999999", kResultOK, { INT32_MAX, INT32_MIN } },
        { u"Arrow|1e999,-1e-999", kResultOK, { INT32_MAX, 0 } },
        { u"Arrow|1,2,3", kResultOK, { 1, 2 } },
        // A split that finds no separator fails the chunk with the split's result.
        { u"Arrow", 2, { 0, 0 } },
        { u"Arrow|3", 2, { 0, 0 } },
        // The name is everything before the first bar; it names no widget here.
        { u"Arr|ow|1,2", kResultReadFailure, { 0, 0 } },
    };
    for (const Case& c : cases) {
        ProbeBackdrop b;
        std::u16string entry(c.entry);
        ASSERT_EQ(Load(b, Chunks().Text('curs', entry).Block()), c.result) << std::string(entry.begin(), entry.end());
        if (c.result == kResultOK) {
            ASSERT_EQ(b.GetCursorCount(), 1);
            EXPECT_EQ(b.HotSpot(0), c.hotSpot) << std::string(entry.begin(), entry.end());
        }
    }
}

TEST_F(BackdropDataTest, FailuresStopTheReadAndKeepWhatWasRead)
{
    struct Case {
        const char* what;
        Bytes block;
        int32_t result;
        uint32_t fill; // the fill colour afterwards
    };
    const uint32_t kDefault = CBackdrop::kDefaultFillColour;
    const Bytes colour = Chunks().Tag('colr', 0xFF000007).Get();
    auto after = [&](const Chunks& more) {
        Bytes chunks = colour;
        chunks.insert(chunks.end(), more.Get().begin(), more.Get().end());
        return Chunks::BlockOf(chunks, static_cast<uint32_t>(chunks.size()));
    };
    const Case cases[] = {
        { "fill image missing", after(Chunks().Text('imag', u"Nothing")), kResultReadFailure, 0xFF000007 },
        { "gradient missing", after(Chunks().Text('grad', u"Nothing")), kResultReadFailure, 0xFF000007 },
        { "gradient name names an image", after(Chunks().Text('grad', u"Paper")), kResultReadFailure, 0xFF000007 },
        { "cursor missing", after(Chunks().Text('curs', u"Nothing|1,1")), kResultReadFailure, 0xFF000007 },
        { "default cursor not among the cursors", after(Chunks().Text('curs', u"Arrow|0,0").Text('dcur', u"Pen")),
            kResultReadFailure, 0xFF000007 },
        { "child missing", after(Chunks().Hier({ { u"Nothing", 'cowg' } })), kResultReadFailure, 0xFF000007 },
        { "child of an unknown class", after(Chunks().Hier({ { u"Arrow", 'zzzz' } })), kResultReadFailure, 0xFF000007 },
        { "unknown tag", after(Chunks().Tag('zzzz', 1).Hier({ { u"Arrow", 'wdgt' } })), kResultBadArgument,
            0xFF000007 },
        { "name not ended inside the block", after(Chunks().U32('imag').U32(0x00410041)), kResultEndOfData,
            0xFF000007 },
        { "block larger than the chunk", Chunks::BlockOf(colour, 40), kResultEndOfData, kDefault },
        { "empty block", Chunks::BlockOf({}, 0), kResultEndOfData, kDefault },
        // A last value that the block cuts short is applied with what is there.
        { "last value cut short", Chunks::BlockOf(colour, 6), kResultOK, 0x00000007 },
    };
    for (const Case& c : cases) {
        ProbeBackdrop b;
        EXPECT_EQ(Load(b, c.block), c.result) << c.what;
        EXPECT_EQ(b.GetFillColour(), c.fill) << c.what;
    }
    // The read stops at the failing chunk: no children and no cursors after an unknown tag.
    ProbeBackdrop b;
    ASSERT_EQ(Load(b, cases[7].block), kResultBadArgument);
    EXPECT_EQ(b.GetChildCount(), 0);
    // A cursor created before the default-cursor failure stays with its record.
    ProbeBackdrop withCursor;
    ASSERT_EQ(Load(withCursor, cases[4].block), kResultReadFailure);
    EXPECT_EQ(withCursor.GetCursorCount(), 1);
    EXPECT_EQ(withCursor.GetCursorWidget(), nullptr);
}

TEST_F(BackdropDataTest, TruncatedDataIsRefusedCleanly)
{
    // Every declared block size over the full chunks, and every prefix of the whole file: the read
    // succeeds or fails with a code, never reads past the data (the sanitizer watches) and never leaks.
    const Bytes chunks = FullBackdrop().Get();
    for (uint32_t size = 0; size <= chunks.size(); ++size) {
        ProbeBackdrop b;
        int32_t result = Load(b, Chunks::BlockOf(chunks, size));
        EXPECT_TRUE(result == kResultOK || result == kResultEndOfData || result == kResultBadArgument
            || result == kResultReadFailure || result == 2)
            << size << " " << result;
    }
    ResourceFileWriter file = Resources();
    file.AddResource('bkdp', 9, u"Main", FullBackdrop().Block());
    const Bytes& bytes = file.Bytes();
    for (size_t cut = 0; cut <= bytes.size(); cut += 7) {
        BytesStream stream(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        CBackdrop* b = CBackdrop::CreateFromResByName(vCString(u"Main"), stream.Get(), nullptr);
        if (b) {
            EXPECT_EQ(b->GetCursorCount(), 2) << cut;
            PXDelete(b);
        }
    }
}
