// A lit sticker: at its own size each pixel is checked against the lighting formula (the normal from
// the height map with the dome term, shaded by the compositor's lights and blended at the placement's
// opacity), then a turned, enlarged, shadowed render is kept as a golden image, and the renders of a table
// of placements are pinned by hash on one worker and on eight.

#include "StickerTestSupport.h"

#include <canvas/CPX3Renderer.h>
#include <foundation/CPixel.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <stickers/StickerRender.h>
#include <stickers/StickerRenderScratch.h>

#include <tests/support/GoldenPNG.h>
#include <tests/support/WorkerPoolScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using stickertest::MakeImage;
using stickertest::MakeImage8;
using stickertest::Pixels;
using stickertest::Placement;

constexpr int32_t kW = 16;
constexpr int32_t kH = 12;

uint32_t ColourAt(int32_t x, int32_t y)
{
    // Opaque warm ramps with a translucent lower-right corner.
    const uint32_t alpha = (x > 11 && y > 8) ? 150u : 255u;
    return alpha << 24 | static_cast<uint32_t>(200 - x * 6) << 16 | static_cast<uint32_t>(40 + y * 12) << 8
        | static_cast<uint32_t>(30 + x * 9);
}

int32_t HeightAt(int32_t x, int32_t y)
{
    // A dome with a ridge, so both slopes and flat parts occur.
    const int32_t dx = x - 7, dy = y - 5;
    return std::clamp(220 - 5 * (dx * dx + dy * dy) + (x == 10 ? 40 : 0), 0, 255);
}

int32_t MapAt(int32_t x, int32_t y)
{
    return (x * 13 + y * 7) & 255;
}

// One sticker of kW x kH: colour, height map and reflection map.
std::unique_ptr<CStickerSheet> LitSheet()
{
    auto sheet = std::make_unique<CStickerSheet>();
    EXPECT_EQ(sheet->SetStickerImage(0, 0, MakeImage(kW, kH, ColourAt)), kResultOK);
    EXPECT_EQ(sheet->SetStickerImage(0, 1, MakeImage8(kW, kH, HeightAt)), kResultOK);
    EXPECT_EQ(sheet->SetStickerImage(0, 3, MakeImage8(kW, kH, MapAt)), kResultOK);
    sheet->GetSticker(0)->SetSheetPosition({ 0.5f, 0.5f });
    sheet->SetGrid(1, 1);
    sheet->SetSize(kW, kH);
    const uint8_t id[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 };
    sheet->SetIdentifier(id);
    sheet->UpdateLargestSticker();
    return sheet;
}

// The compositor's two lights with a small light map of our own.
struct LitCompositor {
    LitCompositor()
        : lightMap(16, 16)
    {
        CImNav8 nav(&lightMap);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                nav.PixelRow(y)[x] = static_cast<uint8_t>(x * 14 + y * 3);
        EXPECT_EQ(renderer.Init(), kResultOK);
        renderer.SetLightMap(&lightMap);
    }
    CImage8 lightMap;
    CPX3Renderer renderer;
};

StickerRenderTarget LitTarget(const CPX3Renderer& renderer)
{
    StickerRenderTarget target = stickertest::WideTarget();
    target.compositor = &renderer;
    return target;
}

std::string GoldenPath(const char* name)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/stickers/" + name + ".png";
}

