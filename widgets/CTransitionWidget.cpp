#include <widgets/CTransitionWidget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav16.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/PixelHooks.h>
#include <imaging/RandomState.h>
#include <imaging/RotatedDraw.h>
#include <imaging/ValueNoise.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetRects.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace WidgetRects;

namespace {

// The generator the noise dissolve steps: zero at start-up and never seeded, so every run of the
// program makes the same noise (plain data: zero-initialised before any code runs).
RandomState g_noiseState;

// A widget's origin in the coordinates of the root of its tree.
vCPoint RootOrigin(const CWidget* widget)
{
    vCPoint p { 0, 0 };
    for (const CWidget* w = widget; w; w = w->GetParent()) {
        p.x += w->GetFrame().left;
        p.y += w->GetFrame().top;
    }
    return p;
}

// round (x), halves away from zero, in single precision.
int32_t Round(float x)
{
    return EffectPixels::RoundHalfAway(x);
}

// One octave of smooth value noise with cell size 2^(shift - 16): the lattice hashes of the cell's
// corners mixed with smooth-stepped 16-bit fractions.
uint32_t SmoothOctave(uint32_t s, int32_t x, int32_t y, int32_t shift)
{
    const uint32_t i = static_cast<uint32_t>(x >> shift);
    const uint32_t j = static_cast<uint32_t>(y >> shift);
    const uint32_t fx = SmoothStep16(static_cast<uint32_t>(x >> (shift - 16)) & 0xFFFFu);
    const uint32_t fy = SmoothStep16(static_cast<uint32_t>(y >> (shift - 16)) & 0xFFFFu);
    auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
        const int64_t step = (static_cast<int64_t>(b) - static_cast<int64_t>(a)) * static_cast<int64_t>(f);
        return static_cast<uint32_t>(static_cast<int64_t>(a) + (step >> 16));
    };
    const uint32_t left = lerp(LatticeHash(s, i, j), LatticeHash(s, i, j + 1u), fy);
    const uint32_t right = lerp(LatticeHash(s, i + 1u, j), LatticeHash(s, i + 1u, j + 1u), fy);
    return lerp(left, right, fx) & 0xFFFFu;
}

// A 16.16 position held inside the int range.
int32_t Fixed(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The pixel of a snapshot placed at offset, for image position (x, y); false outside it.
bool SnapshotPixel(const CImNav& nav, const vCPoint& offset, int32_t x, int32_t y, uint32_t& out)
{
    const int32_t sx = x - offset.x;
    const int32_t sy = y - offset.y;
    if (sx < 0 || sy < 0 || sx >= nav.Width() || sy >= nav.Height())
        return false;
    out = nav.PixelRow(sy)[sx];
    return true;
}

} // namespace

CTransitionWidget::CTransitionWidget()
{
    SetType(kType);
}

CTransitionWidget::~CTransitionWidget()
{
    PXDelete(m_before);
    PXDelete(m_after);
    PXDelete(m_noise);
}

int32_t CTransitionWidget::PaintImage()
{
    return kResultOK;
}

