// The pod picker's drawing: the colour ring, the colour area, the markers, the metallic wedge and the
// curved labels. Every quarter ring is drawn into a square image whose bottom-right pixel is the centre;
// a pixel's dx, dy (growing left and up), distance d and angle parameter t = 2 atan2(dy, dx) / pi come
// from ColourPicker::Quarter. Channels are written as round(value x 255) half away from zero; every
// write keeps the pixel's alpha (the shape comes from the widget's picture).

#include <ui/panels/CPX3PodColourPicker.h>

#include <foundation/InterfaceText.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/panels/CDiamondPicker.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CTextRenderer.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CWidgetEffectTexture.h>

#include <algorithm>
#include <cmath>
#include <string>

using ColourPicker::ChannelByte;
using ColourPicker::RoundUp;
using ColourPicker::Unit;

namespace {

uint32_t Rgb(float r, float g, float b)
{
    return static_cast<uint32_t>(ChannelByte(r)) << 16 | static_cast<uint32_t>(ChannelByte(g)) << 8
        | static_cast<uint32_t>(ChannelByte(b));
}

struct HLS {
    float h { 0.0f };
    float l { 0.0f };
    float s { 0.0f };
};

} // namespace

// The ring, by the mode (t along the ring, H, L and S the current colour's):
//   0 SetPackedColourFromHLS (H, L, t)   1 SetPackedColourFromHLS (H, t, S)   2 HLSToRGB (t, 0.5, 1)
//   3 blue = t   4 green = t   5 red = t (the other channels 0)   6 nothing
// for the pixels with R_ring^2 <= d^2 <= width^2, R_ring = round(214 s).
int32_t CPX3PodColourPicker::DrawRing(int32_t redraw)
{
    if (!m_pRing || !m_pRing->GetImage())
        return kResultOK;
    const int32_t mode = DrawingMode();
    HLS current;
    (void)QueryBackbone(ColourPicker::kMsgColourHLS, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&current), 0); // unanswered, black
    const float h = Unit(current.h);
    const float l = Unit(current.l);
    const float s = Unit(current.s);
    CImage* image = m_pRing->GetImage();
    if (image->IsCompressed() && image->Decompress() != kResultOK)
        return kResultOutOfMemory;
    {
        CImNav nav(image);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        const int32_t w = nav.Width();
        const int32_t height = nav.Height();
        const double inner = RoundUp(214.0 * static_cast<double>(ScreenScale()));
        const double inner2 = inner * inner;
        const double outer2 = static_cast<double>(w) * w;
        if (!m_ringGeometry.Fit(w, height))
            return kResultOutOfMemory;
        for (int32_t y = 0; y < height && mode != kTintToneMode; ++y) {
            uint32_t* row = nav.PixelRow(y);
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                const double d2 = m_ringGeometry.D2(i);
                if (d2 < inner2 || d2 > outer2)
                    continue;
                const float t = m_ringGeometry.T(i);
                uint32_t& pixel = row[x];
                const uint32_t alpha = pixel & 0xFF000000u;
                switch (mode) {
                case 0:
                    SetPackedColourFromHLS(&pixel, h, l, t);
                    break;
                case 1:
                    SetPackedColourFromHLS(&pixel, h, t, s);
                    break;
                case 2: {
                    float r, g, b;
                    HLSToRGB(t, 0.5f, 1.0f, &r, &g, &b);
                    pixel = alpha | Rgb(r, g, b);
                    break;
                }
                case 3:
                    pixel = alpha | Rgb(0.0f, 0.0f, t);
                    break;
                case 4:
                    pixel = alpha | Rgb(0.0f, t, 0.0f);
                    break;
                default:
                    pixel = alpha | Rgb(t, 0.0f, 0.0f);
                    break;
                }
            }
        }
    }
    // From mode 2 on the ring no longer depends on the colour.
    if (mode >= 2)
        (void)image->Compress(); // an uncompressed ring draws the same
    (void)m_pRing->InvalidateFrame(redraw); // a failed redraw repaints at the next full draw
    return kResultOK;
}

