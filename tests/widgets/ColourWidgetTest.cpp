/*
 * Tests a widget that paints one flat colour and a frame widget that adds a second colour on
 * chosen rectangles. The drawing tests fill a small image with a known colour, draw into it and
 * read pixels back. A pixel writer swapped in through the global PixelWriteHook tells blended
 * drawing from direct stores, and a parent widget that counts calls shows which setters ask for a
 * redraw. Other tests call the opacity arithmetic, hit testing, mask filling and chunk reading
 * directly. The hook and the dissolve state outlive a test, so each is set to a known state before
 * results are compared.
 */
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <tests/widgets/WidgetDataBytes.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Pixels are 32-bit values with alpha in the top byte, then red, green and blue. kGrey is the one
// that is not opaque: its alpha 0x80 is what the shape mask test looks for.
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGrey = 0x80404040u;

// Records what widget drawing hands to the pixel writer, then writes the default way.
struct WriterSpy {
    // Static because Write is installed as a plain function and has no object to count in. The
    // totals carry over between tests, so WriterScope's constructor zeroes them.
    static inline int32_t calls = 0;
    static inline uint32_t lastSource = 0;
    static void Write(uint32_t* destination, const uint32_t* source)
    {
        ++calls;
        // Keeps the value, not the pointer, so a test can read it after Draw has returned.
        lastSource = *source;
        // Calls the writer by name: going through PixelWriteHook would lead back to this function
        // and recurse without end.
        WritePixelKeepAlpha(destination, source);
    }
};

// Installs the spy for one test and restores the previous writer afterwards.
class WriterScope {
public:
    WriterScope()
        : m_saved(PixelWriteHook)
    {
        WriterSpy::calls = 0;
        WriterSpy::lastSource = 0;
        PixelWriteHook = &WriterSpy::Write;
    }
    // Being a destructor, this also runs when a failed ASSERT returns from the test early, so the
    // spy does not leak into the next test.
    ~WriterScope() { PixelWriteHook = m_saved; }

private:
    PixelWriteProc m_saved;
};

void FillImage(CImage& image, uint32_t value)
{
    CImNav nav(&image);
    // Asks for the start of each row, so the rows need not lie next to each other in memory.
    for (int32_t y = 0; y < nav.Height(); ++y)
        std::fill(nav.PixelRow(y), nav.PixelRow(y) + nav.Width(), value);
}

// x and y are used as given, so callers pass positions inside the image.
uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.PixelRow(y)[x];
}

// A parent that records invalidations and updates instead of redrawing.
class RecordingRoot : public CWidget {
public:
    RecordingRoot()
    {
        EXPECT_EQ(SetVisible(1, 0), kResultOK);
        EXPECT_EQ(SetSize(20, 20, 0), kResultOK);
    }
    // The second argument is ignored, so the updates counter rises only when Update itself is
    // called.
    [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t) override
    {
        ++invalidations;
        lastRect = rect;
        return kResultOK;
    }
    [[nodiscard]] int32_t Update() override
    {
        ++updates;
        return kResultOK;
    }
    int32_t invalidations { 0 };
    int32_t updates { 0 };
    vCRect lastRect {};
};

// Sets size and visibility before attaching the child, then zeroes the counters, so that a test
// counts just the calls it causes itself. The child stays attached to root, and the tests do not
// delete it.
template<typename T> T* AddVisibleChild(RecordingRoot& root, int32_t w, int32_t h)
{
    T* child = PXNew<T>();
    EXPECT_EQ(child->SetSize(w, h, 0), kResultOK);
    EXPECT_EQ(child->SetVisible(1, 0), kResultOK);
    EXPECT_EQ(root.AddChild(child, 0), kResultOK);
    root.invalidations = 0;
    root.updates = 0;
    return child;
}

} // namespace

TEST(CCoWidget, PaintedColourScalesAlphaByOpacity)
{
    struct Case {
        uint32_t colour;
        uint32_t opacity;
        int32_t oblt;
        uint32_t expected;
    };
    // The rows fit alpha x (opacity + 1) / 256, rounded down, with red, green and blue untouched.
    // Alpha 0x80 at opacity 127 gives 128 x 128 / 256 = 64, or 0x40. The added one makes opacity
    // 255 leave the alpha as it is, while opacity 0 still turns 0xFF into 0.
    const Case cases[] = {
        { kGreen, 128, 0, 0x8000FF00u }, // top byte of 0x00FF00FF x 129
        { kGreen, 255, 0, kGreen }, { kGreen, 0, 0, 0x0000FF00u }, { 0x80123456u, 255, 0, 0x80123456u },
        { 0x80123456u, 127, 0, 0x40123456u }, { 0x00123456u, 255, 0, 0x00123456u },
        { kGreen, 128, 1, kGreen }, // oblt: opaque whatever the opacity
        { 0x10123456u, 3, 1, 0xFF123456u }, { kGreen, 1000, 0, kGreen }, // oversized opacities count as 255
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCoWidget::PaintedColour(c.colour, c.opacity, c.oblt), c.expected)
            << std::hex << c.colour << " at " << std::dec << c.opacity << " oblt " << c.oblt;
}