int32_t CTransitionWidget::SetSnapshot(CWidget* widget, int32_t which)
{
    if (which != kBefore && which != kAfter)
        return kResultBadArgument;
    CImage*& snapshot = which == kBefore ? m_before : m_after;
    vCPoint& offset = which == kBefore ? m_beforeOffset : m_afterOffset;
    if (!widget) {
        PXDelete(snapshot);
        snapshot = nullptr;
        return kResultOK;
    }
    const vCPoint widgetRoot = RootOrigin(widget);
    const vCPoint ownRoot = RootOrigin(this);
    CWidget* parent = widget->GetParent();
    // Detached for the time, the widget renders alone.
    widget->SetParentRaw(nullptr);
    const vCRect E = widget->GetExtent();
    PXDelete(snapshot);
    snapshot = PXNew<CImage>(std::max(E.right - E.left, 0), std::max(E.bottom - E.top, 0));
    if (!snapshot || (!snapshot->HasBuffer() && E.right > E.left && E.bottom > E.top)) {
        PXDelete(snapshot);
        snapshot = nullptr;
        widget->SetParentRaw(parent);
        return kResultOutOfMemory;
    }
    offset = { widgetRoot.x - ownRoot.x - widget->GetFrame().left + E.left,
        widgetRoot.y - ownRoot.y - widget->GetFrame().top + E.top };
    const int32_t wasVisible = widget->IsVisible();
    (void)widget->SetVisible(1, 1); // showing cannot fail, and detached the widget marks nothing
    // Drawing into the transparent snapshot composites, so that its alpha builds up.
    snapshot->SetOrigin({ -E.left, -E.top });
    const PixelWriteProc savedWrite = PixelWriteHook;
    const PixelWriteAlphaProc savedWriteAlpha = PixelWriteAlphaHook;
    PixelWriteHook = &WritePixelComposite;
    PixelWriteAlphaHook = &WritePixelAlphaComposite;
    const int32_t result = RenderToImage(E, widget, snapshot);
    PixelWriteHook = savedWrite;
    PixelWriteAlphaHook = savedWriteAlpha;
    snapshot->SetOrigin({ 0, 0 });
    if (!wasVisible)
        (void)widget->SetVisible(0, 0); // hiding cannot fail
    widget->SetParentRaw(parent);
    m_progress = -1.0f;
    return result;
}

int32_t CTransitionWidget::SetProgress(float t, int32_t redraw)
{
    const int32_t w = std::max(GetWidth(), 0);
    const int32_t h = std::max(GetHeight(), 0);
    if (!m_image) {
        m_image = PXNew<CImage>(w, h);
        if (!m_image || (!m_image->HasBuffer() && w > 0 && h > 0))
            return kResultOutOfMemory;
    } else if (m_image->Width() != w || m_image->Height() != h) {
        if (int32_t r = m_image->SetSize(w, h))
            return r;
    }
    if ((m_before || m_after) && renderer) {
        if (int32_t r = renderer(rendererContext, this, t))
            return r;
    }
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    m_progress = t;
    return kResultOK;
}

void CTransitionWidget::FinishFrame(const vCRect& written)
{
    const vCRect dirty = IsEmpty(m_previousRect) ? written : Union(m_previousRect, written);
    if (!IsEmpty(dirty))
        (void)InvalidateRect(dirty, 0); // an area the dirty region cannot take is repainted by the next full draw
    m_previousRect = written;
}

int32_t CTransitionWidget::PrepareNoise()
{
    const int32_t W = m_image ? m_image->Width() : 0;
    const int32_t H = m_image ? m_image->Height() : 0;
    if (!m_noise) {
        m_noise = PXNew<CImage16>(W, H);
        if (!m_noise || (!m_noise->HasBuffer() && W > 0 && H > 0))
            return kResultOutOfMemory;
    } else if (m_noise->Width() != W || m_noise->Height() != H) {
        if (int32_t r = m_noise->SetSize(W, H))
            return r;
    } else {
        return kResultOK;
    }
    if (W < 1 || H < 1)
        return kResultOK;
    CImNav16 nav(m_noise);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    const uint32_t o1 = g_noiseState.Next();
    const uint32_t o2 = g_noiseState.Next();
    const uint32_t S = g_noiseState.z;
    auto N = [&](int32_t x, int32_t y) -> uint16_t& { return nav.PixelRow(y)[x]; };
    // Even-even pixels: X = (o1 & 0xFFFF) x 3096 + x x 3096, Y = ((o2 & 0xFFFF) + y) x 3096 (32-bit,
    // wrapping); value = ((o16 + 2 o17 + 4 o18) x 17) >> 7 from three smooth octaves.
    for (int32_t y = 0; y < H; y += 2) {
        for (int32_t x = 0; x < W; x += 2) {
            const int32_t X = static_cast<int32_t>((o1 & 0xFFFFu) * 3096u + static_cast<uint32_t>(x) * 3096u);
            const int32_t Y = static_cast<int32_t>(((o2 & 0xFFFFu) + static_cast<uint32_t>(y)) * 3096u);
            const uint32_t sum
                = SmoothOctave(S, X, Y, 16) + 2u * SmoothOctave(S, X, Y, 17) + 4u * SmoothOctave(S, X, Y, 18);
            N(x, y) = static_cast<uint16_t>((sum * 17u) >> 7);
        }
    }
    // The rest by averaging: odd columns of row 0, then each odd row with the odd columns of the row
    // below it. Pixels left over (the last column or row of an even size) stay 0.
    for (int32_t x = 1; x <= W - 2; x += 2)
        N(x, 0) = static_cast<uint16_t>((N(x - 1, 0) + N(x + 1, 0)) >> 1);
    for (int32_t y = 1; y < H - 1; y += 2) {
        for (int32_t x = 0; x <= W - 2; ++x) {
            if (x & 1)
                N(x, y + 1) = static_cast<uint16_t>((N(x - 1, y + 1) + N(x + 1, y + 1)) >> 1);
            N(x, y) = static_cast<uint16_t>((N(x, y - 1) + N(x, y + 1)) >> 1);
        }
    }
    return kResultOK;
}

