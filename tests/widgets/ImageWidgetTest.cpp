/*
 * Checks how image, mask and text-edit widgets draw, hit-test and load their pictures, and how
 * image lists own or share theirs. Drawing tests fill a CImage with a known background, call Draw
 * and compare the pixels with worked values or with a second drawing that must match. Where the
 * route to a pixel matters, an AlphaSpyScope puts a counting writer in the global
 * PixelWriteAlphaHook until it goes out of scope. Loading tests build resources in memory, read
 * them through a BytesStream and look at PoolApp's pools to see what was shared. PoolApp is
 * declared first in those tests, so its pools are emptied only after the local lists are gone.
 */
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CTxEdWidget.h>
#include <widgets/vCImageList.h>
#include <widgets/vCImageList8.h>

#include <foundation/CPixel.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/PixelHooks.h>
#include <tests/support/GoldenPNG.h>
#include <tests/support/ImagePixels.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/support/StandInApp.h>
#include <tests/widgets/GoldenImage.h>
#include <tests/widgets/WidgetDataBytes.h>
#include <widgets/CWidgetFactory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The image comes from PXNew and the caller has to hand it on. The tests pass it straight to
// SetImage or AddImage and do not delete it themselves.
CImage* NewImage(int32_t w, int32_t h, uint32_t value)
{
    auto* image = PXNew<CImage>(w, h);
    FillSolid32(*image, value);
    return image;
}

// Records the alpha the alpha pixel writer is given, then writes the default way.
struct AlphaSpy {
    // Static because the hook is called with destination, alpha and source only, so the spy has no
    // object to count in. The count carries over from one scope to the next unless it is reset.
    static inline int32_t calls = 0;
    // Holds the latest call only, so it says something about every pixel just when all the written
    // pixels share one alpha or a single pixel is written.
    static inline uint32_t lastAlpha = 0;
    static void Write(uint32_t* destination, uint32_t alpha, const uint32_t* source)
    {
        ++calls;
        lastAlpha = alpha;
        WritePixelAlphaKeepAlpha(destination, alpha, source);
    }
};

// Keeps the spy installed for the length of a block. The hook is global, so drawing by any widget
// in that block is counted.
class AlphaSpyScope {
public:
    // The old hook is saved in the initialiser, before the body replaces it; the other way round
    // the destructor would put the spy back.
    AlphaSpyScope()
        : m_saved(PixelWriteAlphaHook)
    {
        AlphaSpy::calls = 0;
        PixelWriteAlphaHook = &AlphaSpy::Write;
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests do not draw through the
    // spy.
    ~AlphaSpyScope() { PixelWriteAlphaHook = m_saved; }

private:
    PixelWriteAlphaProc m_saved;
};

// An application with an image pool (pool 1) and a list pool (pool 0).
class PoolApp : public StandInApp {
public:
    // Pool numbers other than 0 and 1 give nullptr; GetResourcePool(2), for example, has no pool
    // behind it.
    CResourcePool* GetResourcePool(int32_t pool) override { return pool == 0 ? &lists : pool == 1 ? &images : nullptr; }
    ~PoolApp() override
    {
        // Shared lists point at images held by the other pool, so the lists go first and none is
        // left pointing at a deleted image.
        lists.DeleteAll();
        images.DeleteAll();
    }
    CResourcePool lists;
    CResourcePool images;
};

// An 'imag' resource payload: u32 byte count and a PNG of w x h pixels of one value.
Bytes ImagePayload(int32_t w, int32_t h, uint32_t value)
{
    Bytes png;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return Bytes.
    EXPECT_TRUE(goldenpng::EncodeARGB(std::vector<uint32_t>(static_cast<size_t>(w * h), value), w, h, &png));
    return Chunks().U32(static_cast<uint32_t>(png.size())).Raw(png).Get();
}

// An image list payload: exclusivity, count, names.
Bytes ListPayload(uint32_t exclusivity, std::initializer_list<std::u16string_view> names)
{
    Chunks c;
    // The count is taken from the names and so agrees with them. Tests that need a count that does
    // not fit the data build the payload by hand.
    c.U32(exclusivity).U32(static_cast<uint32_t>(names.size()));
    for (auto name : names)
        c.Str(name);
    return c.Get();
}

} // namespace