namespace {

// An HLS channel's byte: round(value x 255) with the colour models' clamping (as SetPackedColourFromHLS).
uint32_t HLSByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint32_t>(scaled + 0.5f) & 0xFFu;
}

// One channel of an HLS colour at a fixed hue position, between the ends p and q of each pixel: the
// steps of the colour models' HLS channel (the position brought into [0, 1) once; then p + (q - p) x f
// x 6 with f the position below one sixth or two thirds minus it below two thirds, q below one half, p
// above), in the same order so that the bytes are those of SetPackedColourFromHLS.
class HueChannel {
public:
    explicit HueChannel(float position)
    {
        constexpr float kOneSixth = 1.0f / 6.0f;
        constexpr float kTwoThirds = 2.0f / 3.0f;
        if (position >= 1.0f)
            position -= 1.0f;
        else if (position < 0.0f)
            position += 1.0f;
        if (position < kOneSixth) {
            m_kind = Kind::Rising;
            m_f = position;
        } else if (position < 0.5f) {
            m_kind = Kind::Top;
        } else if (position < kTwoThirds) {
            m_kind = Kind::Falling;
            m_f = kTwoThirds - position;
        } else {
            m_kind = Kind::Bottom;
        }
    }
    // The channel's byte from the ends and their bytes.
    uint32_t Byte(float p, float q, uint32_t pByte, uint32_t qByte) const
    {
        switch (m_kind) {
        case Kind::Rising:
        case Kind::Falling:
            return HLSByte(p + (q - p) * m_f * 6.0f);
        case Kind::Top:
            return qByte;
        default:
            return pByte;
        }
    }

private:
    enum class Kind { Rising, Top, Falling, Bottom };
    Kind m_kind { Kind::Bottom };
    float m_f { 0.0f };
};

} // namespace

// --- The colour area's plan. ---

void PodAreaPlan::Clear()
{
    m_w = 0;
    m_h = 0;
    m_inner = -1.0;
    m_runCount = 0;
    m_pixelCount = 0;
    m_runs.reset();
    m_t.reset();
    m_u.reset();
    m_p.reset();
    m_q.reset();
    m_pByte.reset();
    m_qByte.reset();
}

bool PodAreaPlan::Fit(int32_t w, int32_t h, double inner)
{
    if (w == m_w && h == m_h && inner == m_inner && m_runs)
        return true;
    Clear();
    if (w <= 0 || h <= 0)
        return false;
    const double from2 = (inner - 2.0) * (inner - 2.0);
    const double outer2 = static_cast<double>(w) * w;
    auto drawn = [&](int32_t x, int32_t y) {
        const double d2 = ColourPicker::Quarter(x, y, w, h).d2;
        return d2 >= from2 && d2 <= outer2;
    };
    // First the runs and pixels are counted, then filled in the same order.
    int32_t runs = 0;
    size_t pixels = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!drawn(x, y))
                continue;
            if (x == 0 || !drawn(x - 1, y))
                ++runs;
            ++pixels;
        }
    }
    m_runs.reset(new (std::nothrow) Run[static_cast<size_t>(runs) + 1]);
    m_t.reset(new (std::nothrow) float[pixels + 1]);
    m_u.reset(new (std::nothrow) float[pixels + 1]);
    m_p.reset(new (std::nothrow) float[pixels + 1]);
    m_q.reset(new (std::nothrow) float[pixels + 1]);
    m_pByte.reset(new (std::nothrow) uint8_t[pixels + 1]);
    m_qByte.reset(new (std::nothrow) uint8_t[pixels + 1]);
    if (!m_runs || !m_t || !m_u || !m_p || !m_q || !m_pByte || !m_qByte) {
        Clear();
        return false;
    }
    const double span = w - inner;
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!drawn(x, y))
                continue;
            if (x == 0 || !drawn(x - 1, y))
                m_runs[static_cast<size_t>(m_runCount++)] = { y, x, x };
            ++m_runs[static_cast<size_t>(m_runCount - 1)].x1;
            const ColourPicker::QuarterPoint at = ColourPicker::Quarter(x, y, w, h);
            double ud = span > 0.0 ? (std::sqrt(at.d2) - inner) / span : 0.0;
            if (!(ud > 0.0))
                ud = 0.0;
            const auto t = static_cast<float>(at.t);
            const auto u = static_cast<float>(ud);
            // The ends of HLSToRGB at L = t, S = min(u, 1): q = L (1 + S) up to L 0.5, else L + S - L S;
            // p = 2 L - q. At S = 0 both are L, which is the grey that S = 0 gives.
            const float l = t;
            const float sat = Unit(u);
            const float q = l <= 0.5f ? l * (1.0f + sat) : (l + sat) - l * sat;
            m_t[i] = t;
            m_u[i] = u;
            m_p[i] = 2.0f * l - q;
            m_q[i] = q;
            m_pByte[i] = static_cast<uint8_t>(HLSByte(m_p[i]));
            m_qByte[i] = static_cast<uint8_t>(HLSByte(q));
            ++i;
        }
    }
    m_pixelCount = pixels;
    m_w = w;
    m_h = h;
    m_inner = inner;
    return true;
}