int32_t TransitionCrossFade(intptr_t, CTransitionWidget* widget, float t)
{
    CImage* image = widget ? widget->GetImage() : nullptr;
    if (!image)
        return kResultOK;
    CImage* before = widget->GetSnapshot(CTransitionWidget::kBefore);
    CImage* after = widget->GetSnapshot(CTransitionWidget::kAfter);
    const vCPoint bo = widget->GetSnapshotOffset(CTransitionWidget::kBefore);
    const vCPoint ao = widget->GetSnapshotOffset(CTransitionWidget::kAfter);
    const vCRect whole { 0, 0, image->Width(), image->Height() };
    auto placed = [](CImage* snap, const vCPoint& at) -> vCRect {
        return snap ? vCRect { at.x, at.y, at.x + snap->Width(), at.y + snap->Height() } : vCRect { 0, 0, 0, 0 };
    };
    vCRect R = Intersect(Union(placed(before, bo), placed(after, ao)), whole);
    if (before && !after)
        R = Intersect(placed(before, bo), whole);
    if (after && !before)
        R = Intersect(placed(after, ao), whole);
    if (IsEmpty(R)) {
        widget->FinishFrame({ 0, 0, 0, 0 });
        return kResultOK;
    }
    CImNav out(image, &R);
    CImNav b(before);
    CImNav a(after);
    if (!out.IsLocked() || (before && !b.IsLocked()) || (after && !a.IsLocked()))
        return kResultOutOfMemory;
    const uint32_t fade = static_cast<uint32_t>(std::clamp(Round((1.0f - t) * 255.0f), 0, 255));
    const uint32_t rise = static_cast<uint32_t>(std::clamp(Round(t * 255.0f), 0, 255));
    // Both: before alone scale-alpha (a + 1), after alone scale-alpha (256 - a), both the premultiplied
    // mix by 255 - a, neither transparent; a = round ((1 - t) x 255). One: scale-alpha by its own factor.
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint32_t* row = out.PixelRow(y);
        for (int32_t x = 0; x < out.Width(); ++x) {
            const int32_t ix = R.left + x;
            const int32_t iy = R.top + y;
            uint32_t pb = 0;
            uint32_t pa = 0;
            const bool hasB = before && SnapshotPixel(b, bo, ix, iy, pb);
            const bool hasA = after && SnapshotPixel(a, ao, ix, iy, pa);
            if (before && after) {
                if (hasB && hasA) {
                    LerpPremultiplied(pb, pa, 255u - fade);
                    row[x] = pb;
                } else if (hasB) {
                    row[x] = ScaleAlpha(pb, fade + 1u);
                } else if (hasA) {
                    row[x] = ScaleAlpha(pa, 256u - fade);
                } else {
                    row[x] = 0;
                }
            } else if (hasB) {
                row[x] = ScaleAlpha(pb, fade + 1u);
            } else if (hasA) {
                row[x] = ScaleAlpha(pa, rise + 1u);
            }
        }
    }
    widget->FinishFrame(R);
    return kResultOK;
}