TEST(CImWidget, WithoutImageDrawsLikeAColourWidget)
{
    // The colour is itself translucent (alpha 0x80), so opacity and colour alpha both count; the
    // three values cover full, middle and the lowest visible opacity setting.
    for (uint32_t opacity : { 255u, 128u, 1u }) {
        CImWidget image;
        CCoWidget colour;
        image.SetColour(0x80336699u, 0);
        colour.SetColour(0x80336699u, 0);
        CImage a(4, 4);
        CImage b(4, 4);
        FillSolid32(a, 0xFF102030u);
        FillSolid32(b, 0xFF102030u);
        ASSERT_EQ(image.Draw({ 0, 0, 4, 4 }, &a, opacity), kResultOK);
        ASSERT_EQ(colour.Draw({ 0, 0, 4, 4 }, &b, opacity), kResultOK);
        EXPECT_EQ(golden::PixelsOf(a), golden::PixelsOf(b)) << opacity;
    }
}

// The effective alpha is (pixel alpha x (opacity + 1)) >> 8. Opacity 255 therefore keeps the
// pixel's alpha, (255 x 256) >> 8 = 255, and only a result between the two ends goes through the
// alpha writer.
TEST(CImWidget, EffectiveAlphaOfImagePixels)
{
    // writerCalls is counted per pixel, and writerAlpha is compared only when it is not 0. A case
    // with neither copied nor unchanged set, such as the one at opacity 254, is judged by the
    // writer's calls alone.
    struct Case {
        uint32_t pixel;
        uint32_t opacity;
        int32_t writerCalls;
        uint32_t writerAlpha;
        bool copied;
        bool unchanged;
    };
    const Case cases[] = {
        { 0xFF112233u, 255, 0, 0, true, false }, // alpha 255 at 255: copied, alpha included
        { 0xFF112233u, 254, 1, 254, false, false }, // (255 x 255) >> 8 = 254 through the writer
        { 0x01112233u, 127, 0, 0, false, true }, // (1 x 128) >> 8 = 0: untouched
    };
    for (const Case& c : cases) {
        AlphaSpyScope spy;
        CImWidget widget;
        ASSERT_EQ(widget.SetImage(NewImage(2, 2, c.pixel), 0, 0), kResultOK);
        CImage target(2, 2);
        // This background differs from each image pixel in alpha as well as colour, so a copy that
        // left the alpha behind would show.
        FillSolid32(target, 0x80808080u);
        ASSERT_EQ(widget.Draw({ 0, 0, 2, 2 }, &target, c.opacity), kResultOK);
        // The image has 2 x 2 pixels, so one call per pixel makes 4 in all.
        EXPECT_EQ(AlphaSpy::calls, c.writerCalls * 4) << std::hex << c.pixel;
        if (c.writerCalls) {
            EXPECT_EQ(AlphaSpy::lastAlpha, c.writerAlpha);
        }
        if (c.copied) {
            EXPECT_EQ(At32(target, 1, 1), c.pixel);
        }
        if (c.unchanged) {
            EXPECT_EQ(At32(target, 1, 1), 0x80808080u);
        }
    }
}

