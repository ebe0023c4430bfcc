#include <widgets/CXFormWidget.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <widgets/CCoWidget.h>

#include <widgets/XFormSampler.h>

#include <tests/widgets/XFormGolden.h>
#include <tests/widgets/XFormTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Clears the widget's own image and draws the whole content through the transform.
void RedrawAll(CXFormWidget& w)
{
    ASSERT_EQ(w.GetImage()->Clear(), kResultOK);
    ASSERT_EQ(w.RenderTransformed(w.GetContainer().GetFrame(), 0), kResultOK);
}

// Opaque-ish pattern: every pixel different, alpha never 0.
uint32_t VisiblePixel(int32_t x, int32_t y)
{
    return (PatternPixel(x, y) | 0x80000000u);
}

// Where the content's top-left pixel landed when the own image holds an exact copy of the content
// and nothing else; (-1, -1) otherwise.
vCPoint FindExactCopy(CXFormWidget& w)
{
    CImage* own = w.GetImage();
    CImage* content = w.GetContentImage();
    const int32_t cw = content->Width(), ch = content->Height();
    for (int32_t oy = 0; oy + ch <= own->Height(); ++oy) {
        for (int32_t ox = 0; ox + cw <= own->Width(); ++ox) {
            if (PixelAt(own, ox, oy) != PixelAt(content, 0, 0))
                continue;
            bool same = true;
            for (int32_t y = 0; y < own->Height() && same; ++y) {
                for (int32_t x = 0; x < own->Width() && same; ++x) {
                    bool inside = x >= ox && y >= oy && x < ox + cw && y < oy + ch;
                    uint32_t expected = inside ? PixelAt(content, x - ox, y - oy) : 0u;
                    same = PixelAt(own, x, y) == expected;
                }
            }
            if (same)
                return { ox, oy };
        }
    }
    return { -1, -1 };
}

} // namespace

TEST(XFormDrawing, ScaleOneWithoutRotationCopiesPixelForPixel)
{
    struct Case {
        int32_t w, h;
        vCRPoint pivot;
    };
    // At least 20 pixels across, so that scale 1 is above the floor.
    const Case cases[] = {
        { 20, 8, { 50.0f, 40.0f } },
        { 21, 7, { 50.0f, 40.0f } },
        { 21, 7, { 50.5f, 40.5f } }, // odd sizes with the pivot on a half pixel
        { 20, 8, { 50.5f, 40.5f } },
        { 23, 20, { 50.5f, 40.0f } },
        { 1, 21, { 10.5f, 30.5f } },
    };
    for (const Case& c : cases) {
        RecordingParent parent(200, 200);
        CXFormWidget* w = NewXForm(parent, c.w, c.h);
        FillContent(*w, VisiblePixel);
        ASSERT_EQ(w->SetCentre(c.pivot, 1, 0), kResultOK);
        RedrawAll(*w);
        const vCPoint at = FindExactCopy(*w);
        EXPECT_NE(at.x, -1) << c.w << "x" << c.h << " at " << c.pivot.x << "," << c.pivot.y;
    }
}

TEST(XFormDrawing, TransparentContentPixelsCopyAsZero)
{
    RecordingParent parent(100, 100);
    CXFormWidget* w = NewXForm(parent, 20, 4);
    // Alpha 0 with colour: the bilinear sample of a transparent pixel is the word 0.
    FillContent(*w, [](int32_t x, int32_t) { return x == 1 ? 0x00ABCDEFu : 0xFF102030u; });
    ASSERT_EQ(w->SetCentre({ 20.0f, 20.0f }, 1, 0), kResultOK);
    RedrawAll(*w);
    int32_t copies = 0;
    CImage* own = w->GetImage();
    for (int32_t y = 0; y < own->Height(); ++y) {
        for (int32_t x = 0; x < own->Width(); ++x) {
            uint32_t p = PixelAt(own, x, y);
            copies += p == 0xFF102030u;
            EXPECT_TRUE(p == 0 || p == 0xFF102030u) << std::hex << p;
        }
    }
    EXPECT_EQ(copies, 19 * 4);
}