int32_t TransitionSwirl(intptr_t, CTransitionWidget* widget, float t)
{
    CImage* image = widget ? widget->GetImage() : nullptr;
    if (!image)
        return kResultOK;
    const vCRect previous = widget->GetPreviousRect();
    if (!IsEmpty(previous)) {
        CImNav clear(image, &previous);
        const uint32_t zero = 0;
        clear.Fill(&zero);
    }
    CImage* before = widget->GetSnapshot(CTransitionWidget::kBefore);
    CImage* after = widget->GetSnapshot(CTransitionWidget::kAfter);
    const float pi = static_cast<float>(std::numbers::pi);
    const float beforeAngle = 4.0f * pi * t;
    const float afterAngle = 4.0f * pi * (1.0f - t);
    vCRect written { 0, 0, 0, 0 };
    if (before && after) {
        // e rises along 3u^2 - 2u^3 to 1 at t = 0.5 and falls back; the centres turn by theta = 3 pi t.
        float e = 0;
        if (t < 0.5f) {
            const float u = 2.0f * t;
            e = 3.0f * u * u - 2.0f * u * u * u;
        } else {
            const float u = 2.0f * t - 1.0f;
            e = 1.0f - (3.0f * u * u - 2.0f * u * u * u);
        }
        const float theta = 3.0f * pi * t;
        const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
        const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
        const float q = e / 4.0f;
        vCRect rb { 0, 0, 0, 0 };
        vCRect ra { 0, 0, 0, 0 };
        auto drawBefore = [&] {
            return DrawImageTransformed(
                image, before, beforeAngle, 1.0f - t, 0.5f - q * c, 0.5f - q * s, rb, DrawBlend::Blend);
        };
        auto drawAfter = [&] {
            return DrawImageTransformed(image, after, afterAngle, t, 0.5f + q * c, 0.5f + q * s, ra, DrawBlend::Blend);
        };
        int32_t r = t < 0.5f ? drawAfter() : drawBefore();
        if (!r)
            r = t < 0.5f ? drawBefore() : drawAfter();
        if (r)
            return r;
        written = IsEmpty(rb) ? ra : IsEmpty(ra) ? rb : Union(rb, ra);
    } else if (before) {
        if (int32_t r
            = DrawImageTransformed(image, before, beforeAngle, 1.0f - t, 0.5f, 0.5f, written, DrawBlend::Replace))
            return r;
    } else if (after) {
        if (int32_t r = DrawImageTransformed(image, after, afterAngle, t, 0.5f, 0.5f, written, DrawBlend::Replace))
            return r;
    }
    widget->FinishFrame(written);
    return kResultOK;
}