TEST(CImWidget, CompressedImageDrawsTheSame)
{
    CImWidget widget;
    auto* image = PXNew<CImage>(16, 16);
    {
        CImNav nav(image);
        // The left half is opaque, the top right is half transparent and the rest is clear, which
        // gives pixels to copy, to blend and to skip in one picture.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                nav.PixelRow(y)[x] = x < 8 ? 0xFF0000FFu : (y < 4 ? 0x80FF0000u : 0u);
    }
    ASSERT_EQ(widget.SetImage(image, 0, 0), kResultOK);
    CImage plain(16, 16);
    FillSolid32(plain, 0xFF00FF00u);
    // The area starts at 2, 1 and not at the corner, so the drawing begins partway into a row.
    // This has to happen before CompressImage, since the same widget supplies both pictures.
    ASSERT_EQ(widget.Draw({ 2, 1, 15, 16 }, &plain, 200), kResultOK);
    ASSERT_EQ(widget.CompressImage(), kResultOK);
    // Small images stay uncompressed, so without this check the second drawing could take the
    // plain route again and the comparison would prove nothing.
    ASSERT_EQ(widget.IsImageCompressed(), 1);
    CImage packed(16, 16);
    FillSolid32(packed, 0xFF00FF00u);
    ASSERT_EQ(widget.Draw({ 2, 1, 15, 16 }, &packed, 200), kResultOK);
    EXPECT_EQ(golden::PixelsOf(packed), golden::PixelsOf(plain));
    // An alpha equal to the threshold is a hit: the red area has 0x80 = 128. The blue point has
    // 255, and the clear point at 12, 10 has 0 and misses.
    widget.SetOpctFlag(128);
    EXPECT_EQ(widget.HitTest({ 3, 10 }), 1);
    EXPECT_EQ(widget.HitTest({ 12, 2 }), 1);
    EXPECT_EQ(widget.HitTest({ 12, 10 }), 0);
}

TEST(CImWidget, ListsSelectAndStep)
{
    CImWidget widget;
    EXPECT_EQ(widget.SelectImage(0, 0, 0), kResultBadArgument); // no list
    EXPECT_EQ(widget.SelectNextImage(0, 0), kResultBadArgument);
    auto* list = PXNew<vCImageList>();
    for (uint32_t colour : { 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u })
        ASSERT_EQ(list->AddImage(NewImage(3, 2, colour)), kResultOK);
    EXPECT_TRUE(list->GetAt(0)->IsPooled()); // an exclusive list's images are pooled in the list
    ASSERT_EQ(widget.SetImageList(list), kResultOK);
    // The list holds three images, so -1 and 3 are the nearest indices outside its range of 0 to
    // 2.
    EXPECT_EQ(widget.SelectImage(-1, 0, 0), kResultBadArgument);
    EXPECT_EQ(widget.SelectImage(3, 0, 0), kResultBadArgument);
    ASSERT_EQ(widget.SelectImage(2, 1, 0), kResultOK);
    EXPECT_EQ(widget.GetImageIndex(), 2);
    EXPECT_EQ(widget.GetWidth(), 3);
    // Index 2 is the last, so the step wraps round to 0.
    ASSERT_EQ(widget.SelectNextImage(0, 0), kResultOK);
    EXPECT_EQ(widget.GetImageIndex(), 0);
    EXPECT_EQ(widget.GetImage(), list->GetAt(0));

    CImWidget noList;
    ASSERT_EQ(noList.SetImage(NewImage(2, 2, 0), 0, 0), kResultOK);
    // A single image without a list counts as index 0.
    EXPECT_EQ(noList.GetImageIndex(), 0);
    EXPECT_EQ(noList.SetImage(nullptr, 0, 0), kResultBadArgument);
}

