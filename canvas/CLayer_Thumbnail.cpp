// The layers panel's thumbnail of a paint layer: the dirty part of the preview rebuilt from the cells
// and scaled into the panel widget's image.

#include <canvas/CLayer.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav.h>
#include <imaging/Resample.h>
#include <widgets/CImWidget.h>

#include <algorithm>

namespace {

// rect scaled by to / from on each side (integer division), grown by one pixel on every side and
// limited to 0..to.
vCRect ScaledAndGrown(const vCRect& rect, vCPoint from, vCPoint to)
{
    auto scale = [](int32_t v, int32_t t, int32_t f) {
        return static_cast<int32_t>(static_cast<int64_t>(v) * t / std::max(f, 1));
    };
    vCRect r { scale(rect.left, to.x, from.x) - 1, scale(rect.top, to.y, from.y) - 1,
        scale(rect.right, to.x, from.x) + 1, scale(rect.bottom, to.y, from.y) + 1 };
    r.left = std::clamp(r.left, 0, to.x);
    r.top = std::clamp(r.top, 0, to.y);
    r.right = std::clamp(r.right, r.left, to.x);
    r.bottom = std::clamp(r.bottom, r.top, to.y);
    return r;
}

} // namespace

int32_t CLayer::RebuildStalePreview(const vCRPoint& extent)
{
    if (GetPreviewRefresh() || IsEmptyRect(m_rDirty))
        return kResultOK;
    const vCRect stale = m_rDirty;
    const vCRect preview
        = ScaledAndGrown(stale, { m_CellMap.Width(), m_CellMap.Height() }, { m_Image.Width(), m_Image.Height() });
    ClearDirtyRect();
    if (IsEmptyRect(preview))
        return kResultOK;
    const int32_t result = UpdateImageFromCells(preview, extent, nullptr, nullptr);
    if (result != kResultOK)
        m_rDirty = stale; // the thumbnail asked for next tries again
    return result;
}

int32_t CLayer::RenderThumbnail(const CThumbnailRequest& request, const vCRPoint& extent)
{
    // The refresh flag, a pending dirty rectangle of a partial request, or the request itself decides
    // between rebuilding from the cells and rescaling the preview as it is.
    int32_t full = 0;
    if (GetPreviewRefresh()) {
        full = 1;
        m_rDirty = m_CellMap.Bounds();
    } else if (!IsEmptyRect(m_rDirty) && request.wholeLayer == 0) {
        full = 1;
    } else {
        m_rDirty = m_CellMap.Bounds();
        full = request.fullRefresh;
    }
    CImage* target = request.widget ? request.widget->GetImage() : nullptr;
    if (!target || !target->HasBuffer())
        return kResultOK;

    const vCPoint layerSize { m_CellMap.Width(), m_CellMap.Height() };
    const vCRect preview = ScaledAndGrown(m_rDirty, layerSize, { m_Image.Width(), m_Image.Height() });
    const vCRect destination = ScaledAndGrown(m_rDirty, layerSize, { target->Width(), target->Height() });
    ClearDirtyRect();
    if (IsEmptyRect(preview))
        return kResultOK;
    if (full) {
        if (int32_t result = UpdateImageFromCells(preview, extent, request.coverage, request.other))
            return result;
    } else if (int32_t result = BuildPendingPreview()) {
        // The preview is scaled as it is: one still waiting to be made is made first.
        return result;
    }
    {
        CImNav from(&m_Image, &preview);
        CImNav to(target, &destination);
        if (int32_t result = ScaleNav(&to, &from, ResampleFilter::Bilinear))
            return result;
    }
    // A failed redraw leaves a stale area that the next full draw repaints.
    (void)request.widget->InvalidateRect(destination, 1);
    return kResultOK;
}