TEST(StickerLit, EachPixelAtItsOwnSizeFollowsTheLightingFormula)
{
    auto sheet = LitSheet();
    LitCompositor lit;
    SStickerInstance instance;
    instance.placement = Placement(*sheet, 0, 100.0f, 100.0f);
    instance.placement.fSize = static_cast<float>(kW); // drawn at the sticker's own size
    instance.placement.fOpacity = 0.75f;
    instance.placement.nShadowColour = 0;
    ASSERT_EQ(RenderStickerInstance(&instance, 0, LitTarget(lit.renderer)), kResultOK);
    // Centred on a whole pixel, the sticker's pixels land one pixel in from the rendered image's corner,
    // unresampled (the bounds reach one pixel further each side, and half a pixel more right and down).
    const vCRect b = instance.rBounds;
    ASSERT_EQ(b, (vCRect { 100 - kW / 2 - 1, 100 - kH / 2 - 1, 100 + kW / 2 + 1, 100 + kH / 2 + 1 }));
    const int32_t rw = b.right - b.left, rh = b.bottom - b.top;
    const std::vector<uint32_t> pixels = Pixels(instance.pRendered);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(rw * rh));

    // k = rnd(lighting x 1794) with lighting = size x scale / 200; the dome term (240000 / 87)(X - W/2) / (W/2)
    // over the rendered image's size joins the slopes because the compositor has a light map. Checked
    // where every neighbour of the height map is one of the sticker's own pixels.
    const int32_t k = StickerRound(static_cast<float>(kW) / 200.0f * 1794.0f);
    const CImNav8 mapNav(&lit.lightMap);
    int32_t checked = 0;
    for (int32_t y = 2; y < rh - 2; ++y) {
        for (int32_t x = 2; x < rw - 2; ++x) {
            const int32_t sx = x - 1, sy = y - 1;
            float dx = static_cast<float>(k * (HeightAt(sx - 1, sy) - HeightAt(sx + 1, sy)));
            float dy = static_cast<float>(k * (HeightAt(sx, sy - 1) - HeightAt(sx, sy + 1)));
            constexpr float kDome = 240000.0f / 87.0f;
            const float halfW = static_cast<float>(rw) / 2, halfH = static_cast<float>(rh) / 2;
            dx += kDome * (static_cast<float>(x) - halfW) / halfW;
            dy += kDome * (static_cast<float>(y) - halfH) / halfH;
            const float length = std::sqrt(dx * dx + dy * dy + 112680.0f * 112680.0f);
            const float normal[3] = { dx / length, dy / length, -112680.0f / length };
            // Shine from the reflection map (map 3 stands in for the missing map 2), its weight map 3 + 1.
            const uint32_t shaded = ShadeStickerPixel(
                &lit.renderer, normal, ColourAt(sx, sy), &mapNav, MapAt(sx, sy), MapAt(sx, sy) + 1, 0);
            uint32_t expected = 0;
            CPixel::BlendOver(
                expected, static_cast<uint32_t>(StickerRound(0.75f * static_cast<float>(shaded >> 24))), shaded);
            const uint32_t mine = pixels[static_cast<size_t>(y * rw + x)];
            for (int32_t shift = 0; shift < 32; shift += 8) {
                const int32_t a = static_cast<int32_t>((mine >> shift) & 255u);
                const int32_t e = static_cast<int32_t>((expected >> shift) & 255u);
                ASSERT_LE(std::abs(a - e), 1)
                    << "pixel " << x << "," << y << ": " << std::hex << mine << " against " << expected;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, (kW - 2) * (kH - 2));
    // The lights do something: a lit pixel is not the plain colour blended at the opacity.
    uint32_t plain = 0;
    CPixel::BlendOver(plain, static_cast<uint32_t>(StickerRound(0.75f * 255.0f)), ColourAt(7, 5));
    EXPECT_NE(pixels[static_cast<size_t>(6 * rw + 8)], plain);
}

TEST(StickerLit, ATurnedEnlargedShadowedRenderMatchesItsGoldenImage)
{
    auto sheet = LitSheet();
    LitCompositor lit;
    std::vector<uint32_t> first;
    // The same pixels inline and on the pool.
    for (int32_t workers : { 1, 8 }) {
        WorkerPoolScope pool(8, workers);
        SStickerInstance instance;
        instance.placement = Placement(*sheet, 0, 40.0f, 30.0f);
        instance.placement.fSize = static_cast<float>(kW);
        instance.placement.fScale = 1.7f;
        instance.placement.fRotation = 0.1f;
        instance.placement.fOpacity = 0.9f;
        instance.placement.nShadowColour = 0xC0203040u;
        instance.placement.fShadowSoftness = 2.0f;
        instance.placement.nShadowOffsetX = 4;
        instance.placement.nShadowOffsetY = 3;
        ASSERT_EQ(RenderStickerInstance(&instance, 0, LitTarget(lit.renderer)), kResultOK);
        const vCRect b = instance.rBounds;
        const std::vector<uint32_t> pixels = Pixels(instance.pRendered);
        if (workers == 1) {
            first = pixels;
            EXPECT_TRUE(goldenpng::MatchesFile(
                pixels, b.right - b.left, b.bottom - b.top, GoldenPath("lit-shadowed"), "lit-shadowed", "rendered"));
        } else {
            EXPECT_EQ(pixels, first);
        }
    }
}

// FNV-1a over the rendered bounds and every rendered pixel.
uint64_t RenderHash(const SStickerInstance& instance)
{
    uint64_t hash = 1469598103934665603ull;
    auto add = [&hash](uint32_t word) {
        for (int32_t b = 0; b < 4; ++b) {
            hash ^= (word >> (8 * b)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    const vCRect b = instance.rBounds;
    for (int32_t v : { b.left, b.top, b.right, b.bottom })
        add(static_cast<uint32_t>(v));
    for (uint32_t p : Pixels(instance.pRendered))
        add(p);
    return hash;
}

TEST(StickerLit, ATableOfPlacementsKeepsEveryRenderedPixel)
{
    struct Case {
        const char* name;
        float scale, turn, opacity, hue;
        int32_t flipX, flipY;
        uint32_t shadow;
        uint64_t hash;
    };
    // The hashes are the renderer's before its rows were reworked for speed.
    const Case cases[] = {
        { "enlarged and turned", 6.3f, 0.07f, 1.0f, 0.0f, 0, 0, 0u, 0x51cc64b7a92804abull },
        { "enlarged, flipped, shadowed", 4.1f, -0.31f, 0.8f, 0.0f, 1, 0, 0xA0102030u, 0x9aa907a1ec30e4c7ull },
        { "upside down, hue shifted", 2.5f, 0.5f, 1.0f, 0.2f, 0, 1, 0u, 0x3da01789d50c9c1cull },
        { "shrunk onto a reduced level", 0.4f, 0.13f, 1.0f, 0.0f, 0, 0, 0xC0000000u, 0x038824f92e22b5e8ull },
        { "a quarter turn, faint", 3.0f, 0.25f, 0.35f, 0.0f, 1, 1, 0u, 0x48b3b4ff00508c94ull },
    };
    auto sheet = LitSheet();
    ASSERT_EQ(sheet->GetSticker(0)->Prepare(), kResultOK);
    LitCompositor lit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t workers : { 1, 8 }) {
            WorkerPoolScope pool(8, workers);
            SStickerInstance instance;
            instance.placement = Placement(*sheet, 0, 120.5f, 90.25f);
            instance.placement.fSize = static_cast<float>(kW);
            instance.placement.fScale = c.scale;
            instance.placement.fRotation = c.turn;
            instance.placement.fOpacity = c.opacity;
            instance.placement.fHue = c.hue;
            instance.placement.nHorizontalFlip = c.flipX;
            instance.placement.nVerticalFlip = c.flipY;
            instance.placement.nShadowColour = c.shadow;
            instance.placement.fShadowSoftness = 3.0f;
            instance.placement.nShadowOffsetX = 5;
            instance.placement.nShadowOffsetY = -2;
            ASSERT_EQ(RenderStickerInstance(&instance, 0, LitTarget(lit.renderer)), kResultOK);
            EXPECT_EQ(RenderHash(instance), c.hash) << workers << " workers";
        }
    }
}

// A set with all four images (colour, height, shine and map) is the one a glow was made for: the shader
// leaves the glow image clear, so a render adds no glow. The hashes are the renders' from before the
// clear glow was dropped, when it was still made, smoothed and added.
TEST(StickerLit, ACompleteSetRendersAsWithItsClearGlow)
{
    auto sheet = LitSheet();
    ASSERT_EQ(sheet->SetStickerImage(0, 2, MakeImage8(kW, kH, [](int32_t x, int32_t y) { return (x * y * 5) & 255; })),
        kResultOK);
    sheet->UpdateLargestSticker();
    ASSERT_EQ(sheet->GetSticker(0)->Prepare(), kResultOK);
    LitCompositor lit;
    struct Case {
        float scale, turn;
        uint32_t shadow;
        uint64_t hash;
    };
    const Case cases[] = {
        { 3.7f, 0.11f, 0u, 0xffd9de470c16ced9ull },
        { 0.6f, -0.4f, 0xB0203040u, 0x693e717b1648988full },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        for (int32_t workers : { 1, 8 }) {
            WorkerPoolScope pool(8, workers);
            SStickerInstance instance;
            instance.placement = Placement(*sheet, 0, 60.5f, 40.25f);
            instance.placement.fSize = static_cast<float>(kW);
            instance.placement.fScale = c.scale;
            instance.placement.fRotation = c.turn;
            instance.placement.nShadowColour = c.shadow;
            instance.placement.fShadowSoftness = 2.0f;
            ASSERT_EQ(RenderStickerInstance(&instance, 0, LitTarget(lit.renderer)), kResultOK);
            EXPECT_EQ(RenderHash(instance), c.hash) << workers << " workers";
        }
    }
}

// A sticker of a colour image and a height map alone: only its pixels with alpha can show (a clear ring
// here, and a clear notch inside it). A table of placements (enlarged past 40 rows so the pool resamples
// the images side by side, shrunk onto a reduced level, turned, flipped, hue shifted, faint, with hard,
// soft and no shadows, one kept scratch for all, which each render finds holding the one before) is pinned
// by hashes taken from the renderer before its lit rows and height map were cut to the pixels that
// show, on one worker and on eight.
TEST(StickerLit, AColourAndHeightStickerKeepsEveryRenderedPixel)
{
    auto sheet = std::make_unique<CStickerSheet>();
    ASSERT_EQ(sheet->SetStickerImage(0, 0,
                  MakeImage(kW, kH,
                      [](int32_t x, int32_t y) {
                          const int32_t dx = 2 * x - 15, dy = 2 * y - 11;
                          const bool clear = dx * dx + dy * dy > 150 || (x == 9 && y > 3 && y < 8);
                          return clear ? 0x00FFFFFFu & ColourAt(x, y) : ColourAt(x, y);
                      })),
        kResultOK);
    ASSERT_EQ(sheet->SetStickerImage(0, 1, MakeImage8(kW, kH, HeightAt)), kResultOK);
    sheet->GetSticker(0)->SetSheetPosition({ 0.5f, 0.5f });
    sheet->SetGrid(1, 1);
    sheet->SetSize(kW, kH);
    sheet->UpdateLargestSticker();
    ASSERT_EQ(sheet->GetSticker(0)->Prepare(), kResultOK);
    LitCompositor lit;
    struct Case {
        float scale, turn, opacity, hue, softness;
        int32_t flipX, flipY;
        uint32_t shadow;
        uint64_t hash;
    };
    const Case cases[] = {
        { 6.3f, 0.07f, 1.0f, 0.0f, 3.0f, 0, 0, 0xA0102030u, 0x4947cdab85ea0b89ull },
        { 4.1f, -0.31f, 0.8f, 0.0f, 0.5f, 1, 0, 0xFF000000u, 0x6fd9d426bc85d541ull },
        { 0.4f, 0.13f, 1.0f, 0.0f, 2.0f, 0, 0, 0xC0000000u, 0xfd519f84de354939ull },
        { 3.0f, 0.25f, 0.35f, 0.3f, 0.0f, 1, 1, 0u, 0x859c3501e5bb2f05ull },
        { 9.5f, 0.5f, 1.0f, 0.0f, 12.0f, 0, 1, 0x80FF0000u, 0x5649b697469504b5ull },
    };
    for (int32_t workers : { 1, 8 }) {
        WorkerPoolScope pool(8, workers);
        StickerRenderScratch scratch;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << workers << " workers");
            SStickerInstance instance;
            instance.placement = Placement(*sheet, 0, 120.5f, 90.25f);
            instance.placement.fSize = static_cast<float>(kW);
            instance.placement.fScale = c.scale;
            instance.placement.fRotation = c.turn;
            instance.placement.fOpacity = c.opacity;
            instance.placement.fHue = c.hue;
            instance.placement.nHorizontalFlip = c.flipX;
            instance.placement.nVerticalFlip = c.flipY;
            instance.placement.nShadowColour = c.shadow;
            instance.placement.fShadowSoftness = c.softness;
            instance.placement.nShadowOffsetX = -3;
            instance.placement.nShadowOffsetY = 4;
            StickerRenderTarget target = LitTarget(lit.renderer);
            target.scratch = &scratch;
            ASSERT_EQ(RenderStickerInstance(&instance, 0, target), kResultOK);
            EXPECT_EQ(RenderHash(instance), c.hash);
        }
    }
}