TEST(XFormDrawing, TurnedAndScaledDrawingFollowsTheIdealBilinear)
{
    // A linear ramp: the ideal bilinear sample at a content point (u, v) is (8u, 8v) in red and green.
    struct Case {
        float rotation, scale;
    };
    const Case cases[] = { { 0.1f, 1.7f }, { 0.0f, 1.5f }, { 0.375f, 1.0f }, { 0.8f, 2.5f } };
    for (const Case& c : cases) {
        RecordingParent parent(400, 400);
        CXFormWidget* w = NewXForm(parent, 30, 30);
        FillContent(*w, [](int32_t x, int32_t y) {
            return CPixel::Pack(255, static_cast<uint32_t>(x * 8), static_cast<uint32_t>(y * 8), 128);
        });
        ASSERT_EQ(w->SetCentre({ 150.0f, 150.0f }, 0, 0), kResultOK);
        ASSERT_EQ(w->SetScale(c.scale, 0, 0, 0), kResultOK);
        ASSERT_EQ(w->SetRotation(c.rotation, 0, 1, 0), kResultOK);
        RedrawAll(*w);

        const double a = -static_cast<double>(c.rotation) * 2.0 * std::numbers::pi;
        const double px = 150.0 - w->GetFrame().left, py = 150.0 - w->GetFrame().top;
        CImage* own = w->GetImage();
        int32_t checked = 0;
        for (int32_t y = 0; y < own->Height(); ++y) {
            for (int32_t x = 0; x < own->Width(); ++x) {
                const double rx = x - px, ry = y - py;
                const double u = 15.0 + (std::cos(a) * rx - std::sin(a) * ry) / static_cast<double>(c.scale);
                const double v = 15.0 + (std::cos(a) * ry + std::sin(a) * rx) / static_cast<double>(c.scale);
                if (u < 0.5 || v < 0.5 || u > 28.5 || v > 28.5)
                    continue;
                const uint32_t p = PixelAt(own, x, y);
                ASSERT_EQ(CPixel::A(p), 255u) << x << "," << y;
                EXPECT_NEAR(CPixel::R(p), 8.0 * u, 2.0) << c.rotation << " " << x << "," << y;
                EXPECT_NEAR(CPixel::G(p), 8.0 * v, 2.0) << c.rotation << " " << x << "," << y;
                EXPECT_EQ(CPixel::B(p), 128u);
                ++checked;
            }
        }
        EXPECT_GT(checked, 400);
    }
}

TEST(XFormDrawing, AFrameOfTheSameSizeKeepsNoStalePixels)
{
    // 36 degrees either way gives boxes of one size but outlines that differ at the corners.
    RecordingParent parent(300, 300);
    CXFormWidget* turned = NewXForm(parent, 40, 10);
    CXFormWidget* fresh = NewXForm(parent, 40, 10);
    for (CXFormWidget* w : { turned, fresh }) {
        FillContent(*w, [](int32_t, int32_t) { return 0xFF3060C0u; });
        ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 1, 0), kResultOK);
    }
    ASSERT_EQ(turned->SetRotation(0.1f, 0, 1, 0), kResultOK);
    const vCRect before = turned->GetFrame();
    ASSERT_EQ(turned->SetRotation(0.9f, 0, 1, 0), kResultOK);
    ASSERT_EQ(fresh->SetRotation(0.9f, 0, 1, 0), kResultOK);
    ASSERT_EQ(turned->GetFrame().Width(), before.Width());
    ASSERT_EQ(turned->GetFrame(), fresh->GetFrame());
    EXPECT_EQ(xform_golden::ImagePixels(turned->GetImage()), xform_golden::ImagePixels(fresh->GetImage()));
}