TEST(CImWidget, EnclosedHitTestOnARing)
{
    // A 9 x 9 ring: opaque where 2 <= distance from the centre <= 4, transparent inside and outside.
    auto* ring = PXNew<CImage>(9, 9);
    {
        CImNav nav(ring);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                // Squared distances avoid a root: 2 to 4 becomes 4 to 16. The centre gives 0 and
                // is clear, the point 4, 0 gives 16 and is opaque, and the corner gives 32 and is
                // clear.
                const int32_t d2 = (x - 4) * (x - 4) + (y - 4) * (y - 4);
                nav.PixelRow(y)[x] = d2 >= 4 && d2 <= 16 ? 0xFF000000u : 0u;
            }
    }
    CImWidget widget;
    ASSERT_EQ(widget.SetSize(9, 9, 0), kResultOK);
    ASSERT_EQ(widget.SetImage(ring, 0, 0), kResultOK);
    widget.SetOpctFlag(1);
    EXPECT_EQ(widget.HitTest({ 4, 4 }), 0);
    // The centre pixel is transparent and misses the plain test, but the ring closes it in. The
    // corner is just as transparent and lies outside, so it misses both ways.
    EXPECT_EQ(widget.HitTestEnclosed({ 4, 4 }), 1);
    EXPECT_EQ(widget.HitTestEnclosed({ 0, 0 }), 0);
    EXPECT_EQ(widget.HitTestEnclosed({ 4, 0 }), 1); // a hit itself
    widget.SetOpctFlag(0);
    EXPECT_EQ(widget.HitTest({ 0, 0 }), 1); // threshold 0: everything hits

    // The mask widget's enclosure test is its plain hit test.
    CMaskWidget mask;
    auto* maskRing = PXNew<CImage8>(9, 9);
    {
        CImNav8 nav(maskRing);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const int32_t d2 = (x - 4) * (x - 4) + (y - 4) * (y - 4);
                nav.PixelRow(y)[x] = d2 >= 4 && d2 <= 16 ? 255 : 0;
            }
    }
    ASSERT_EQ(mask.SetMask(maskRing, 1, 0), kResultOK);
    mask.SetOpctFlag(1);
    EXPECT_EQ(mask.HitTestEnclosed({ 4, 4 }), 0);
    EXPECT_EQ(mask.HitTestEnclosed({ 4, 0 }), 1);
}

TEST(CImWidget, CrossFadeEnds)
{
    CImWidget widget;
    // Starts fully clear, so a pixel the fade does not reach still reads as 0.
    ASSERT_EQ(widget.SetImage(NewImage(4, 4, 0), 0, 0), kResultOK);
    CImage first(4, 4);
    // Differs from the first image in both directions; the two share 4 x 3 pixels, the smaller
    // width and the smaller height.
    CImage second(5, 3);
    FillSolid32(first, 0xFF102030u);
    FillSolid32(second, 0x80A0B0C0u);
    ASSERT_EQ(widget.CrossFadeImages(&first, &second, 0.0f, 0, 0), kResultOK);
    EXPECT_EQ(At32(*widget.GetImage(), 3, 2), 0xFF102030u);
    EXPECT_EQ(At32(*widget.GetImage(), 3, 3), 0u); // outside the common area (height 3)
    // At 1.0 the second image arrives with its own alpha of 0x80, not blended with what the widget
    // showed before.
    ASSERT_EQ(widget.CrossFadeImages(&first, &second, 1.0f, 0, 0), kResultOK);
    EXPECT_EQ(At32(*widget.GetImage(), 0, 0), 0x80A0B0C0u);
    // A missing image draws nothing.
    EXPECT_EQ(widget.CrossFadeImages(&first, nullptr, 0.5f, 0, 0), kResultOK);
    // Still the pixel left by the fade at 1.0, so this check relies on that step; a missing image
    // counts as success, not as an error.
    EXPECT_EQ(At32(*widget.GetImage(), 0, 0), 0x80A0B0C0u);
}

