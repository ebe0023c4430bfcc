// The tracing image drawn over the view, plain and rotated, checked pixel by pixel against the overlay's
// formulas computed here in double precision through the view mapping, and kept from drifting by two
// small golden images.

#include "TracingTestSupport.h"

#include <canvas/CanvasViewGeometry.h>
#include <tests/support/GoldenPNG.h>

#include <cmath>
#include <cstdlib>

using namespace tracingtest;

namespace {

constexpr uint32_t kUnder = 0xFF204060u; // what the display drew before the overlay

// A 20 x 10 picture with a ramp in every channel, a clear patch at the top right and one half-clear
// column, so that the edges, the clear parts and the alpha-weighted mix all show.
CImage* DrawPicture()
{
    return MakePicture(20, 10, [](int32_t x, int32_t y) {
        uint32_t a = 255;
        if (x >= 14 && y < 3)
            a = 0;
        else if (x == 5)
            a = 128;
        return CPixel::Pack(
            a, static_cast<uint32_t>(12 * x), static_cast<uint32_t>(25 * y), static_cast<uint32_t>(255 - 10 * x));
    });
}

struct DrawSetup {
    const char* name;
    float zoom;
    float turns;
    int32_t flipH, flipV;
    int32_t mode;
    float scale;
    vCPoint offset;
    float opacity;
    int32_t visible;
    const char* golden; // null: checked against the formulas only
};

// The overlay's formulas in double precision for one display pixel; false when the pixel stays as the
// display drew it.
bool ReferencePixel(const CanvasViewState& view, double x, double y, const DrawSetup& s,
    const std::vector<uint32_t>& pic, int32_t w, int32_t h, double out[3])
{
    const vCRPoint p = MapViewToCanvas(view, { 0, 0 }, { static_cast<float>(x + 0.5), static_cast<float>(y + 0.5) });
    if (p.x < 0 || p.y < 0 || p.x >= view.width || p.y >= view.height)
        return false;
    // The placement (TracingPlacement's formulas, in real numbers), in canvas pixel space p - 0.5.
    const double bigW = view.width;
    const double bigH = view.height;
    double sx = w / bigW;
    double sy = h / bigH;
    double ox = 0;
    double oy = 0;
    if (s.mode == 1 || s.mode == 2) {
        sx = sy = s.mode == 1 ? std::max(w / bigW, h / bigH) : std::min(w / bigW, h / bigH);
        ox = (w - sx * bigW) / 2;
        oy = (h - sy * bigH) / 2;
    } else if (s.mode >= 3) {
        const double k = 1.0 / std::clamp(static_cast<double>(s.scale), 0.1, 10.0);
        sx = sy = k;
        ox = (w - bigW * k) / 2 - static_cast<double>(s.offset.x) * k;
        oy = (h - bigH * k) / 2 - static_cast<double>(s.offset.y) * k;
    }
    const double u = (static_cast<double>(p.x) - 0.5) * sx + ox;
    const double v = (static_cast<double>(p.y) - 0.5) * sy + oy;
    const double fu = std::floor(u);
    const double fv = std::floor(v);
    const double fx = u - fu;
    const double fy = v - fv;
    auto at = [&](double cx, double cy) -> uint32_t {
        auto ix = static_cast<int64_t>(cx);
        auto iy = static_cast<int64_t>(cy);
        if (s.mode == 4) {
            ix = ((ix % w) + w) % w;
            iy = ((iy % h) + h) % h;
        } else if (ix < 0 || iy < 0 || ix >= w || iy >= h) {
            return 0;
        }
        return pic[static_cast<size_t>(iy * w + ix)];
    };
    const uint32_t corners[4] = { at(fu, fv), at(fu + 1, fv), at(fu, fv + 1), at(fu + 1, fv + 1) };
    const double weights[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
    double alpha = 0;
    double colour[3] = { 0, 0, 0 };
    for (int i = 0; i < 4; ++i) {
        const double wa = weights[i] * CPixel::A(corners[i]);
        alpha += wa;
        colour[0] += wa * CPixel::R(corners[i]);
        colour[1] += wa * CPixel::G(corners[i]);
        colour[2] += wa * CPixel::B(corners[i]);
    }
    // The paper: white moved toward the picture by a little under half its alpha.
    const double a = std::floor(std::round(alpha) * 121.0 / 256.0);
    const double strength = std::floor(std::clamp(static_cast<double>(s.opacity), 0.0, 1.0) * 220.0 + 0.5);
    const uint32_t under[3] = { CPixel::R(kUnder), CPixel::G(kUnder), CPixel::B(kUnder) };
    for (int c = 0; c < 3; ++c) {
        const double picture = alpha > 0 ? colour[c] / alpha : 255.0;
        const double paper = 255.0 + (picture - 255.0) * a / 255.0;
        out[c] = under[c] + (paper - under[c]) * strength / 255.0;
    }
    return true;
}

class TracingDrawTest : public TracingFixture { };

TEST_F(TracingDrawTest, TheOverlayWhitensThePaintingAndShowsThePictureAsItsFormulasSay)
{
    const DrawSetup setups[] = {
        { "plain, inside fit", 0.5f, 0.0f, 0, 0, 1, 0.5f, { 0, 0 }, 1.0f, 1, "tracing-plain" },
        { "rotated, mirrored tiles", 0.5f, 0.125f, 1, 0, 4, 0.3f, { 4, 2 }, 0.6f, 1, "tracing-rotated" },
        { "plain, zoomed, flipped, fit", 1.5f, 0.0f, 0, 1, 0, 0.5f, { 0, 0 }, 0.4f, 1, nullptr },
        { "quarter turn, offset at scale 2", 1.0f, 0.25f, 0, 0, 3, 2.0f, { -6, 5 }, 0.8f, 1, nullptr },
        { "hidden", 1.0f, 0.0f, 0, 0, 0, 0.5f, { 0, 0 }, 1.0f, 0, nullptr },
        { "opacity 0", 1.0f, 0.0f, 0, 0, 0, 0.5f, { 0, 0 }, 0.0f, 1, nullptr },
    };
    CImage* picture = DrawPicture();
    std::vector<uint32_t> pic;
    {
        CImNav nav(picture);
        for (int32_t y = 0; y < picture->Height(); ++y)
            pic.insert(pic.end(), nav.PixelRow(y), nav.PixelRow(y) + picture->Width());
    }
    Install(picture);
    for (const DrawSetup& s : setups) {
        SCOPED_TRACE(s.name);
        m_canvas.SetZoom(s.zoom, 0);
        m_canvas.SetViewRotation(s.turns, 0);
        m_canvas.SetFlips(s.flipH, s.flipV);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, s.mode), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingScale, s.scale), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingOffset, s.offset), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingOpacity, s.opacity), kResultOK);
        ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, static_cast<PXMsgWord>(s.visible)), kResultOK);

        // The area the painting covers in the view, two pixels wider all round.
        CanvasViewState view;
        view.view = m_canvas.GetViewRect();
        view.zoom = m_canvas.GetZoom();
        view.rotation = m_canvas.GetViewRotation();
        view.width = kWidth;
        view.height = kHeight;
        view.flipH = s.flipH;
        view.flipV = s.flipV;
        float lo[2] = { 1e9f, 1e9f };
        float hi[2] = { -1e9f, -1e9f };
        for (const vCRPoint corner :
            { vCRPoint { 0, 0 }, vCRPoint { kWidth, 0 }, vCRPoint { 0, kHeight }, vCRPoint { kWidth, kHeight } }) {
            const vCRPoint q = MapCanvasToView(view, corner);
            lo[0] = std::min(lo[0], q.x);
            lo[1] = std::min(lo[1], q.y);
            hi[0] = std::max(hi[0], q.x);
            hi[1] = std::max(hi[1], q.y);
        }
        const vCRect area { static_cast<int32_t>(std::floor(lo[0])) - 2, static_cast<int32_t>(std::floor(lo[1])) - 2,
            static_cast<int32_t>(std::ceil(hi[0])) + 2, static_cast<int32_t>(std::ceil(hi[1])) + 2 };

        CImage display(kTreeWidth, kTreeHeight);
        {
            CImNav nav(&display);
            nav.Fill(&kUnder);
        }
        ASSERT_EQ(Tracing().DrawOverlay(&area, &display), 0);

        std::vector<uint32_t> mine;
        int32_t changed = 0;
        CImNav nav(&display);
        for (int32_t y = area.top; y < area.bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                const uint32_t got = nav.PixelRow(y)[x];
                mine.push_back(got);
                double want[3];
                const bool drawn = s.visible && ReferencePixel(view, x, y, s, pic, 20, 10, want);
                if (!drawn) {
                    EXPECT_EQ(got, kUnder) << x << "," << y;
                    continue;
                }
                changed += got != kUnder;
                EXPECT_EQ(CPixel::A(got), 255u);
                const uint32_t channels[3] = { CPixel::R(got), CPixel::G(got), CPixel::B(got) };
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(channels[c], want[c], 2.0) << x << "," << y << " channel " << c;
            }
        }
        EXPECT_EQ(changed > 0, s.visible && s.opacity > 0);
        if (s.golden) {
            const char* data = std::getenv("PX_TEST_DATA");
            const std::string path = std::string(data ? data : "tests/data") + "/../canvas/golden/" + s.golden + ".png";
            EXPECT_TRUE(goldenpng::MatchesFile(mine, area.Width(), area.Height(), path, s.golden, "drawn"));
        }
    }
}

// At full opacity a display pixel off the picture moves 220/255 of the way to the white paper.
TEST_F(TracingDrawTest, FullOpacityMovesTheDisplayTwoHundredTwentyParts)
{
    Install(DrawPicture());
    ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, 3), kResultOK);
    ASSERT_EQ(Set(ResourceIds::kMsgTracingOpacity, 1.0f), kResultOK);
    ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, 1), kResultOK);
    CImage display(kTreeWidth, kTreeHeight);
    {
        CImNav nav(&display);
        nav.Fill(&kUnder);
    }
    // The painting's top-left pixel lies off the picture (scale 0.5, centred).
    const vCRect one { kLeft, kTop, kLeft + 1, kTop + 1 };
    ASSERT_EQ(Tracing().DrawOverlay(&one, &display), 0);
    CImNav nav(&display);
    uint32_t expected = kUnder;
    CPixel::MixColour(expected, 220, 0xFFFFFFFFu);
    EXPECT_EQ(nav.PixelRow(kTop)[kLeft], expected);
    EXPECT_EQ(CPixel::R(expected), 0x20u + ((0xFFu - 0x20u) * 221u + 127u) / 256u);
}

} // namespace