TEST(XFormDrawing, ContentIsDrawnOnUpdateWithItsOwnAlpha)
{
    RecordingParent parent(200, 200);
    CXFormWidget* w = NewXForm(parent, 20, 20);
    ASSERT_EQ(w->SetCentre({ 50.0f, 50.0f }, 1, 0), kResultOK);
    auto* half = PXNew<CCoWidget>();
    half->SetColour(0x80FF0000u, 0);
    ASSERT_EQ(half->SetPosition(5, 5, 0), kResultOK);
    ASSERT_EQ(half->SetSize(10, 10, 0), kResultOK);
    ASSERT_EQ(half->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(w->AddChild(half, 0), kResultOK);
    EXPECT_GT(w->GetContentDirtyRegion().GetCount(), 0);

    parent.rects.clear();
    const int32_t updates = parent.updates;
    ASSERT_EQ(w->Update(), kResultOK);
    EXPECT_EQ(w->GetContentDirtyRegion().GetCount(), 0);
    EXPECT_EQ(parent.updates, updates + 1);
    EXPECT_FALSE(parent.rects.empty());
    // Drawn into the transparent content image, the half-transparent child keeps its alpha; the pixel
    // writers are back to the defaults afterwards.
    EXPECT_EQ(PixelAt(w->GetContentImage(), 7, 7), 0x80FF0000u);
    EXPECT_EQ(PixelAt(w->GetContentImage(), 1, 1), 0u);
    EXPECT_EQ(PixelWriteHook, &WritePixelKeepAlpha);
    EXPECT_EQ(PixelWriteAlphaHook, &WritePixelAlphaKeepAlpha);
    // At scale 1 the transformed image holds the same pixels.
    const vCPoint at = FindExactCopy(*w);
    EXPECT_NE(at.x, -1);

    // Without a parent an update only refreshes the content.
    CXFormWidget lone;
    ASSERT_EQ(lone.SetContentSize(4, 4, 0), kResultOK);
    EXPECT_EQ(lone.Update(), kResultOK);
    EXPECT_EQ(lone.GetContentDirtyRegion().GetCount(), 0);
}

TEST(XFormDrawing, NothingIsDrawnWithoutImages)
{
    CXFormWidget w;
    EXPECT_EQ(w.RenderTransformed({ 0, 0, 10, 10 }, 1), kResultOK);
    ASSERT_EQ(w.SetContentSize(0, 0, 0), kResultOK);
    EXPECT_EQ(w.RenderTransformed({ 0, 0, 10, 10 }, 1), kResultOK);
}

TEST(XFormDrawing, GoldenImages)
{
    struct Case {
        const char* name;
        float rotation, scale;
    };
    const Case cases[] = {
        { "turned-eighth-scale-1.6", 0.125f, 1.6f },
        { "turned-0.3-scale-1", 0.3f, 1.0f },
        { "scale-2", 0.0f, 2.0f },
    };
    for (const Case& c : cases) {
        RecordingParent parent(200, 200);
        CXFormWidget* w = NewXForm(parent, 24, 24);
        // Rings of colour with a transparent corner, so edges and alpha both show.
        FillContent(*w, [](int32_t x, int32_t y) -> uint32_t {
            if (x < 6 && y < 6)
                return 0;
            const int32_t d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
            return CPixel::Pack(d < 100 ? 255u : 160u, static_cast<uint32_t>((d * 5) & 255),
                static_cast<uint32_t>(x * 10), static_cast<uint32_t>(y * 10));
        });
        ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 0, 0), kResultOK);
        ASSERT_EQ(w->SetScale(c.scale, 0, 0, 0), kResultOK);
        ASSERT_EQ(w->SetRotation(c.rotation, 0, 1, 0), kResultOK);
        RedrawAll(*w);
        // Tolerance 1: the transform's cosine and sine come from the C library.
        xform_golden::ExpectMatchesGolden(w->GetImage(), c.name, 1);
    }
}

