#include <ui/views/ViewTransitions.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CTransitionWidget.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How much taller the near edge of the turning page is than the page at the widest turn.
constexpr float kPerspective = 0.15f;

} // namespace

int32_t TransitionFlip(intptr_t context, CTransitionWidget* widget, float t)
{
    CImage* image = widget ? widget->GetImage() : nullptr;
    if (!image)
        return kResultOK;
    t = std::clamp(t, 0.0f, 1.0f);
    const int32_t which = t < 0.5f ? CTransitionWidget::kBefore : CTransitionWidget::kAfter;
    CImage* page = widget->GetSnapshot(which);
    const vCPoint offset = widget->GetSnapshotOffset(which);
    const vCRect whole { 0, 0, image->Width(), image->Height() };
    CImNav out(image, &whole);
    CImNav source(page);
    if (!out.IsLocked() || (page && !source.IsLocked()))
        return kResultOutOfMemory;
    // The page's turn angle a = pi t; its drawn width is |cos a| of the full width w, centred. Across
    // the drawn page u runs 0..1; the column's height factor h(u) = 1 + k sin(a) (1 - 2u) from the left
    // (the left edge nearer), mirrored from the right; each destination pixel (x, y) samples the page at
    // (u w, (y - cy) / h + cy), nearest pixel, where cy is the page's vertical middle. Past edge-on the
    // other edge is the nearer one.
    const float pi = 3.14159265f;
    const float angle = pi * t;
    const int32_t w = page ? page->Width() : 0;
    const int32_t h = page ? page->Height() : 0;
    const float shown = std::fabs(std::cos(angle)) * static_cast<float>(w);
    const float left = static_cast<float>(offset.x) + (static_cast<float>(w) - shown) * 0.5f;
    const float cy = static_cast<float>(offset.y) + static_cast<float>(h) * 0.5f;
    const float lean = kPerspective * std::sin(angle) * (context == 2 ? -1.0f : 1.0f) * (t < 0.5f ? 1.0f : -1.0f);
    // What depends on the column alone is worked out once a frame: whether the column shows the page,
    // the page column it samples and its height factor; a pixel then costs one division and a floor.
    const int32_t width = out.Width();
    std::vector<int32_t> columns(static_cast<size_t>(std::max(width, 0)), -1);
    std::vector<float> heights(columns.size(), 1.0f);
    for (int32_t x = 0; x < width && page; ++x) {
        const float u = shown > 0.5f ? (static_cast<float>(x) + 0.5f - left) / shown : -1.0f;
        if (u >= 0.0f && u < 1.0f) {
            columns[static_cast<size_t>(x)] = std::min(w - 1, TruncateToInt32(u * static_cast<float>(w)));
            heights[static_cast<size_t>(x)] = 1.0f + lean * (1.0f - 2.0f * u);
        }
    }
    const float offsetY = static_cast<float>(offset.y);
    // Rows are reached by address arithmetic: a page row per pixel through the navigator's checked
    // accessor would cost more than the pixel itself on a large window.
    const int32_t* column = columns.data();
    const float* height = heights.data();
    const uint8_t* pageRows = page ? source.Pixels() : nullptr;
    const ptrdiff_t pageRowBytes = page ? source.RowBytes() : 0;
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint32_t* row = out.PixelRow(y);
        const float dy = static_cast<float>(y) + 0.5f - cy;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0xFF000000u;
            if (const int32_t sx = column[x]; sx >= 0) {
                const float fy = dy / height[x] + cy - offsetY;
                const int32_t sy = TruncateToInt32(std::floor(fy));
                if (sy >= 0 && sy < h)
                    pixel = reinterpret_cast<const uint32_t*>(pageRows + sy * pageRowBytes)[sx] | 0xFF000000u;
            }
            row[x] = pixel;
        }
    }
    widget->FinishFrame(whole);
    return kResultOK;
}