TEST(CMaskWidget, MaskBytesScaleTheColour)
{
    CMaskWidget widget;
    widget.SetColour(0xFF336699u, 0);
    auto* mask = PXNew<CImage8>(3, 1);
    {
        CImNav8 nav(mask);
        nav.PixelRow(0)[0] = 255;
        nav.PixelRow(0)[1] = 127;
        nav.PixelRow(0)[2] = 0;
    }
    ASSERT_EQ(widget.SetMask(mask, 1, 0), kResultOK);
    AlphaSpyScope spy;
    CImage target(3, 1);
    FillSolid32(target, 0xFF000000u);
    ASSERT_EQ(widget.Draw({ 0, 0, 3, 1 }, &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 0, 0), 0xFF336699u);
    // Only the middle byte reaches the writer: 255 is copied directly and 0 is skipped. Colour
    // alpha and opacity are both 255, so the writer gets the mask byte itself, 127.
    EXPECT_EQ(AlphaSpy::calls, 1);
    EXPECT_EQ(AlphaSpy::lastAlpha, 127u);
    EXPECT_EQ(At32(target, 2, 0), 0xFF000000u);
    // Every blend mode leaves a zero mask byte alone.
    for (uint32_t mode = 1; mode < 28; ++mode) {
        ASSERT_EQ(widget.SetBlendMode(mode, 0), kResultOK);
        // Refilled for each mode, so what one mode draws cannot hide or cause a failure in the
        // next.
        FillSolid32(target, 0xFF000000u);
        ASSERT_EQ(widget.Draw({ 0, 0, 3, 1 }, &target, 255), kResultOK);
        EXPECT_EQ(At32(target, 2, 0), 0xFF000000u) << mode;
    }
    // With the oblt flag the rectangle becomes the opaque colour even where the mask is 0.
    widget.SetObltFlag(1);
    // The blend mode is still 27, left by the loop, and the flag gives the opaque colour all the
    // same.
    ASSERT_EQ(widget.Draw({ 0, 0, 3, 1 }, &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 2, 0), 0xFF336699u);
    // Recolouring leaves the mask alone.
    widget.SetObltFlag(0);
    // Back to mode 0, since the pixel expected below is the plain colour with no blend mode
    // applied.
    ASSERT_EQ(widget.SetBlendMode(0, 0), kResultOK);
    widget.SetColour(0xFF00FF00u, 0);
    FillSolid32(target, 0xFF000000u);
    ASSERT_EQ(widget.Draw({ 0, 0, 3, 1 }, &target, 255), kResultOK);
    EXPECT_EQ(At32(target, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(CImNav8(widget.GetMask()).PixelRow(0)[1], 127);
}

TEST(CMaskWidget, WithoutMaskDrawsLikeAColourWidget)
{
    CMaskWidget mask;
    CCoWidget colour;
    // Alpha 0x90 and opacity 200 are both partial, so the two widgets must agree on how the
    // factors combine.
    mask.SetColour(0x90446688u, 0);
    colour.SetColour(0x90446688u, 0);
    CImage a(3, 3);
    CImage b(3, 3);
    FillSolid32(a, 0xFF010203u);
    FillSolid32(b, 0xFF010203u);
    ASSERT_EQ(mask.Draw({ 0, 0, 3, 3 }, &a, 200), kResultOK);
    ASSERT_EQ(colour.Draw({ 0, 0, 3, 3 }, &b, 200), kResultOK);
    EXPECT_EQ(golden::PixelsOf(a), golden::PixelsOf(b));
}

TEST(ImageList, LoadsExclusiveAndSharedLists)
{
    PoolApp app;
    ResourceFileWriter file;
    file.AddResource('imag', 10, u"Red", ImagePayload(2, 2, 0xFFFF0000u));
    file.AddResource('imag', 11, u"Blue", ImagePayload(3, 1, 0xFF0000FFu));
    // Exclusivity is stored as a number, and 7 must read back as 1 from IsExclusive.
    file.AddResource('imlt', 20, u"Own", ListPayload(7, { u"Red", u"Blue" }));
    file.AddResource('imlt', 21, u"SharedA", ListPayload(0, { u"Red" }));
    file.AddResource('imlt', 22, u"SharedB", ListPayload(0, { u"Red", u"Missing" }));
    file.AddResource('imlt', 23, u"Empty", ListPayload(0, {}));
    // As a signed number this count is -1. It is accepted as a list without images, where the huge
    // count below runs out of data at its first name.
    file.AddResource('imlt', 24, u"Negative", Chunks().U32(1).U32(0xFFFFFFFFu).Get());
    file.AddResource('imlt', 25, u"Huge", Chunks().U32(1).U32(0x7FFFFFFFu).Get());
    file.AddResource('iml8', 26, u"Masks", ListPayload(0, { u"Red" }));
    BytesStream stream(file.Bytes());

    vCImageList* own = vCImageList::CreateFromResByName(vCString(u"Own"), stream.Get(), nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->IsExclusive(), 1);
    ASSERT_EQ(own->GetCount(), 2);
    // Width 3 belongs to Blue, so the images keep the order of the names.
    EXPECT_EQ(own->GetAt(1)->Width(), 3);
    EXPECT_EQ(app.images.GetCount(), 0); // an exclusive list keeps its images to itself
    PXDelete(own);

    // Two shared lists naming one image hold the same object, loaded once into pool 1.
    vCImageList* a = vCImageList::CreateFromResByName(vCString(u"SharedA"), stream.Get(), nullptr);
    ASSERT_NE(a, nullptr);
    vCImageList b;
    EXPECT_EQ(b.GetFromResByName(vCString(u"SharedB"), stream.Get(), nullptr), kResultReadFailure);
    // Red was added before the lookup of Missing failed, and the failure does not undo it.
    ASSERT_EQ(b.GetCount(), 1); // the first image stays
    EXPECT_EQ(b.GetAt(0), a->GetAt(0));
    EXPECT_EQ(app.images.GetCount(), 1);
    PXDelete(a);
    EXPECT_EQ(app.images.GetCount(), 1); // deleting a shared list leaves the image in the pool

    vCImageList empty;
    EXPECT_EQ(empty.GetFromResByName(vCString(u"Empty"), stream.Get(), nullptr), kResultOK);
    EXPECT_EQ(empty.GetFromResByName(vCString(u"Negative"), stream.Get(), nullptr), kResultOK);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetFromResByName(vCString(u"Huge"), stream.Get(), nullptr), kResultEndOfData);

    // The 8-bit list finds a 32-bit "Red" in pool 1 but must not take it: it loads its own mask.
    vCImageList8* masks = vCImageList8::CreateFromResByName(vCString(u"Masks"), stream.Get(), nullptr);
    ASSERT_NE(masks, nullptr);
    ASSERT_EQ(masks->GetCount(), 1);
    EXPECT_EQ(masks->GetAt(0)->BitsPerPixel(), 8);
    // The 32-bit Red and the 8-bit mask now sit in the pool side by side under one name.
    EXPECT_EQ(app.images.GetCount(), 2);
    PXDelete(masks);

    // Found once in pool 0 by id, then the same list.
    vCImageList8* first = vCImageList8::FindOrLoadFromRes(26, stream.Get(), nullptr);
    ASSERT_NE(first, nullptr);
    // The list belongs to pool 0, so the test does not delete it; PoolApp's destructor does.
    EXPECT_EQ(vCImageList8::FindOrLoadFromRes(26, stream.Get(), nullptr), first);
}

TEST(CImWidget, ReadsImageBeforeListAndFromThePool)
{
    PoolApp app;
    ResourceFileWriter file;
    file.AddResource('imag', 10, u"Red", ImagePayload(2, 2, 0xFFFF0000u));
    file.AddResource('imag', 11, u"Blue", ImagePayload(3, 1, 0xFF0000FFu));
    file.AddResource('imlt', 20, u"List", ListPayload(1, { u"Red", u"Blue" }));
    // No resource is called Nowhere, so looking for the list would make the whole widget fail.
    file.AddResource(
        'imwg', 30, u"Both", Chunks().Text('imag', u"Blue").Text('imls', u"Nowhere").Tag('stim', 1).Block());
    file.AddResource('imwg', 31, u"Listed", Chunks().Text('imls', u"List").Tag('imlx', 1).Tag('stim', 1).Block());
    file.AddResource('imwg', 32, u"Shared", Chunks().Text('imag', u"Red").Tag('imsh', 1).Tag('imcm', 1).Block());
    file.AddResource('imwg', 33, u"BadIndex", Chunks().Text('imls', u"List").Tag('imlx', 5).Block());
    BytesStream stream(file.Bytes());

    // An image and a list: the image is shown, the list is not even looked for.
    CWidget* both = CreateWidgetByName(vCString(u"Both"), stream.Get());
    ASSERT_NE(both, nullptr);
    auto* image = static_cast<CImWidget*>(both);
    ASSERT_NE(image->GetImage(), nullptr);
    EXPECT_EQ(image->GetImageList(), nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    PXDelete(both);

    CWidget* listed = CreateWidgetByName(vCString(u"Listed"), stream.Get());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(static_cast<CImWidget*>(listed)->GetImageIndex(), 1);
    EXPECT_EQ(listed->GetWidth(), 3);
    PXDelete(listed);

    // The second round shows that deleting the first widget left the pooled image usable. The
    // widgets before it did not ask for sharing, so only Red is counted afterwards.
    for (int32_t round = 0; round < 2; ++round) {
        CWidget* shared = CreateWidgetByName(vCString(u"Shared"), stream.Get());
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(static_cast<CImWidget*>(shared)->IsImageCompressed(), 0); // 2 x 2 never compresses
        EXPECT_TRUE(static_cast<CImWidget*>(shared)->GetImage()->IsPooled());
        PXDelete(shared);
    }
    EXPECT_EQ(app.images.GetCount(), 1); // loaded once, kept by the pool

    // The list has two images, so index 5 is out of range, and the factory gives no widget at all
    // instead of one without a picture.
    EXPECT_EQ(CreateWidgetByName(vCString(u"BadIndex"), stream.Get()), nullptr);
}

// The text-edit field reads its background as the image widget does, through the same loader: an image
// or an image list and index, sized to the image when asked, failures reported.
TEST(CTxEdWidget, ReadsItsImageOrImageListAsTheImageWidgetDoes)
{
    PoolApp app;
    ResourceFileWriter file;
    file.AddResource('imag', 10, u"Red", ImagePayload(2, 2, 0xFFFF0000u));
    file.AddResource('imag', 11, u"Blue", ImagePayload(3, 1, 0xFF0000FFu));
    file.AddResource('imlt', 20, u"List", ListPayload(1, { u"Red", u"Blue" }));
    file.AddResource('tewg', 30, u"Image", Chunks().Text('imag', u"Blue").Tag('stim', 1).Block());
    file.AddResource('tewg', 31, u"Listed", Chunks().Text('imls', u"List").Tag('imlx', 1).Tag('stim', 1).Block());
    file.AddResource('tewg', 32, u"Missing", Chunks().Text('imag', u"Nowhere").Block());
    file.AddResource('tewg', 33, u"BadIndex", Chunks().Text('imls', u"List").Tag('imlx', 5).Block());
    file.AddResource('tewg', 34, u"NoList", Chunks().Text('imls', u"Nowhere").Block());
    BytesStream stream(file.Bytes());

    struct Case {
        const char16_t* name;
        bool made;
        int32_t width;
        bool listed;
        int32_t index;
    };
    // The columns after made are read only for widgets that were created, so the failing rows
    // leave them at 0.
    const Case cases[] = {
        { u"Image", true, 3, false, 0 },
        { u"Listed", true, 3, true, 1 },
        { u"Missing", false, 0, false, 0 },
        { u"BadIndex", false, 0, false, 0 },
        { u"NoList", false, 0, false, 0 },
    };
    for (const Case& c : cases) {
        CWidget* made = CreateWidgetByName(vCString(c.name), stream.Get());
        ASSERT_EQ(made != nullptr, c.made) << vCString(c.name).ToUTF8();
        if (!made)
            continue;
        // The factory returns a CWidget pointer; the checked cast proves that a 'tewg' resource
        // really makes a text-edit field.
        auto* field = dynamic_cast<CTxEdWidget*>(made);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetImage(), nullptr);
        EXPECT_EQ(field->GetWidth(), c.width);
        EXPECT_EQ(field->GetImageList() != nullptr, c.listed);
        EXPECT_EQ(field->GetImageIndex(), c.index);
        PXDelete(made);
    }
}