TEST(XFormDrawing, LevelsFollowTheEffectiveScale)
{
    CXFormWidget w;
    ASSERT_EQ(w.SetContentSize(64, 48, 0), kResultOK);
    FillContent(w, VisiblePixel);
    CImageBase* content = w.GetContentImage();
    CImageBase* first = nullptr;
    CImageBase* second = nullptr;

    ASSERT_EQ(w.ChooseLevels(1.0f, first, second), kResultOK);
    EXPECT_EQ(first, content);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(w.ChooseLevels(2.5f, first, second), kResultOK);
    EXPECT_EQ(first, content);
    EXPECT_EQ(second, nullptr);

    // Below 1 the pyramid is built on demand.
    ASSERT_EQ(w.ChooseLevels(0.75f, first, second), kResultOK);
    const CGaussianPyramid& pyramid = w.GetPyramid();
    ASSERT_GE(pyramid.LevelCount(), 4);
    EXPECT_EQ(first, content);
    EXPECT_EQ(second, pyramid.GetLevel(0));

    struct Case {
        float effective;
        int32_t first, second;
    };
    const Case cases[] = {
        { 0.5f, 0, 1 },
        { 0.3f, 0, 1 },
        { 0.25f, 1, 2 },
        { 0.125f, 2, 3 },
        { 0.0001f, pyramid.LevelCount() - 1, pyramid.LevelCount() - 1 },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(w.ChooseLevels(c.effective, first, second), kResultOK);
        EXPECT_EQ(first, pyramid.GetLevel(c.first)) << c.effective;
        EXPECT_EQ(second, pyramid.GetLevel(c.second)) << c.effective;
    }

    // A pyramid of one level: the second level is the first.
    CXFormWidget tiny;
    ASSERT_EQ(tiny.SetContentSize(2, 2, 0), kResultOK);
    ASSERT_EQ(tiny.ChooseLevels(0.3f, first, second), kResultOK);
    ASSERT_EQ(tiny.GetPyramid().LevelCount(), 1);
    EXPECT_EQ(first, tiny.GetPyramid().GetLevel(0));
    EXPECT_EQ(second, first);

    // A content without pixels has no levels: 25.
    CXFormWidget empty;
    ASSERT_EQ(empty.SetContentSize(1, 1, 0), kResultOK);
    EXPECT_EQ(empty.ChooseLevels(0.3f, first, second), kResultNoPixels);
}

TEST(XFormDrawing, LevelMixWeightIsTheFractionalOctave)
{
    struct Case {
        float sx, sy;
        uint32_t weight;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 0 }, // exactly on a level
        { 2.0f, 2.0f, 0 }, { 1.0f / 0.75f, 1.0f / 0.75f, 106 }, // w = round(0.415 x 255) = 106
        { 1.5f, 1.2f, 150 }, // the larger step counts: w = 149, w' = 150
        { 1.9999f, 1.0f, 256 }, // w = 255 maps to 256
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXFormWidget::LevelMixWeight(c.sx, c.sy), c.weight) << c.sx;
}

TEST(XFormDrawing, SmallScalesDoNotAlias)
{
    // A one-pixel checkerboard drawn at half size and below (two pyramid levels mixed) comes out as its
    // mean grey, not as a pattern. Between 0.5 and 1 the content image itself is part of the mix.
    for (float scale : { 0.5f, 0.3f, 0.2f }) {
        RecordingParent parent(200, 200);
        CXFormWidget* w = NewXForm(parent, 64, 64);
        FillContent(*w, [](int32_t x, int32_t y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
        ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 0, 0), kResultOK);
        ASSERT_EQ(w->SetRotation(0.07f, 0, 0, 0), kResultOK);
        ASSERT_EQ(w->SetScale(scale, 0, 1, 0), kResultOK);
        RedrawAll(*w);
        const double a = -0.07 * 2.0 * std::numbers::pi;
        const double px = 100.0 - w->GetFrame().left, py = 100.0 - w->GetFrame().top;
        int32_t checked = 0;
        for (int32_t y = 0; y < w->GetImage()->Height(); ++y) {
            for (int32_t x = 0; x < w->GetImage()->Width(); ++x) {
                const double u = 32.0 + (std::cos(a) * (x - px) - std::sin(a) * (y - py)) / static_cast<double>(scale);
                const double v = 32.0 + (std::cos(a) * (y - py) + std::sin(a) * (x - px)) / static_cast<double>(scale);
                if (u < 6 || v < 6 || u > 58 || v > 58)
                    continue;
                const uint32_t p = PixelAt(w->GetImage(), x, y);
                EXPECT_NEAR(CPixel::G(p), 128.0, 24.0) << scale << " at " << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 30) << scale;
    }
}

TEST(XFormDrawing, ContentChangesUpdateThePyramidWhereTheyHappen)
{
    RecordingParent parent(300, 300);
    CXFormWidget* w = NewXForm(parent, 60, 40);
    ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 0, 0), kResultOK);
    ASSERT_EQ(w->SetScale(0.4f, 0, 1, 0), kResultOK);
    ASSERT_EQ(w->Update(), kResultOK);
    auto* spot = PXNew<CCoWidget>();
    spot->SetColour(0xFF20A040u, 0);
    ASSERT_EQ(spot->SetPosition(31, 9, 0), kResultOK);
    ASSERT_EQ(spot->SetSize(7, 5, 0), kResultOK);
    ASSERT_EQ(spot->SetVisible(1, 0), kResultOK);
    ASSERT_EQ(w->AddChild(spot, 0), kResultOK);
    ASSERT_EQ(w->Update(), kResultOK);

    CGaussianPyramid fresh;
    ASSERT_EQ(fresh.Build(w->GetContentImage()), kResultOK);
    ASSERT_EQ(fresh.LevelCount(), w->GetPyramid().LevelCount());
    for (int32_t level = 0; level < fresh.LevelCount(); ++level) {
        EXPECT_EQ(xform_golden::ImagePixels(static_cast<CImage*>(w->GetPyramid().GetLevel(level))),
            xform_golden::ImagePixels(static_cast<CImage*>(fresh.GetLevel(level))))
            << level;
    }
}