// Later tests lean on these defaults: setting opaque white counts as no change, and a chunk that
// is not applied leaves opaque white and opaque black behind.
TEST(CCoWidget, DefaultsAndType)
{
    CCoWidget w;
    EXPECT_EQ(w.GetType(), 'cowg');
    EXPECT_EQ(w.GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(w.GetBlendMode(), 0u);
    CFrameWidget f;
    EXPECT_EQ(f.GetType(), 'fmwg');
    EXPECT_EQ(f.GetFrameColour(), 0xFF000000u);
    EXPECT_EQ(f.GetClearFramesOnRebuild(), 1);
}

TEST(CCoWidget, HalfOpacityGoesThroughThePixelWriter)
{
    WriterScope spy;
    CImage image(4, 3);
    ASSERT_TRUE(image.IsValid());
    FillImage(image, kRed);
    CCoWidget w;
    w.SetColour(kGreen, 0);

    // The right and bottom edges are exclusive, so this clip covers columns 1 and 2 of rows 1 and
    // 2: four pixels, hence four writer calls.
    EXPECT_EQ(w.Draw({ 1, 1, 3, 3 }, &image, 128), kResultOK);
    EXPECT_EQ(WriterSpy::calls, 4);
    EXPECT_EQ(WriterSpy::lastSource, 0x8000FF00u);
    uint32_t expected = kRed;
    // Blends with the same function the spy forwards to. The test thus pins which colour reaches
    // the writer and which pixels change, not the blend arithmetic itself.
    WritePixelKeepAlpha(&expected, &WriterSpy::lastSource);
    EXPECT_EQ(PixelAt(image, 1, 1), expected);
    EXPECT_EQ(PixelAt(image, 2, 2), expected);
    EXPECT_EQ(PixelAt(image, 0, 0), kRed); // outside the clip
    EXPECT_EQ(PixelAt(image, 3, 1), kRed);
}

// What counts is the alpha after opacity and the oblt flag are applied. In each case it comes out
// as 255, even for 0x2000FF00 at opacity 200, and the pixels are stored without calling the
// writer.
TEST(CCoWidget, OpaqueColourReplacesPixelsIncludingAlpha)
{
    struct Case {
        uint32_t colour;
        uint32_t opacity;
        int32_t oblt;
    };
    const Case cases[] = { { kGreen, 255, 0 }, { kGreen, 10, 1 }, { 0x2000FF00u, 200, 1 } };
    for (const Case& c : cases) {
        WriterScope spy;
        CImage image(2, 2);
        // The background has alpha 0, so reading back the whole of kGreen shows that the alpha
        // byte was replaced too.
        FillImage(image, 0x00112233u);
        CCoWidget w;
        w.SetColour(c.colour, 0);
        w.SetObltFlag(c.oblt);
        EXPECT_EQ(w.Draw({ 0, 0, 2, 2 }, &image, c.opacity), kResultOK);
        EXPECT_EQ(WriterSpy::calls, 0);
        EXPECT_EQ(PixelAt(image, 1, 1), kGreen);
    }
}

TEST(CCoWidget, ZeroOpacityAndEmptyImage)
{
    WriterScope spy;
    CImage image(2, 2);
    FillImage(image, kRed);
    CCoWidget w;
    EXPECT_EQ(w.Draw({ 0, 0, 2, 2 }, &image, 0), kResultOK);
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);

    // An image without pixels is an error for Draw, whereas drawing at opacity 0 into a real image
    // succeeds and changes nothing.
    CImage empty;
    EXPECT_EQ(w.Draw({ 0, 0, 2, 2 }, &empty, 255), kResultOutOfMemory);
}