// The area, by the mode (t by angle, u = (d - r_area) / (width - r_area) by radius, 0 when not above 0):
//   0 SetPackedColourFromHLS (t, u, 1)   1 HLSToRGB (t, 0.5, u), grey 0x808080 at u = 0
//   2 SetPackedColourFromHLS (H, t, u)   3 red t, green u   4 red t, blue u   5 blue t, green u
// for the pixels with (r_area - 2)^2 <= d^2 <= width^2, r_area = round(96 s). Only those pixels are
// written and marked for redraw: the rows' runs of the plan, gathered into bands of rows.
int32_t CPX3PodColourPicker::DrawArea(int32_t redraw)
{
    if (m_customImage)
        return kResultOK;
    HLS current;
    (void)QueryBackbone(ColourPicker::kMsgColourHLS, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&current), 0); // unanswered, black
    if (m_mode == kTintToneMode)
        return m_pDiamond ? m_pDiamond->DrawToneDiamond(current.h, redraw) : kResultOK;
    if (!m_pArea || !m_pArea->GetImage())
        return kResultOK;
    CImage* image = m_pArea->GetImage();
    if (image->IsCompressed() && image->Decompress() != kResultOK)
        return kResultOutOfMemory;
    const float hue = Unit(current.h);
    {
        CImNav nav(image);
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        const double inner = RoundUp(96.0 * static_cast<double>(ScreenScale()));
        if (!m_areaPlan.Fit(nav.Width(), nav.Height(), inner))
            return kResultOutOfMemory;
        if (m_mode == 2)
            DrawLightnessArea(nav, hue);
        else
            DrawFixedArea(nav);
    }
    // Only mode 2's area follows the colour; the others are kept compressed.
    if (m_mode != 2)
        (void)image->Compress(); // an uncompressed area draws the same
    InvalidateAreaRuns();
    if (redraw)
        (void)m_pArea->Update(); // a failed redraw repaints at the next full draw
    return kResultOK;
}

// Mode 2: SetPackedColourFromHLS (H, t, u) with the pixels' ends p and q from the plan and the three
// channels' hue positions H + 1/3, H and H - 1/3 worked out once.
void CPX3PodColourPicker::DrawLightnessArea(CImNav& nav, float hue)
{
    constexpr float kOneThird = 1.0f / 3.0f;
    const HueChannel red(hue + kOneThird);
    const HueChannel green(hue);
    const HueChannel blue(hue - kOneThird);
    const float* p = m_areaPlan.P();
    const float* q = m_areaPlan.Q();
    const uint8_t* pBytes = m_areaPlan.PByte();
    const uint8_t* qBytes = m_areaPlan.QByte();
    size_t i = 0;
    for (int32_t r = 0; r < m_areaPlan.RunCount(); ++r) {
        const PodAreaPlan::Run& run = m_areaPlan.GetRun(r);
        uint32_t* row = nav.PixelRow(run.y);
        for (int32_t x = run.x0; x < run.x1; ++x, ++i) {
            const uint32_t pb = pBytes[i];
            const uint32_t qb = qBytes[i];
            row[x] = (row[x] & 0xFF000000u) | red.Byte(p[i], q[i], pb, qb) << 16 | green.Byte(p[i], q[i], pb, qb) << 8
                | blue.Byte(p[i], q[i], pb, qb);
        }
    }
}

