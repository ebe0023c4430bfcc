/*
 * Turns a sticker placement into the numbers a render needs, and edits and hit-tests placed
 * stickers. ResolvePlacementSticker looks up the sheet handle and the sticker, then
 * ComputeStickerGeometry derives the scale factor, the turned bounds and the shadow rectangle. The
 * setters change one part of the placement and optionally render at once. Hit tests read the last
 * rendered image and its bounds, not the placement, so a setter called without rendering does not
 * affect them until the next render.
 */
#include <stickers/StickerInstance.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CRLE.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerSheetTable.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxCoordinate = 1073741824.0; // 2^30: sums of two coordinates stay inside int32
// Caps the shadow margin at 125 pixels: 50 x 2.5 + 0.5, truncated.
constexpr float kMaxShadowSoftness = 50.0f;
constexpr int32_t kMaxShadowOffset = 10000;

int32_t TruncateHeld(double v)
{
    // Held to the range before the cast, because converting a double that does not fit int32 is
    // undefined.
    return static_cast<int32_t>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
}

} // namespace

SStickerInstance::SStickerInstance()
{
    InitStickerPlacement(&placement);
}

SStickerInstance::~SStickerInstance()
{
    delete pRendered;
}

void InitStickerPlacement(SStickerPlacement* placement)
{
    *placement = SStickerPlacement { 0, 0.0f, 0.0f, 0, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0, 0, 0xA0000000u,
        3.0f, 2, 2 };
}

float WrapStickerRotation(float turns)
{
    if (!std::isfinite(turns))
        return 0.0f;
    float r = turns - std::trunc(turns);
    if (r < 0.0f)
        r += 1.0f;
    // -tiny + 1 rounds to 1 in float: that is a whole turn.
    return r >= 1.0f ? 0.0f : r;
}

float ClampStickerScale(float scale)
{
    // The self-comparison is false only for NaN, which would otherwise slip through min and max
    // unpredictably.
    return scale == scale ? std::max(0.001f, std::min(1000.0f, scale)) : 0.001f;
}

float ClampStickerOpacity(float opacity)
{
    return opacity == opacity ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
}

CSticker* ResolvePlacementSticker(const SStickerPlacement& placement, CStickerSheet** sheetOut, bool* stale)
{
    CStickerSheet* sheet = StickerSheetTable::Resolve(placement.nSheet);
    // Only a handle that no longer resolves is stale. A bad index or an invalid sticker on a live
    // sheet also returns null but leaves this false, and RenderStickerInstance then reports 0
    // instead of 22.
    if (stale)
        *stale = placement.nSheet != 0 && !sheet;
    if (sheetOut)
        *sheetOut = sheet;
    if (!sheet)
        return nullptr;
    CSticker* sticker = sheet->GetSticker(placement.nStickerIndex);
    return sticker && sticker->IsValid() ? sticker : nullptr;
}

bool ComputeStickerGeometry(
    const SStickerPlacement& placement, const CStickerSheet& sheet, const CSticker& sticker, StickerGeometry* out)
{
    *out = StickerGeometry {};
    // m: the sheet's longest sticker side; f = size / m x scale.
    const float m = static_cast<float>(std::max(sheet.LargestStickerWidth(), sheet.LargestStickerHeight()));
    if (!(m > 0.0f))
        return false;
    // Size 100, longest side 400 and scale 2 give f = 0.5, so a 300 x 400 sticker is drawn 150 x
    // 200.
    const float f = placement.fSize / m * placement.fScale;
    const float w = f * static_cast<float>(sticker.Width());
    const float h = f * static_cast<float>(sticker.Height());
    // The comparisons are written negated so that NaN fails them too. Finite values must be
    // established here, before the rotation and the casts below.
    if (!std::isfinite(f) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(placement.fX)
        || !std::isfinite(placement.fY) || !(w > 0.0f) || !(h > 0.0f))
        return false;
    // The placement holds the centre, so the box is built around it and turned about the same
    // point; the angle goes from turns to radians.
    const vCRRect unrotated { placement.fX - w / 2, placement.fY - h / 2, placement.fX + w / 2, placement.fY + h / 2 };
    vCRRect turned {};
    RotatedRRectBoundsAbout(turned, unrotated, static_cast<double>(placement.fRotation) * 2.0 * M_PI,
        vCRPoint { placement.fX, placement.fY });
    if (!(turned.right > turned.left) || !(turned.bottom > turned.top))
        return false;
    out->factor = f;
    out->drawnWidth = w;
    out->drawnHeight = h;
    // Widened so that truncation cannot cut into the edge pixels: left 10.3 becomes 9 and right
    // 20.7 becomes 22, right and bottom being exclusive.
    out->sticker = vCRect { TruncateHeld(static_cast<double>(turned.left) - 1.0),
        TruncateHeld(static_cast<double>(turned.top) - 1.0), TruncateHeld(static_cast<double>(turned.right) + 1.5),
        TruncateHeld(static_cast<double>(turned.bottom) + 1.5) };
    out->bounds = out->sticker;
    out->hasShadow = (placement.nShadowColour >> 24) != 0;
    if (out->hasShadow) {
        // M = trunc(softness x 2.5 + 0.5), the softness held to 0..50 so the margin stays small.
        const float softness = placement.fShadowSoftness == placement.fShadowSoftness
            ? std::clamp(placement.fShadowSoftness, 0.0f, kMaxShadowSoftness)
            : 0.0f;
        // Softness 3 gives a margin of 8 pixels.
        out->margin = static_cast<int32_t>(softness * 2.5f + 0.5f);
        // With coordinates up to 2^30, offsets held to 10000 keep the sums below inside int32.
        const int32_t dx = std::clamp(placement.nShadowOffsetX, -kMaxShadowOffset, kMaxShadowOffset);
        const int32_t dy = std::clamp(placement.nShadowOffsetY, -kMaxShadowOffset, kMaxShadowOffset);
        // A sticker spanning 0 to 100 with offset 2 and margin 8 has a shadow from -6 to 110, and
        // the bounds grow to hold both.
        out->shadow = vCRect { out->sticker.left + dx - out->margin, out->sticker.top + dy - out->margin,
            out->sticker.right + dx + out->margin, out->sticker.bottom + dy + out->margin };
        UniteRect(&out->bounds, out->shadow);
    }
    return true;
}