// Compares each mode's drawn pixels with a direct call of its blend procedure. Mode 0 is left out
// because it is the plain painting covered by the tests above.
TEST(CCoWidget, BlendModesComputeBlendOfColourOverPixel)
{
    const uint32_t bottoms[] = { kRed, 0x80336699u, 0x00000000u, 0xFFFFFFFFu };
    for (uint32_t mode = 1; mode <= CCoWidget::kBlendModeLast; ++mode) {
        // The dissolve state is global and may advance with each blended pixel. It is set to the
        // same start before the draw and again before the expected values are computed, and both
        // go through the single row from left to right, so random results can match.
        SetDissolveState(RandomState {});
        CImage image(4, 1);
        {
            CImNav nav(&image);
            std::copy(std::begin(bottoms), std::end(bottoms), nav.PixelRow(0));
        }
        CCoWidget w;
        w.SetColour(kGreen, 0);
        EXPECT_EQ(w.SetBlendMode(mode, 0), kResultOK);
        EXPECT_EQ(w.Draw({ 0, 0, 4, 1 }, &image, 128), kResultOK);

        SetDissolveState(RandomState {});
        BlendProc blend = GetBlendProc(mode);
        ASSERT_NE(blend, nullptr);
        // kGreen at opacity 128, as in the PaintedColour cases: the blend procedure gets the
        // colour with its alpha already scaled.
        const uint32_t top = 0x8000FF00u;
        for (int32_t x = 0; x < 4; ++x) {
            uint32_t expected = 0;
            blend(&expected, &top, &bottoms[x]);
            EXPECT_EQ(PixelAt(image, x, 0), expected) << "mode " << mode << " pixel " << x;
        }
    }
}

TEST(CCoWidget, BlendModeOutsideTheRangeIsRefused)
{
    CCoWidget w;
    // Starts from a mode other than the default, so a refusal that reset the mode to 0 would show
    // up below.
    ASSERT_EQ(w.SetBlendMode(5, 0), kResultOK);
    for (uint32_t mode : { 28u, 0x7FFFFFFFu, 0xFFFFFFFFu }) {
        EXPECT_EQ(w.SetBlendMode(mode, 0), kResultBadArgument) << mode;
        EXPECT_EQ(w.GetBlendMode(), 5u) << mode;
    }

    // A mode that bypassed the setter (a subclass stores its own) draws as mode 0, never through a
    // missing blend procedure.
    struct Forced : CCoWidget {
        explicit Forced(uint32_t mode) { m_blendMode = mode; }
    };
    CImage image(2, 2);
    FillImage(image, kRed);
    Forced forced(28);
    forced.SetColour(kGreen, 0);
    EXPECT_EQ(forced.Draw({ 0, 0, 2, 2 }, &image, 255), kResultOK);
    EXPECT_EQ(PixelAt(image, 1, 1), kGreen);
}

// Invalidation depends on whether the value changes, the update on the setter's second argument,
// and neither implies the other. The counters run on through the test, so each expected number
// includes the earlier calls.
TEST(CCoWidget, SettersInvalidateOnlyOnChange)
{
    RecordingRoot root;
    CCoWidget* w = AddVisibleChild<CCoWidget>(root, 5, 4);
    ASSERT_EQ(w->SetPosition(2, 3, 0), kResultOK);
    // Moving the child may have invalidated the parent, so the count starts again here.
    root.invalidations = 0;

    w->SetColour(0xFFFFFFFFu, 0); // the current colour
    EXPECT_EQ(root.invalidations, 0);
    EXPECT_EQ(root.updates, 0);

    w->SetColour(0xFFFFFFFFu, 1); // unchanged, but asked to update
    EXPECT_EQ(root.invalidations, 0);
    EXPECT_EQ(root.updates, 1);

    w->SetColour(kBlue, 0);
    EXPECT_EQ(w->GetColour(), kBlue);
    EXPECT_EQ(root.invalidations, 1);
    // The rectangle is in the parent's coordinates: position (2, 3) plus size 5 by 4 gives right 2
    // + 5 = 7 and bottom 3 + 4 = 7.
    EXPECT_EQ(root.lastRect.left, 2);
    EXPECT_EQ(root.lastRect.top, 3);
    EXPECT_EQ(root.lastRect.right, 7);
    EXPECT_EQ(root.lastRect.bottom, 7);

    EXPECT_EQ(w->SetBlendMode(0, 0), kResultOK);
    EXPECT_EQ(root.invalidations, 1);
    EXPECT_EQ(w->SetBlendMode(5, 1), kResultOK);
    EXPECT_EQ(w->GetBlendMode(), 5u);
    EXPECT_EQ(root.invalidations, 2);
    EXPECT_EQ(root.updates, 2);
}