// Modes 0, 1, 3, 4 and 5: the area does not depend on the colour.
void CPX3PodColourPicker::DrawFixedArea(CImNav& nav)
{
    const float* ts = m_areaPlan.T();
    const float* us = m_areaPlan.U();
    size_t i = 0;
    for (int32_t r = 0; r < m_areaPlan.RunCount(); ++r) {
        const PodAreaPlan::Run& run = m_areaPlan.GetRun(r);
        uint32_t* row = nav.PixelRow(run.y);
        for (int32_t x = run.x0; x < run.x1; ++x, ++i) {
            const float t = ts[i];
            const float u = us[i];
            uint32_t& pixel = row[x];
            const uint32_t alpha = pixel & 0xFF000000u;
            switch (m_mode) {
            case 0:
                SetPackedColourFromHLS(&pixel, t, Unit(u), 1.0f);
                break;
            case 1:
                if (u == 0.0f) {
                    pixel = alpha | 0x808080u;
                } else {
                    float r, g, b;
                    HLSToRGB(t, 0.5f, Unit(u), &r, &g, &b);
                    pixel = alpha | Rgb(r, g, b);
                }
                break;
            case 3:
                pixel = alpha | Rgb(t, u, 0.0f);
                break;
            case 4:
                pixel = alpha | Rgb(t, 0.0f, u);
                break;
            default:
                pixel = alpha | Rgb(0.0f, u, t);
                break;
            }
        }
    }
}

// Marks the area's drawn pixels for redraw: each band of kAreaBandRows rows as the rectangle around its
// runs, so the window draws again little beyond the quarter annulus (not the corners of the area's
// square that it leaves alone).
void CPX3PodColourPicker::InvalidateAreaRuns()
{
    constexpr int32_t kAreaBandRows = 16;
    vCRect band {};
    bool open = false;
    auto flush = [&] {
        if (open)
            (void)m_pArea->InvalidateRect(band, 0); // a region that cannot grow repaints at the next full draw
        open = false;
    };
    for (int32_t r = 0; r < m_areaPlan.RunCount(); ++r) {
        const PodAreaPlan::Run& run = m_areaPlan.GetRun(r);
        if (open && run.y / kAreaBandRows != band.top / kAreaBandRows)
            flush();
        if (!open) {
            band = { run.x0, run.y, run.x1, run.y + 1 };
            open = true;
        } else {
            band.left = std::min(band.left, run.x0);
            band.right = std::max(band.right, run.x1);
            band.bottom = run.y + 1;
        }
    }
    flush();
}

