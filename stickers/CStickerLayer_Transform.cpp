// The sticker layer under a painting resize, a quarter turn and a layer transform: the instances'
// placements follow the change and the cells are composited again from their new renders, so a
// sticker is never resampled twice.
#include <stickers/CStickerLayer.h>

#include <foundation/GeometryHelpers.h>

#include <imaging/CDistortion.h>

#include <canvas/LayerGeometry.h>

#include <cmath>
#include <memory>

namespace {

bool Overlaps(const vCRect& a, const vCRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Affine change of one placement about the layer centre (cx, cy), in this order: the turn r (rotation
// + r, centre turned by -2 pi r), the x scale on the sticker scale, both scales on the centre, the
// mirrors (rotation 1 - rotation, the flip toggled, the centre mirrored), then the translation.
void TransformAffine(SStickerPlacement& p, const LayerTransformRecord& t, double cx, double cy)
{
    if (t.fRotation != 0.0f) {
        p.fRotation = WrapStickerRotation(p.fRotation + t.fRotation);
        const double angle = -2.0 * M_PI * static_cast<double>(t.fRotation);
        const double c = std::cos(angle), s = std::sin(angle);
        const double dx = static_cast<double>(p.fX) - cx, dy = static_cast<double>(p.fY) - cy;
        p.fX = static_cast<float>(cx + c * dx - s * dy);
        p.fY = static_cast<float>(cy + s * dx + c * dy);
    }
    if (t.fScaleX != 1.0f)
        p.fScale = ClampStickerScale(p.fScale * t.fScaleX);
    if (t.fScaleX != 1.0f || t.fScaleY != 1.0f) {
        p.fX = static_cast<float>(cx + (static_cast<double>(p.fX) - cx) * static_cast<double>(t.fScaleX));
        p.fY = static_cast<float>(cy + (static_cast<double>(p.fY) - cy) * static_cast<double>(t.fScaleY));
    }
    if (t.nFlipX) {
        p.fRotation = WrapStickerRotation(1.0f - p.fRotation);
        p.nHorizontalFlip = p.nHorizontalFlip ? 0 : 1;
        p.fX = static_cast<float>(2.0 * cx - static_cast<double>(p.fX));
    }
    if (t.nFlipY) {
        p.fRotation = WrapStickerRotation(1.0f - p.fRotation);
        p.nVerticalFlip = p.nVerticalFlip ? 0 : 1;
        p.fY = static_cast<float>(2.0 * cy - static_cast<double>(p.fY));
    }
    p.fX += t.fOffsetX;
    p.fY += t.fOffsetY;
}

// Quadrilateral change: the map sends the source rectangle (edges exchanged when mirrored) onto the
// quadrilateral; the centre p1 = map(x, y), p2 = map(x + 0.01, y), scale x 100 |p2 - p1|, rotation less
// atan2(p2 - p1) / 2 pi (plus 0.5 and a toggled flip when mirrored horizontally).
void TransformQuad(SStickerPlacement& p, const LayerTransformRecord& t)
{
    vCRRect source { t.aSource[0], t.aSource[1], t.aSource[2], t.aSource[3] };
    if (t.nFlipX)
        std::swap(source.left, source.right);
    if (t.nFlipY)
        std::swap(source.top, source.bottom);
    std::unique_ptr<CDistortion::CDistortionBase> map;
    if (t.nMode == LayerTransformRecord::kModeBilinearQuad)
        map.reset(new CDistortion::CBilinear(t.aQuad, source));
    else
        map.reset(new CDistortion::CPerspective(t.aQuad, source));
    const vCRPoint p1 = map->MapToDest(vCRPoint { p.fX, p.fY });
    const vCRPoint p2 = map->MapToDest(vCRPoint { p.fX + 0.01f, p.fY });
    const double dx = static_cast<double>(p2.x) - static_cast<double>(p1.x);
    const double dy = static_cast<double>(p2.y) - static_cast<double>(p1.y);
    p.fX = p1.x;
    p.fY = p1.y;
    p.fScale
        = ClampStickerScale(static_cast<float>(static_cast<double>(p.fScale) * 100.0 * std::sqrt(dx * dx + dy * dy)));
    float rotation = p.fRotation;
    if (t.nFlipX) {
        p.nHorizontalFlip = p.nHorizontalFlip ? 0 : 1;
        rotation += 0.5f;
    }
    if (t.nFlipY)
        p.nVerticalFlip = p.nVerticalFlip ? 0 : 1;
    p.fRotation
        = WrapStickerRotation(static_cast<float>(static_cast<double>(rotation) - std::atan2(dy, dx) / (2.0 * M_PI)));
}

} // namespace

int32_t CStickerLayer::Resize(const PaintingResizeRecord& record)
{
    const int32_t oldWidth = GetWidth(), oldHeight = GetHeight();
    if (record.nWidth < 0 || record.nHeight < 0)
        return kResultBadArgument;
    if (int32_t result = GetCellMap()->SetSize(record.nWidth, record.nHeight))
        return result;
    const vCRect layer { 0, 0, record.nWidth, record.nHeight };
    const StickerRenderTarget target = RenderTarget();
    int32_t first = kResultOK;
    for (int32_t i = m_aInstances.GetCount() - 1; i >= 0; --i) {
        SStickerInstance* instance = m_aInstances[i];
        SStickerPlacement& p = instance->placement;
        if (record.nStretch && oldWidth > 0 && oldHeight > 0) {
            const double sx = static_cast<double>(record.nWidth) / oldWidth;
            const double sy = static_cast<double>(record.nHeight) / oldHeight;
            p.fScale = ClampStickerScale(static_cast<float>(static_cast<double>(p.fScale) * sx));
            p.fX = static_cast<float>(record.nWidth / 2.0 + (static_cast<double>(p.fX) - oldWidth / 2.0) * sx);
            p.fY = static_cast<float>(record.nHeight / 2.0 + (static_cast<double>(p.fY) - oldHeight / 2.0) * sy);
        } else {
            p.fX += static_cast<float>(record.nOffsetX);
            p.fY += static_cast<float>(record.nOffsetY);
        }
        const int32_t result = RenderStickerInstance(instance, 1, target);
        if (first == kResultOK)
            first = result;
        if (!record.nStretch && (!instance->pRendered || !Overlaps(instance->rBounds, layer))) {
            delete instance;
            m_aInstances.RemoveAt(i);
        }
    }
    GetCellMap()->Clear();
    const int32_t refreshed = RenderAllInstances();
    return first != kResultOK ? first : refreshed;
}

int32_t CStickerLayer::Rotate90(int32_t direction)
{
    const int32_t w = GetWidth(), h = GetHeight();
    if (int32_t result = GetCellMap()->SetSize(h, w))
        return result;
    // A quarter turn about the old centre (clockwise on the screen when direction is set), then the
    // shift (-d, d), d = (W - H) / 2, that puts the old centre on the new one: either way round, each
    // sticker keeps its place in the turned picture.
    LayerTransformRecord turn;
    turn.fRotation = direction ? 0.75f : 0.25f;
    const float d = static_cast<float>(w - h) / 2.0f;
    turn.fOffsetX = -d;
    turn.fOffsetY = d;
    const double cx = w / 2.0, cy = h / 2.0;
    for (SStickerInstance* instance : m_aInstances)
        TransformAffine(instance->placement, turn, cx, cy);
    return RenderAndCompositeAll();
}

int32_t CStickerLayer::TransformCells(const LayerTransformRecord& transform, const vCPoint&)
{
    if (LockedForPlacement())
        return RefuseLocked();
    const double cx = GetWidth() / 2.0, cy = GetHeight() / 2.0;
    const bool quad = transform.nMode == LayerTransformRecord::kModeBilinearQuad
        || transform.nMode == LayerTransformRecord::kModePerspectiveQuad;
    for (SStickerInstance* instance : m_aInstances) {
        if (quad)
            TransformQuad(instance->placement, transform);
        else
            TransformAffine(instance->placement, transform, cx, cy);
    }
    return RenderAndCompositeAll();
}