TEST(XFormDrawing, GoldenImagesBelowScaleOne)
{
    struct Case {
        const char* name;
        float rotation, scale;
    };
    const Case cases[] = {
        { "scale-0.6-turned", 0.05f, 0.6f },
        { "scale-0.5", 0.0f, 0.5f },
        { "scale-0.3-turned", 0.2f, 0.3f },
    };
    for (const Case& c : cases) {
        RecordingParent parent(200, 200);
        CXFormWidget* w = NewXForm(parent, 64, 64);
        FillContent(*w, [](int32_t x, int32_t y) -> uint32_t {
            if (x > 48 && y > 48)
                return 0;
            const uint32_t stripe = ((x / 3 + y / 5) & 1) ? 255u : 40u;
            return CPixel::Pack(
                y < 32 ? 255u : 180u, stripe, static_cast<uint32_t>(x * 4), static_cast<uint32_t>(y * 4));
        });
        ASSERT_EQ(w->SetCentre({ 100.0f, 100.0f }, 0, 0), kResultOK);
        ASSERT_EQ(w->SetScale(c.scale, 0, 0, 0), kResultOK);
        ASSERT_EQ(w->SetRotation(c.rotation, 0, 1, 0), kResultOK);
        RedrawAll(*w);
        xform_golden::ExpectMatchesGolden(w->GetImage(), c.name, 1);
    }
}

TEST(XFormSampling, BranchFreeStepsMatchThePixelRules)
{
    // Every (from, toward, weight) against the shared 8-bit step.
    for (uint32_t d = 0; d < 256; ++d) {
        for (uint32_t s = 0; s < 256; ++s) {
            for (uint32_t w = 0; w < 256; ++w) {
                const uint32_t expected = CPixel::LerpChannel(d, s, w);
                if (XFormSampling::StepToward(d, s, w) != expected)
                    FAIL() << d << " " << s << " " << w;
                // The packed form, the channel in the middle field beside two others.
                const uint64_t fd = (d << 21) | 255u | (uint64_t { 0 } << 42);
                const uint64_t fs = (s << 21) | 0u | (uint64_t { 255 } << 42);
                if (((XFormSampling::StepTowardFields(fd, fs, w) >> 21) & 0x1FFFFFu) != expected)
                    FAIL() << "fields " << d << " " << s << " " << w;
            }
        }
    }
    // Bilinear samples of random neighbourhoods, equal alphas or not, against CPixel::Bilinear.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t i = 0; i < 200000; ++i) {
        const uint32_t alpha = (i & 1) ? (next() & 0xFF000000u) : 0xFF000000u;
        uint32_t p[4];
        for (uint32_t& q : p)
            q = (i % 5 == 0) ? next() : (alpha | (next() & 0x00FFFFFFu));
        const uint32_t fx = next() >> 24, fy = next() >> 24;
        ASSERT_EQ(
            XFormSampling::Bilinear(p[0], p[1], p[2], p[3], fx, fy), CPixel::Bilinear(p[0], p[1], p[2], p[3], fx, fy))
            << i;
    }
}