// A hit means opacity >= threshold, so 200 against 200 counts. The point plays no part: (-50,
// 1000) still hits a widget that was given no size.
TEST(CCoWidget, HitTestComparesOpacityWithThreshold)
{
    struct Case {
        uint32_t opacity;
        uint32_t threshold;
        int32_t expected;
    };
    const Case cases[] = { { 200, 255, 0 }, { 200, 0, 1 }, { 200, 200, 1 }, { 0, 1, 0 } };
    for (const Case& c : cases) {
        CCoWidget w;
        w.SetColour(0x00000000u, 0); // the colour's alpha does not matter
        EXPECT_EQ(w.SetOpacity(c.opacity, 0), kResultOK);
        w.SetOpctFlag(c.threshold);
        EXPECT_EQ(w.HitTest({ -50, 1000 }), c.expected) << c.opacity << " vs " << c.threshold;
    }
}

TEST(CCoWidget, FillShapeMaskCoversTheSharedArea)
{
    CCoWidget w;
    // The widget is narrower but taller than the 4 by 4 mask, so each of them sets one limit. The
    // shared area is 3 by 4, with (2, 3) as its last corner.
    ASSERT_EQ(w.SetSize(3, 5, 0), kResultOK);
    w.SetColour(kGrey, 0);
    CImage8 mask(4, 4);
    ASSERT_TRUE(mask.IsValid());
    {
        CImNav8 nav(&mask);
        for (int32_t y = 0; y < 4; ++y)
            std::fill(nav.PixelRow(y), nav.PixelRow(y) + 4, uint8_t { 7 });
    }
    auto at = [&mask](int32_t x, int32_t y) {
        CImNav8 nav(&mask);
        return nav.PixelRow(y)[x];
    };
    // The mask receives the colour's alpha, 0x80 for kGrey. The 7 filled in beforehand marks the
    // bytes that were not written.
    EXPECT_EQ(w.FillShapeMask(&mask), kResultOK);
    EXPECT_EQ(at(0, 0), 0x80);
    EXPECT_EQ(at(2, 3), 0x80);
    EXPECT_EQ(at(3, 0), 7); // beyond the widget's width

    w.SetObltFlag(1);
    EXPECT_EQ(w.FillShapeMask(&mask), kResultOK);
    EXPECT_EQ(at(1, 2), 255);

    // Unlike Draw, which reports an error for an empty image, filling an empty or null mask
    // succeeds with nothing to do.
    CImage8 empty;
    EXPECT_EQ(w.FillShapeMask(&empty), kResultOK);
    EXPECT_EQ(w.FillShapeMask(nullptr), kResultOK);
}

TEST(CCoWidget, ChunkParser)
{
    vCMemFile stream;
    // The stream holds values without tags. ParseChunk is handed the tag and reads four bytes from
    // the current position, so the first two calls below use up the stream in this order.
    ASSERT_EQ(stream.WriteULong(0x80123456u), kResultOK);
    ASSERT_EQ(stream.WriteULong(0xFF00FF00u), kResultOK);
    ASSERT_EQ(stream.Seek(0), kResultOK);

    CFrameWidget f;
    EXPECT_EQ(f.ParseChunk('colr', &stream, nullptr), kResultOK);
    EXPECT_EQ(f.GetColour(), 0x80123456u);
    EXPECT_EQ(f.ParseChunk('frcl', &stream, nullptr), kResultOK);
    EXPECT_EQ(f.GetFrameColour(), 0xFF00FF00u);
    // Nothing left: the payload read fails with the stream's result and nothing changes.
    EXPECT_EQ(f.ParseChunk('frcl', &stream, nullptr), kResultEndOfData);
    EXPECT_EQ(f.GetFrameColour(), 0xFF00FF00u);
    EXPECT_EQ(f.ParseChunk('colr', &stream, nullptr), kResultEndOfData);
    EXPECT_EQ(f.GetColour(), 0x80123456u);

    CCoWidget w;
    // The stream is at its end here, yet the result is kResultBadArgument and not
    // kResultEndOfData: an unknown tag is reported as such whatever data is left.
    EXPECT_EQ(w.ParseChunk('frcl', &stream, nullptr), kResultBadArgument); // not a colour widget tag
    EXPECT_EQ(w.ParseChunk('txtr', &stream, nullptr), kResultBadArgument);
    // The plain widget's own tags reach its parser through the chain.
    vCMemFile visible;
    ASSERT_EQ(visible.WriteLong(1), kResultOK);
    ASSERT_EQ(visible.Seek(0), kResultOK);
    EXPECT_EQ(w.ParseChunk('vsbl', &visible, nullptr), kResultOK);
    EXPECT_EQ(w.IsVisible(), 1);
}