// The area marker at angle a x pi / 2 and radius r_area + b ((W - 1) - r_area) from the area's corner, the
// ring marker at angle c x pi / 2 in the middle of the ring's band; (a, b, c) by the mode:
//   0 (H, L, S)  1 (H, S, L)  2 (L, S, H)  3 (R, G, B)  4 (R, B, G)  5 (B, G, R).
int32_t CPX3PodColourPicker::PlaceMarkers(int32_t redraw)
{
    if (!m_pAreaMarker || !m_pRingMarker)
        return kResultOutOfMemory;
    ColourPicker::SCurrentColour record;
    (void)QueryBackbone(ResourceIds::kMsgColourRecord, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&record), 0); // unanswered, black
    const CColourFloats& c = record.colour;
    const int32_t mode = DrawingMode();
    if (mode == kTintToneMode)
        return m_pDiamond ? m_pDiamond->PlaceMarkers(c.H, c.L, c.S, redraw) : kResultOK;
    const float values[6][3] = { { c.H, c.L, c.S }, { c.H, c.S, c.L }, { c.L, c.S, c.H }, { c.R, c.G, c.B },
        { c.R, c.B, c.G }, { c.B, c.G, c.R } };
    const double a = Unit(values[mode][0]);
    const double b = Unit(values[mode][1]);
    const double ringValue = Unit(values[mode][2]);
    const double s = ScreenScale();
    if (m_pArea) {
        const vCRect& frame = m_pArea->GetFrame();
        const double w = frame.Width();
        const double inner = RoundUp(96.0 * s);
        const double theta = a * kPi / 2.0;
        const double rho = inner + b * ((w - 1.0) - inner);
        const auto x
            = SaturateToInt32(frame.left + (w - 1.0) - rho * std::cos(theta) - m_pAreaMarker->GetWidth() / 2.0 + 0.5);
        const auto y
            = SaturateToInt32(frame.top + (w - 1.0) - rho * std::sin(theta) - m_pAreaMarker->GetHeight() / 2.0 + 0.5);
        if (int32_t r = m_pAreaMarker->SetPosition(x, y, 0))
            return r;
    }
    if (m_pRing) {
        const int32_t w = m_pRing->GetWidth();
        const int32_t inner = RoundUp(214.0 * s);
        const double rho = (w - inner) / 2.0 + inner;
        const double theta = ringValue * kPi / 2.0;
        const auto x = SaturateToInt32((w - 1.0) - rho * std::cos(theta) - m_pRingMarker->GetWidth() / 2.0 + 0.5);
        const auto y = SaturateToInt32((w - 1.0) - rho * std::sin(theta) - m_pRingMarker->GetHeight() / 2.0 + 0.5);
        if (int32_t r = m_pRingMarker->SetPosition(x, y, 0))
            return r;
    }
    if (redraw && m_pSkin)
        (void)m_pSkin->Update(); // a failed redraw repaints at the next full draw
    return kResultOK;
}

vCString CPX3PodColourPicker::MetallicLabel(float value)
{
    vCString label = InterfaceTextFieldIfAny(ResourceIds::kTextMetallicLabel, 0);
    const int32_t percent = RoundUp(static_cast<double>(Unit(value)) * 100.0);
    vCString number;
    (void)number.SetFromUTF8(" " + std::to_string(percent) + "%"); // short of memory the number is missing
    label += number;
    return label;
}

// Bends the text image T (Wt x Ht) into the mask (w x h) along a quarter arc: with phi = q Wt / 2R and the
// arc's centre o pixels beyond the bottom-right corner (dx = w - 1 - x + o, dy = h - 1 - y + o, d^2 in
// integers), a pixel with r^2 <= d^2 <= R^2 (r = R - th) and theta = atan2(dy, dx) - pi/4 inside (-phi, phi)
// samples T bilinearly at tx = Wt (theta / 2 phi + 0.5), ty = Ht - Ht (d - r) / th (16.16, half away
// from zero); every other pixel is 0.
void CPX3PodColourPicker::BendText(
    CImage8* text, CImage8* mask, int32_t outer, int32_t thickness, float squeeze, int32_t offset)
{
    CImNav8 in(text);
    CImNav8 out(mask);
    if (!in.IsLocked() || !out.IsLocked() || outer <= 0 || thickness <= 0)
        return;
    const double wt = in.Width();
    const double ht = in.Height();
    const double phi = static_cast<double>(squeeze) * wt / (2.0 * outer);
    const int64_t inner = outer - thickness;
    const int64_t inner2 = inner * inner;
    const int64_t outer2 = static_cast<int64_t>(outer) * outer;
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint8_t* row = out.PixelRow(y);
        for (int32_t x = 0; x < out.Width(); ++x) {
            const int64_t dx = out.Width() - 1 - x + offset;
            const int64_t dy = out.Height() - 1 - y + offset;
            const int64_t d2 = dx * dx + dy * dy;
            row[x] = 0;
            if (d2 < inner2 || d2 > outer2)
                continue;
            const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) - kPi / 2.0 + kPi / 4.0;
            if (theta <= -phi || theta >= phi)
                continue;
            const double d = std::sqrt(static_cast<double>(d2));
            const double tx = wt * (theta / (2.0 * phi) + 0.5);
            const double ty = ht - ht * (d - static_cast<double>(inner)) / thickness;
            row[x] = in.SampleBilinear(RoundHalfAway(tx * 65536.0), RoundHalfAway(ty * 65536.0));
        }
    }
}