namespace {

int32_t RenderIf(SStickerInstance* instance, int32_t render, const StickerRenderTarget& target)
{
    return render ? RenderStickerInstance(instance, 1, target) : kResultOK;
}

} // namespace

int32_t SetStickerRotation(SStickerInstance* instance, float turns, int32_t render, const StickerRenderTarget& target)
{
    // The value is stored before rendering and is not rolled back when the render fails; the other
    // setters do the same.
    instance->placement.fRotation = WrapStickerRotation(turns);
    return RenderIf(instance, render, target);
}

int32_t SetStickerScale(SStickerInstance* instance, float scale, int32_t render, const StickerRenderTarget& target)
{
    instance->placement.fScale = ClampStickerScale(scale);
    return RenderIf(instance, render, target);
}

int32_t SetStickerHorizontalFlip(
    SStickerInstance* instance, int32_t value, int32_t render, const StickerRenderTarget& target)
{
    instance->placement.nHorizontalFlip = value;
    return RenderIf(instance, render, target);
}

int32_t SetStickerVerticalFlip(
    SStickerInstance* instance, int32_t value, int32_t render, const StickerRenderTarget& target)
{
    instance->placement.nVerticalFlip = value;
    return RenderIf(instance, render, target);
}

int32_t SetStickerPosition(
    SStickerInstance* instance, vCRPoint centre, int32_t render, const StickerRenderTarget& target)
{
    instance->placement.fX = centre.x;
    instance->placement.fY = centre.y;
    return RenderIf(instance, render, target);
}

int32_t SetStickerPlacement(SStickerInstance* instance, const SStickerPlacement& placement, int32_t render,
    int32_t compress, const StickerRenderTarget& target)
{
    // Taken as it stands, so rotation and scale may lie outside the ranges the single setters
    // keep.
    instance->placement = placement;
    return render ? RenderStickerInstance(instance, compress, target) : kResultOK;
}

bool StickerInstanceContains(const SStickerInstance& instance, vCPoint point)
{
    const vCRect& r = instance.rBounds;
    CImage* image = instance.pRendered;
    if (!image || point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        return false;
    const int32_t x = point.x - r.left, y = point.y - r.top;
    // The bounds and the image are separate fields; this keeps the read inside the image if they
    // disagree.
    if (x >= image->Width() || y >= image->Height())
        return false;
    uint32_t pixel = 0;
    // A compressed image is read through its run-length mask, one pixel at a time, so a hit test
    // does not have to unpack it.
    if (image->IsCompressed()) {
        const CRLE* mask = image->Mask();
        if (!mask)
            return false;
        CRLECursor cursor;
        mask->SeekTo(cursor, x, y);
        pixel = mask->ReadPixel(cursor);
    } else {
        CImNav nav(image);
        if (!nav.IsLocked())
            return false;
        pixel = nav.PixelRow(y)[x];
    }
    // Alpha 16 misses and 17 hits. The rendered image includes the shadow, so a dense enough
    // shadow pixel counts as a hit.
    return (pixel >> 24) > 16;
}