TEST(CFrameWidget, ColourCutShortByTheBlockTakesTheBytesThatAreThere)
{
    // A block ending in 'colr' or 'frcl' whose value keeps only its first bytes: like every widget's last
    // value, it is applied with those bytes (the rest zero) and the read succeeds; a tag with no value
    // after it is never applied. The frame widget's parser reads 'frcl' and hands 'colr' on to the
    // colour widget's.
    struct Case {
        uint32_t tag;
        size_t kept; // bytes of the value 0x80123456 inside the block
        uint32_t colour;
        uint32_t frameColour;
    };
    // Values are stored lowest byte first, so 0x80123456 is the bytes 56 34 12 80. Keeping three
    // loses the 80 and gives 0x00123456; keeping one gives 0x56. The colour whose tag is not in
    // the block keeps its default.
    const Case cases[] = {
        { 'colr', 4, 0x80123456u, 0xFF000000u },
        { 'colr', 3, 0x00123456u, 0xFF000000u },
        { 'colr', 1, 0x00000056u, 0xFF000000u },
        { 'colr', 0, 0xFFFFFFFFu, 0xFF000000u },
        { 'frcl', 4, 0xFFFFFFFFu, 0x80123456u },
        { 'frcl', 2, 0xFFFFFFFFu, 0x00003456u },
        { 'frcl', 0, 0xFFFFFFFFu, 0xFF000000u },
    };
    for (const Case& c : cases) {
        const Bytes chunks = Chunks().Tag('vsbl', 1).Tag(c.tag, 0x80123456u).Get();
        // The length takes off the last value's four bytes and adds back the kept ones, so the
        // block ends inside that value. The 'vsbl' chunk before it stays whole, which lets the
        // test check that earlier chunks still apply.
        BytesStream stream(Chunks::BlockOf(chunks, static_cast<uint32_t>(chunks.size() - 4 + c.kept)));
        CFrameWidget widget;
        EXPECT_EQ(widget.ReadData(stream.Get()), kResultOK) << c.kept;
        EXPECT_EQ(widget.IsVisible(), 1);
        EXPECT_EQ(widget.GetColour(), c.colour) << c.kept;
        EXPECT_EQ(widget.GetFrameColour(), c.frameColour) << c.kept;
    }
}

TEST(CFrameWidget, RebuildDropsOrKeepsFrames)
{
    for (int32_t clear : { 1, 0 }) {
        CFrameWidget f;
        ASSERT_EQ(f.SetSize(20, 20, 0), kResultOK);
        f.SetClearFramesOnRebuild(clear);
        EXPECT_EQ(f.AddFrameRect({ 0, 0, 10, 10 }, 0), kResultOK);
        EXPECT_EQ(f.GetFrameRegion().GetCount(), 1);
        EXPECT_EQ(f.SetSize(30, 25, 0), kResultOK); // a resize rebuilds
        const CRegion& body = f.GetBodyRegion();
        if (clear) {
            EXPECT_EQ(f.GetFrameRegion().GetCount(), 0);
            ASSERT_EQ(body.GetCount(), 1);
            EXPECT_EQ(body.GetRect(0).right, 30);
            EXPECT_EQ(body.GetRect(0).bottom, 25);
        } else {
            ASSERT_EQ(f.GetFrameRegion().GetCount(), 1);
            int32_t area = 0;
            // How the body is cut into rectangles is left open. The test adds up their areas, 750
            // - 100 = 650 in total, and checks that each one starts to the right of or below the
            // 10 by 10 frame.
            for (int32_t i = 0; i < body.GetCount(); ++i) {
                vCRect r = body.GetRect(i);
                area += (r.right - r.left) * (r.bottom - r.top);
                EXPECT_TRUE(r.left >= 10 || r.top >= 10) << "body overlaps the frame";
            }
            EXPECT_EQ(area, 30 * 25 - 100);
        }
    }
}