void CPX3PodColourPicker::BuildAutoTraceLabel(CWidget* label)
{
    const double s = ScreenScale();
    auto* mask = PXNew<CMaskWidget>();
    if (!mask)
        return;
    mask->SetActive(0);
    mask->SetColour(0xFF000000u, 0);
    auto* bent = PXNew<CImage8>(label->GetWidth(), label->GetHeight());
    if (!bent || !bent->HasBuffer() || mask->SetSize(label->GetWidth(), label->GetHeight(), 0) != kResultOK
        || mask->SetOpacity(180, 0) != kResultOK || mask->SetVisible(1, 0) != kResultOK) {
        PXDelete(bent);
        PXDelete(mask);
        return;
    }
    // The two lines, each centred, A at the top and B at half the height, in a text image
    // max(wA, wB) x round(2 x line height).
    CTextRenderer renderer;
    renderer.m_fontName = vCString(u"PX3_BaseFont");
    renderer.m_pixelSize = RoundUp(24.0 * s);
    renderer.m_pointSize = static_cast<float>(renderer.m_pixelSize);
    const vCString first = InterfaceTextFieldIfAny(ResourceIds::kTextAutoTraceLabel, 0);
    const vCString second = InterfaceTextFieldIfAny(ResourceIds::kTextAutoTraceLabel, 1);
    const int32_t widthA = std::max(renderer.MeasureText(first), 0);
    const int32_t widthB = std::max(renderer.MeasureText(second), 0);
    const int32_t textWidth = std::max(widthA, widthB);
    const int32_t textHeight = RoundUp(2.0 * static_cast<double>(renderer.m_lineHeight));
    if (textWidth > 0 && textHeight > 0) {
        CImage8 text(textWidth, textHeight);
        if (text.HasBuffer()) {
            CImNav8(&text).Fill(0);
            (void)renderer.DrawTextAt(first, &text, { static_cast<float>((textWidth - widthA) / 2), 0.0f });
            (void)renderer.DrawTextAt(second, &text,
                { static_cast<float>((textWidth - widthB) / 2), static_cast<float>(textHeight / 2) }); // a line
            const int32_t outer = RoundHalfAway(label->GetWidth() * 5.0 / 5.75);
            BendText(&text, bent, outer, (2 * textHeight) / 3, 0.75f, RoundHalfAway(10.0 * s));
        }
    }
    if (mask->SetMask(bent, 0, 0) != kResultOK) {
        PXDelete(bent);
        PXDelete(mask);
        return;
    }
    if (auto* shadow = PXNew<CWidgetEffectShadow>()) {
        (void)shadow->SetRadius(static_cast<float>(3.0 * s), 0);
        (void)shadow->SetOffset({ RoundUp(s), RoundUp(s) }, 0);
        (void)shadow->SetOpacity(140, 0);
        if (mask->AttachUnderEffect(shadow, 0, 0) != kResultOK && mask->Effects().GetUnderEffect(0) != shadow)
            PXDelete(shadow);
    }
    if (label->AddChild(mask, 0) != kResultOK) {
        PXDelete(mask);
        return;
    }
    (void)mask->Refresh(0); // a failed redraw repaints at the next full draw
}

namespace {

// The wedge: for the texture pixels with 841 <= d^2 <= width^2, e = exp(d / width) and delta = 0.008 / e;
// t < v - delta: 255; t > v + delta: 0; between them round(255 (v + delta - t) / (2 delta)).
void DrawMetallicWedge(CImNav8& nav, float value)
{
    const double width = nav.Width();
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint8_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            const ColourPicker::QuarterPoint p = ColourPicker::Quarter(x, y, nav.Width(), nav.Height());
            if (p.d2 < 841.0 || p.d2 > width * width)
                continue;
            const double delta = 0.008 / std::exp(std::sqrt(p.d2) / width);
            const auto v = static_cast<double>(value);
            if (p.t < v - delta)
                row[x] = 255;
            else if (p.t > v + delta)
                row[x] = 0;
            else
                row[x] = static_cast<uint8_t>(
                    std::clamp(RoundHalfAway(255.0 * (v + delta - p.t) / (2.0 * delta)), 0, 255));
        }
    }
}

} // namespace