namespace {

// The noise value at (x, y).
inline int32_t NoiseAt(const CImNav16& noise, int32_t x, int32_t y)
{
    return static_cast<int32_t>(noise.PixelRow(y)[x]);
}

// A snapshot's pixel at (16.16) (x - offset) x 65536 + k x the noise's gradient.
inline uint32_t SampleDisplaced(const CImNav& nav, const vCPoint& at, int32_t x, int32_t y, int64_t kx, int64_t ky)
{
    uint32_t p = 0;
    nav.SampleBilinear(
        &p, Fixed(static_cast<int64_t>(x - at.x) * 65536 + kx), Fixed(static_cast<int64_t>(y - at.y) * 65536 + ky));
    return p;
}

// Both pictures, each pushed along the noise's gradient, the after picture let through where the
// noise passes a threshold that falls with t.
void DissolveBetween(
    CImNav& out, const CImNav16& noise, const CImNav& b, vCPoint bo, const CImNav& a, vCPoint ao, float t)
{
    const int32_t W = out.Width();
    const int32_t H = out.Height();
    const int32_t kb = Round(t * 45536.0f) >> 3;
    const int32_t ka = Round((1.0f - t) * 45536.0f) >> 3;
    const int32_t thr = Round((1.0f - (1.0f - t) / 0.8f) * 256.0f);
    const int32_t late = Round(((1.0f - t) * 255.0f) * 5.0f);
    for (int32_t y = 1; y <= H - 2; ++y) {
        uint32_t* row = out.PixelRow(y);
        for (int32_t x = 1; x <= W - 2; ++x) {
            const int64_t gx = NoiseAt(noise, x + 1, y) - NoiseAt(noise, x - 1, y);
            const int64_t gy = NoiseAt(noise, x, y + 1) - NoiseAt(noise, x, y - 1);
            uint32_t pb = SampleDisplaced(b, bo, x, y, kb * gx, kb * gy);
            const uint32_t pa = SampleDisplaced(a, ao, x, y, ka * gx, ka * gy);
            // m = 0 while t < 0.2; else 255 - r, r = max (255 - ((thr x N) >> 14), 0), scaled by
            // late / 256 after t = 0.8.
            int32_t m = 0;
            if (t >= 0.2f) {
                int32_t r
                    = std::max(255 - static_cast<int32_t>((static_cast<int64_t>(thr) * NoiseAt(noise, x, y)) >> 14), 0);
                if (t > 0.8f)
                    r = static_cast<int32_t>((static_cast<int64_t>(late) * r) >> 8);
                m = std::clamp(255 - r, 0, 255);
            }
            LerpPremultiplied(pb, pa, static_cast<uint32_t>(m));
            row[x] = pb;
        }
    }
}

// One picture at strength s (1: whole), pushed along the noise's gradient as s falls and thinned out
// by the noise.
void DissolveOne(CImNav& out, const CImNav16& noise, const CImNav& snap, vCPoint at, float s)
{
    const int32_t W = out.Width();
    const int32_t H = out.Height();
    const int32_t k = Round((1.0f - s) * 45536.0f) >> 2;
    const int32_t thr = Round((1.0f - s / 0.8f) * 256.0f);
    const uint32_t in = static_cast<uint32_t>(std::clamp(Round((s * 255.0f) * 5.0f) + 1, 0, 256));
    for (int32_t y = 1; y <= H - 2; ++y) {
        uint32_t* row = out.PixelRow(y);
        for (int32_t x = 1; x <= W - 2; ++x) {
            const int64_t gx = NoiseAt(noise, x + 1, y) - NoiseAt(noise, x - 1, y);
            const int64_t gy = NoiseAt(noise, x, y + 1) - NoiseAt(noise, x, y - 1);
            uint32_t p = SampleDisplaced(snap, at, x, y, -k * gx, -k * gy);
            // Before s = 0.8 the noise thins the picture out: f = 256 - ((thr x N) >> 14), at least
            // 1 once below 2; below s = 0.2 it fades in by in as well.
            if (s < 0.8f && (p >> 24) != 0) {
                int64_t f = 256 - ((static_cast<int64_t>(thr) * NoiseAt(noise, x, y)) >> 14);
                if (f < 2)
                    f = 1;
                p = ScaleAlpha(p, static_cast<uint32_t>(std::min<int64_t>(f, 256)));
                if (s < 0.2f && (p >> 24) != 0)
                    p = ScaleAlpha(p, in);
            }
            row[x] = p;
        }
    }
}

} // namespace

int32_t TransitionNoiseDissolve(intptr_t, CTransitionWidget* widget, float t)
{
    CImage* image = widget ? widget->GetImage() : nullptr;
    if (!image)
        return kResultOK;
    if (int32_t r = widget->PrepareNoise())
        return r;
    const int32_t W = image->Width();
    const int32_t H = image->Height();
    CImage* before = widget->GetSnapshot(CTransitionWidget::kBefore);
    CImage* after = widget->GetSnapshot(CTransitionWidget::kAfter);
    const vCPoint bo = widget->GetSnapshotOffset(CTransitionWidget::kBefore);
    const vCPoint ao = widget->GetSnapshotOffset(CTransitionWidget::kAfter);
    CImNav out(image);
    CImNav16 noise(widget->GetNoiseImage());
    CImNav b(before);
    CImNav a(after);
    if (W < 3 || H < 3) {
        widget->FinishFrame({ 0, 0, W, H });
        return kResultOK;
    }
    if (!out.IsLocked() || !noise.IsLocked() || (before && !b.IsLocked()) || (after && !a.IsLocked()))
        return kResultOutOfMemory;
    if (before && after)
        DissolveBetween(out, noise, b, bo, a, ao, t);
    else if (after)
        DissolveOne(out, noise, a, ao, t);
    else
        DissolveOne(out, noise, b, bo, 1.0f - t);
    widget->FinishFrame({ 0, 0, W, H });
    return kResultOK;
}