// Renders that share one kept scratch give the pixels of renders with their own: a table of placements
// that grows and shrinks the drawn area (the scratch's images then larger than the render's area, holding
// an earlier render's pixels), with an underlay colour (the second set, composited first), shadows soft
// and hard and none, on one worker and on eight.
TEST(StickerLit, RendersThroughAKeptScratchGiveTheirOwnRendersPixels)
{
    auto sheet = LitSheet();
    ASSERT_EQ(
        sheet->SetStickerImage(0, 4,
            MakeImage(kW, kH, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(x * 15 + y); })),
        kResultOK);
    sheet->UpdateLargestSticker();
    ASSERT_EQ(sheet->GetSticker(0)->Prepare(), kResultOK);
    LitCompositor lit;
    struct Case {
        float scale, turn, softness;
        uint32_t shadow;
    };
    const Case cases[]
        = { { 9.0f, 0.11f, 6.0f, 0xA0102030u }, { 1.3f, 0.0f, 3.0f, 0xC0000000u }, { 5.2f, -0.2f, 0.0f, 0x80FF0000u },
              { 0.6f, 0.3f, 2.0f, 0xFF000000u }, { 7.7f, 0.45f, 1.0f, 0u }, { 2.2f, 0.05f, 12.0f, 0x90000000u } };
    for (int32_t workers : { 1, 8 }) {
        WorkerPoolScope pool(8, workers);
        StickerRenderScratch scratch;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << workers << " workers");
            SStickerInstance kept, own;
            for (SStickerInstance* instance : { &kept, &own }) {
                instance->placement = Placement(*sheet, 0, 60.5f, 44.25f);
                instance->placement.fSize = static_cast<float>(kW);
                instance->placement.fScale = c.scale;
                instance->placement.fRotation = c.turn;
                instance->placement.nShadowColour = c.shadow;
                instance->placement.fShadowSoftness = c.softness;
                instance->placement.nShadowOffsetX = 3;
                instance->placement.nShadowOffsetY = -4;
            }
            StickerRenderTarget target = LitTarget(lit.renderer);
            target.scratch = &scratch;
            ASSERT_EQ(RenderStickerInstance(&kept, 0, target), kResultOK);
            ASSERT_EQ(RenderStickerInstance(&own, 0, LitTarget(lit.renderer)), kResultOK);
            EXPECT_EQ(kept.rBounds, own.rBounds);
            EXPECT_EQ(Pixels(kept.pRendered), Pixels(own.pRendered));
        }
        EXPECT_GT(scratch.Bytes(), 0);
    }
}

} // namespace