// Runs of samples through the row forms give Level::Sample's bits at every pixel: level walks (the
// one-pass rows with the kept column table) and turned ones (the gathering form, and the plain loop),
// starting outside the level, crossing it, ending outside or never meeting it, over regions of opaque,
// one common partial alpha, random alpha and transparent pixels. One sampler serves every walk in turn,
// so a column table or source row kept for one walk (or for the same walk through a narrower image) must
// not serve the next.
TEST(XFormSampling, RunsOfSamplesMatchSamplingPixelByPixel)
{
    struct Image {
        std::vector<uint32_t> pixels;
        XFormSampling::Level level;
    };
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto makeImage = [&](int32_t width, int32_t height, int32_t rowPixels) {
        Image image;
        image.pixels.assign(static_cast<size_t>(rowPixels) * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const int32_t region = (x / 7 + y / 6) % 4;
                const uint32_t alpha = region == 0 ? 255u : region == 1 ? 120u : region == 2 ? next() >> 24 : 0u;
                image.pixels[static_cast<size_t>(y * rowPixels + x)] = (alpha << 24) | (next() >> 8);
            }
        }
        image.level.pixels = image.pixels.data();
        image.level.rowPixels = rowPixels;
        image.level.width = width;
        image.level.height = height;
        return image;
    };
    Image images[2] = { makeImage(40, 27, 44), makeImage(33, 27, 33) };
    XFormSampling::RowSampler sampler;
    constexpr int64_t kOne = 65536;
    int mismatches = 0;
    for (int32_t walk = 0; walk < 1500; ++walk) {
        // Starts from three pixels before the level to three past it; two walks in three level, some
        // backwards, some on whole-pixel steps.
        const int64_t u = static_cast<int64_t>(next() % (46u * kOne)) - 3 * kOne;
        const int64_t v = static_cast<int64_t>(next() % (33u * kOne)) - 3 * kOne;
        int64_t dU = static_cast<int64_t>(next() % (3u * kOne)) - (walk % 5 == 0 ? 2 * kOne : 0);
        const int64_t dV = walk % 3 != 2 ? 0 : static_cast<int64_t>(next() % (2u * kOne)) - kOne;
        if (walk % 7 == 0)
            dU = kOne;
        const int32_t n = static_cast<int32_t>(next() % 90u);
        // The same walk through both images (whose widths differ), in either order, and in both forms,
        // one after another.
        for (int32_t k = 0; k < 2; ++k) {
            XFormSampling::Level& level = images[(k + walk) % 2].level;
            level.dU = dU;
            level.dV = dV;
            // Then, as down a frame, the walk again from rows below or above (steps of -2/3 to 4/3 of a
            // pixel), where kept source rows serve again.
            const int64_t down = static_cast<int64_t>(walk % 7) * kOne / 3 - 2 * kOne / 3;
            for (int32_t row = 0; row < (dV == 0 ? 5 : 1); ++row) {
                const int64_t rowV = v + row * down;
                for (const bool wide : { true, false }) {
                    std::vector<uint32_t> got(static_cast<size_t>(n) + 1, 0xA5A5A5A5u);
                    sampler.Sample(level, got.data(), n, u, rowV, wide);
                    for (int32_t i = 0; i < n; ++i) {
                        const uint32_t expected = level.Sample(u + i * dU, rowV + i * dV);
                        if (got[static_cast<size_t>(i)] != expected && mismatches++ < 5)
                            ADD_FAILURE()
                                << "walk " << walk << " row " << row << (wide ? " wide" : " plain") << " pixel " << i
                                << std::hex << " gave " << got[static_cast<size_t>(i)] << " expected " << expected;
                    }
                    EXPECT_EQ(got[static_cast<size_t>(n)], 0xA5A5A5A5u) << "wrote past the run of walk " << walk;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}