int32_t CPX3PodColourPicker::DrawMetallicControl(float value, int32_t redraw)
{
    if (!m_pMetallic)
        return kResultOK;
    value = Unit(value);
    if (int32_t result = DrawMetallicLabel(value))
        return result;
    CWidgetEffectTexture* effect = MetallicTexture();
    if (!effect)
        return kResultOutOfMemory;
    {
        CImNav8 nav(effect->GetTexture());
        if (!nav.IsLocked())
            return kResultOutOfMemory;
        DrawMetallicWedge(nav, value);
    }
    (void)m_pMetallic->OnEffectChanged(effect, 0); // the texture's pixels changed
    (void)m_pMetallic->InvalidateFrame(redraw); // a failed redraw repaints at the next full draw
    return kResultOK;
}

int32_t CPX3PodColourPicker::DrawMetallicLabel(float value)
{
    const double s = ScreenScale();
    const int32_t w = m_pMetallic->GetWidth();
    const int32_t h = m_pMetallic->GetHeight();
    m_metallicText = MetallicLabel(value);
    auto* label = dynamic_cast<CMaskWidget*>(m_pMetallic->FindByID(kMetallicLabelId));
    if (!label) {
        label = PXNew<CMaskWidget>();
        if (!label)
            return kResultOutOfMemory;
        label->SetID(kMetallicLabelId);
        label->SetActive(0);
        label->SetColour(0xFF000000u, 0);
        if (label->SetSize(w, h, 0) != kResultOK || label->SetOpacity(140, 0) != kResultOK
            || label->SetVisible(1, 0) != kResultOK || m_pMetallic->AddChild(label, 0) != kResultOK) {
            PXDelete(label);
            return kResultOutOfMemory;
        }
    }
    CTextRenderer renderer;
    renderer.m_pixelSize = RoundUp(18.0 * s);
    renderer.m_pointSize = static_cast<float>(renderer.m_pixelSize);
    const int32_t textWidth = std::max(renderer.MeasureText(m_metallicText), 0);
    const int32_t textHeight = RoundUp(renderer.m_lineHeight);
    auto* bent = PXNew<CImage8>(w, h);
    if (!bent || !bent->HasBuffer()) {
        PXDelete(bent);
        return kResultOutOfMemory;
    }
    CImNav8(bent).Fill(0);
    if (textWidth > 0 && textHeight > 0) {
        CImage8 text(textWidth, textHeight);
        if (text.HasBuffer()) {
            CImNav8(&text).Fill(0);
            (void)renderer.DrawTextAt(m_metallicText, &text, { 0.0f, 0.0f }); // an empty label stays empty
            const int32_t outer = RoundUp(100.0 * s);
            BendText(&text, bent, outer, outer - RoundUp(82.0 * s), 0.9f, RoundHalfAway(10.0 * s));
        }
    }
    if (label->SetMask(bent, 0, 0) != kResultOK) {
        PXDelete(bent);
        return kResultOutOfMemory;
    }
    return kResultOK;
}

CWidgetEffectTexture* CPX3PodColourPicker::MetallicTexture()
{
    auto* effect = dynamic_cast<CWidgetEffectTexture*>(m_pMetallic->Effects().GetOverEffect(0));
    if (effect)
        return effect;
    effect = PXNew<CWidgetEffectTexture>();
    auto* texture = PXNew<CImage8>(m_pMetallic->GetWidth(), m_pMetallic->GetHeight());
    if (!effect || !texture || !texture->HasBuffer()) {
        PXDelete(effect);
        PXDelete(texture);
        return nullptr;
    }
    CImNav8(texture).Fill(0);
    if (effect->SetTexture(texture, 0) != kResultOK) {
        PXDelete(effect);
        return nullptr;
    }
    (void)effect->SetColour(0xFF000000u, 0);
    (void)effect->SetOpacity(77, 0);
    if (m_pMetallic->AttachOverEffect(effect, 0, 0) != kResultOK) {
        if (m_pMetallic->Effects().GetOverEffect(0) != effect)
            PXDelete(effect);
        return nullptr;
    }
    return effect;
}