TEST(CFrameWidget, DrawsBodyAndFrameEdges)
{
    CFrameWidget f;
    ASSERT_EQ(f.SetSize(6, 5, 0), kResultOK);
    f.SetColour(kGreen, 0);
    f.SetFrameColour(kBlue, 0);
    // A one-pixel border.
    const vCRect edges[] = { { 0, 0, 6, 1 }, { 0, 4, 6, 5 }, { 0, 1, 1, 4 }, { 5, 1, 6, 4 } };
    // The top and bottom edges span the full width and the sides cover just rows 1 to 3, so no
    // corner belongs to two rectangles.
    for (const vCRect& e : edges)
        ASSERT_EQ(f.AddFrameRect(e, 0), kResultOK);
    CImage image(6, 5);
    FillImage(image, kRed);
    EXPECT_EQ(f.Draw({ 0, 0, 6, 5 }, &image, 255), kResultOK);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            bool edge = x == 0 || y == 0 || x == 5 || y == 4;
            EXPECT_EQ(PixelAt(image, x, y), edge ? kBlue : kGreen) << x << "," << y;
        }

    // Clipped drawing touches only the clip.
    FillImage(image, kRed);
    EXPECT_EQ(f.Draw({ 0, 0, 2, 2 }, &image, 255), kResultOK);
    EXPECT_EQ(PixelAt(image, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(image, 1, 1), kGreen);
    EXPECT_EQ(PixelAt(image, 2, 2), kRed);

    // Removing an edge returns it to the body.
    EXPECT_EQ(f.RemoveFrameRect({ 0, 0, 6, 1 }, 0), kResultOK);
    // Filled with red again, so a pixel left from an earlier draw cannot pass for a new one.
    FillImage(image, kRed);
    EXPECT_EQ(f.Draw({ 0, 0, 6, 5 }, &image, 255), kResultOK);
    EXPECT_EQ(PixelAt(image, 3, 0), kGreen);
    EXPECT_EQ(PixelAt(image, 0, 2), kBlue);
}

TEST(CFrameWidget, TransparentFrameColourLeavesFramesUntouched)
{
    WriterScope spy;
    CFrameWidget f;
    ASSERT_EQ(f.SetSize(4, 4, 0), kResultOK);
    f.SetColour(kGreen, 0);
    f.SetFrameColour(0x000000FFu, 0);
    ASSERT_EQ(f.AddFrameRect({ 0, 0, 2, 4 }, 0), kResultOK);
    CImage image(4, 4);
    FillImage(image, kRed);
    EXPECT_EQ(f.Draw({ 0, 0, 4, 4 }, &image, 255), kResultOK);
    // Red, not green: the body leaves out the frame's area even when the frame colour's alpha of 0
    // paints nothing there.
    EXPECT_EQ(PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(PixelAt(image, 3, 3), kGreen);
    EXPECT_EQ(WriterSpy::calls, 0);

    // At half opacity both colours go through the writer; the body's alpha is halved.
    f.SetFrameColour(kBlue, 0);
    EXPECT_EQ(f.Draw({ 0, 0, 4, 4 }, &image, 128), kResultOK);
    // The frame takes 2 x 4 pixels and the body the other 8, and each goes through the writer
    // once.
    EXPECT_EQ(WriterSpy::calls, 16);
    // The last colour written is the frame's blue, with alpha 255 x 129 / 256 = 128, so the frame
    // rectangles are drawn after the body.
    EXPECT_EQ(WriterSpy::lastSource, 0x800000FFu);
}

TEST(CFrameWidget, ClearAndSettersInvalidate)
{
    RecordingRoot root;
    CFrameWidget* f = AddVisibleChild<CFrameWidget>(root, 8, 8);
    f->SetClearFramesOnRebuild(0);
    EXPECT_EQ(f->AddFrameRect({ 1, 1, 3, 3 }, 1), kResultOK);
    EXPECT_EQ(root.invalidations, 1);
    // The reported right edge is the frame rectangle's 3, not the widget's 8: adding a frame
    // invalidates just that part.
    EXPECT_EQ(root.lastRect.right, 3);
    f->SetFrameColour(f->GetFrameColour(), 0); // no comparison: invalidates anyway
    EXPECT_EQ(root.invalidations, 2);
    // An explicit clear drops the frames even though the rebuild flag is 0, and the body becomes a
    // single rectangle of the full width again.
    EXPECT_EQ(f->ClearFrameRects(0), kResultOK);
    EXPECT_EQ(root.invalidations, 3);
    EXPECT_EQ(f->GetFrameRegion().GetCount(), 0);
    ASSERT_EQ(f->GetBodyRegion().GetCount(), 1);
    EXPECT_EQ(f->GetBodyRegion().GetRect(0).right, 8);
}
