/*
 * Implements a paint layer: a map of paint cells, a small preview image drawn from them, and a
 * private copy of a paper grain. Changes to paint or paper settings ask the locks first and return
 * the refusal if one is set; those that alter what the layer shows then refresh the preview. Each
 * grain change ends in AdoptGrain, which keeps CGrainRegistry in step with the image the layer
 * holds. CompositeOnto reads the cells one row at a time and blends them into the caller's pixels.
 * The preview's size and refresh switch are shared by all layers of the process.
 */
#include <canvas/CLayer.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CGrainRegistry.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/PaperGrainSampler.h>
#include <foundation/Verify.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <imaging/CRegion.h>
#include <imaging/ImageCopy.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

// Width and height of 0 mean that no preview size has been set, and SetSize then leaves the
// preview image alone. Relaxed ordering is enough because these numbers do not announce any other
// data.
struct PreviewSettings {
    std::atomic<int32_t> width { 0 };
    std::atomic<int32_t> height { 0 };
    std::atomic<int32_t> refresh { 0 };
};

PreviewSettings& Preview()
{
    static PreviewSettings settings;
    return settings;
}

} // namespace

void CLayer::SetPreviewSize(int32_t width, int32_t height)
{
    Preview().width.store(width, std::memory_order_relaxed);
    Preview().height.store(height, std::memory_order_relaxed);
}

vCPoint CLayer::GetPreviewSize()
{
    return vCPoint { Preview().width.load(std::memory_order_relaxed),
        Preview().height.load(std::memory_order_relaxed) };
}

void CLayer::SetPreviewRefresh(int32_t on)
{
    Preview().refresh.store(on, std::memory_order_relaxed);
}

int32_t CLayer::GetPreviewRefresh()
{
    return Preview().refresh.load(std::memory_order_relaxed);
}

// Turns the slider position into a size factor: 0 gives 0.5, 0.25 gives 0.625, 0.5 gives 1 and 1
// gives 4. Both branches give 1 at 0.5, so the factor does not jump where they meet.
float CLayer::GrainScale(float s)
{
    return s < 0.5f ? 2.0f * s * s + 0.5f : 4.0f * s * s;
}

// Undoes GrainScale branch by branch, split at its value of 1: 0.625 gives 0.25 and 4 gives 1. The
// factor must be at least 0.5, since a smaller one puts a negative number under the square root.
float CLayer::GrainScaleInverse(float t)
{
    return t <= 1.0f ? std::sqrt((t - 0.5f) * 0.5f) : std::sqrt((t - 1.0f) * 0.25f + 0.25f);
}

CLayer::CLayer()
{
    m_nType = kLayerTypePaint;
    m_bVisible = 1;
    m_nBlendMode = 0;
}

CLayer::~CLayer()
{
    // The overlay of a transform this layer started may still hold it as its target.
    if (m_Transform.host)
        m_Transform.host->DropTarget(this);
    ReplaceGrain(nullptr);
}

int32_t CLayer::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (id == ResourceIds::kMsgPaperSettings)
        return AccessPaperSettings(reinterpret_cast<CCanvasPresetInfo*>(data), set);
    return CLayerBase::OnMessage(id, sender, data, extra, set);
}

int32_t CLayer::IsEmpty()
{
    return m_CellMap.HasNoPaint();
}

int32_t CLayer::GetWidth()
{
    return m_CellMap.Width();
}

int32_t CLayer::GetHeight()
{
    return m_CellMap.Height();
}

vCPoint CLayer::GetSize()
{
    return vCPoint { GetWidth(), GetHeight() };
}

// The cell map is resized first because SetImageSize takes the dirty rectangle from its bounds. A
// preview size below 1 in either direction leaves the image as it is.
int32_t CLayer::SetSize(int32_t width, int32_t height)
{
    if (int32_t result = m_CellMap.SetSize(width, height))
        return result;
    vCPoint preview = GetPreviewSize();
    if (preview.x >= 1 && preview.y >= 1)
        return SetImageSize(preview.x, preview.y);
    return kResultOK;
}

int32_t CLayer::SetImageSize(int32_t width, int32_t height)
{
    if (m_Image.Width() == width && m_Image.Height() == height)
        return kResultOK;
    if (int32_t result = m_Image.SetSize(width, height))
        return result;
    // A resized preview matches none of the cells any more, so the whole map is marked for
    // redrawing. The early return for an unchanged size leaves the dirty rectangle untouched.
    m_rDirty = m_CellMap.Bounds();
    return kResultOK;
}

// The layer keeps its own copy and the caller keeps its image. The copy is made before AdoptGrain
// frees the old grain, so the image passed in may be the current one. Null, or a copy that cannot
// be made, leaves the layer without a grain.
void CLayer::ReplaceGrain(CImage8* image)
{
    CImage8* copy = nullptr;
    if (image) {
        copy = new (std::nothrow) CImage8(image->Width(), image->Height());
        if (copy && (!copy->IsValid() || CopyImage(copy, image) != 0)) {
            delete copy;
            copy = nullptr;
        }
    }
    AdoptGrain(copy);
}

// Takes ownership of the image, which must not be the grain already held, because that one is
// deleted here. The old identity is removed before its image goes, so that CGrainRegistry::CopyOf
// cannot reach a deleted image. The new grain gets a new identity; 0 stands for no grain.
void CLayer::AdoptGrain(CImage8* image)
{
    // During a record read the grain held before it is kept until the read ends (restored on failure).
    bool keepOld = m_bReading && m_pPaperGrain == m_Saved.grain;
    if (m_pPaperGrain && !keepOld) {
        CGrainRegistry::Get().Remove(m_nGrainIdentity);
        delete m_pPaperGrain;
    }
    m_pPaperGrain = image;
    m_nGrainIdentity = image ? CGrainRegistry::Get().Add(image) : 0;
}

void CLayer::SetPaperGrain(CImage8* image)
{
    // AccessPaperSettings hands out the layer's own pointer, so settings that were read, edited
    // and sent back arrive with the same grain. That is no change: it costs no copy, keeps the
    // identity and raises no lock notice.
    if (image == m_pPaperGrain)
        return;
    if (IsLockAll()) {
        // A notice to the interface; its answer is not needed.
        (void)RefuseLocked();
        return;
    }
    ReplaceGrain(image);
}

// Scale and depth are stored without asking the locks; only SetPaperGrain asks, and it has no
// result to return. AccessPaperSettings therefore checks the locks before it calls this.
int32_t CLayer::SetPaperSettings(const CCanvasPresetInfo* info)
{
    m_fPaperScale = info->fScale;
    m_fPaperDepth = info->fDepth;
    SetPaperGrain(info->pGrain);
    return kResultOK;
}

// Works in both directions: with set, info is applied to the layer, the preview is refreshed and
// the change is announced; without it, info is filled from the layer. Reading is allowed on a
// locked layer.
int32_t CLayer::AccessPaperSettings(CCanvasPresetInfo* info, int32_t set)
{
    if (!info)
        return kResultOK;
    if (set) {
        if (IsLockAll() || IsPaintLocked())
            return RefuseLocked();
        if (int32_t result = SetPaperSettings(info))
            return result;
        // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
        (void)UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
        return NotifyBackbone(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 0);
    }
    info->nColour = 0;
    info->nOpacity = 0;
    info->fScale = m_fPaperScale;
    info->fDepth = m_fPaperDepth;
    info->fShine = 0.0f;
    info->fReflect = 0.0f;
    // This is the layer's own image, not a copy: the receiver must not delete it, and it lasts
    // only until the layer's grain is replaced.
    info->pGrain = m_pPaperGrain;
    return kResultOK;
}

int32_t CLayer::AddTileRects(CRegion* region)
{
    return region ? m_CellMap.AddTileRects(*region) : kResultOK;
}

vCRect CLayer::GetPaintedBounds(CImage16* mask)
{
    vCRect bounds;
    m_CellMap.GetPaintBounds(&bounds, mask);
    return bounds;
}

int32_t CLayer::Clear()
{
    if (IsLockAll() || IsPaintLocked())
        return RefuseLocked();
    m_CellMap.Clear();
    return UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
}

namespace {

// Visits every existing cell of the map (no tile is made).
template<typename Visit> void ForEachExistingCell(CPaintCellMap& map, Visit&& visit)
{
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            if (PaintCell* cell = nav.NextCell(1))
                visit(cell, x, y);
        }
    }
}

// Visits every cell of the map, null where a tile is missing, until visit returns false.
template<typename Visit> void ForEachCell(CPaintCellMap& map, Visit&& visit)
{
    CPaintCellNav nav(&map, nullptr);
    for (int32_t y = 0; y < nav.Height(); ++y) {
        nav.Position(0, y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            // NextCell moves on by one cell even where it returns null, which keeps x and y in
            // step with the navigator.
            if (!visit(nav.NextCell(1), x, y))
                return;
        }
    }
}

} // namespace

int32_t CLayer::ClearCellFlags()
{
    if (IsLockAll() || IsPaintLocked())
        return RefuseLocked();
    ForEachExistingCell(m_CellMap, [](PaintCell* cell, int32_t, int32_t) { cell->SetFlag(0); });
    return kResultOK;
}

// Sets the flag on painted cells and leaves the others as they were, so flags from an earlier pass
// remain unless ClearCellFlags runs first.
int32_t CLayer::MarkPaintedCells()
{
    if (IsLockAll() || IsPaintLocked())
        return RefuseLocked();
    ForEachExistingCell(m_CellMap, [](PaintCell* cell, int32_t, int32_t) {
        if (cell->HasPaint())
            cell->SetFlag(1);
    });
    return kResultOK;
}

// Presses the grain's relief into the paint thickness. It works only on a layer covered
// throughout: one missing tile or one cell with alpha below 253 makes it return kResultOK with
// nothing changed. That check also lets the later passes use each cell without testing for null.
// Thickness is only ever raised, while sheen and metal are set on every cell.
int32_t CLayer::ImprintPaperGrain(int32_t baseThickness)
{
    if (IsLockAll() || IsPaintLocked())
        return RefuseLocked();
    bool covered = m_CellMap.IsAllocated();
    ForEachCell(m_CellMap, [&covered](PaintCell* cell, int32_t, int32_t) {
        if (!cell || cell->Alpha() < 0xFD)
            covered = false;
        return covered;
    });
    if (!covered)
        return kResultOK;
    CImage8* grain = m_pPaperGrain && m_pPaperGrain->HasBuffer() ? m_pPaperGrain : nullptr;
    const int32_t signedDepth = RoundHalfAway(static_cast<double>(m_fPaperDepth) * 512.0);
    // A negative depth inverts the grain: as in the compositor, the grain is counted from the other
    // side (g' = 255 - g) at the depth's magnitude.
    const bool inverted = signedDepth < 0;
    const int32_t depth = inverted ? -signedDepth : signedDepth;
    auto raise = [](PaintCell* cell, int64_t t) {
        int64_t thickness = std::max<int64_t>(cell->thickness, std::clamp<int64_t>(t, 0, 65535));
        cell->thickness = static_cast<uint16_t>(thickness);
        cell->sheen = 251;
        cell->metal = 0;
    };
    if (!grain) {
        ForEachCell(m_CellMap, [&](PaintCell* cell, int32_t, int32_t) {
            raise(cell, baseThickness);
            return true;
        });
        return kResultOK;
    }
    CImNav8 nav(grain);
    const int32_t gw = nav.Width();
    const int32_t gh = nav.Height();
    // The step is the inverse of the grain's size factor in units of 1/65536: 65536 at slider
    // position 0.5, and 16384 at position 1, where the grain is four times as large.
    const int64_t step = RoundHalfAway(65536.0 / static_cast<double>(GrainScale(m_fPaperScale)));
    // Centres the grain on the layer and then shifts it by the offset: a grain 512 wide on a layer
    // 1000 wide with offset 10 starts at (512 - 1000) / 2 - 10 = -254.
    const int64_t originX = RoundHalfAway((gw - GetWidth()) * 0.5 - static_cast<double>(m_ptGrainOffset.x));
    const int64_t originY = RoundHalfAway((gh - GetHeight()) * 0.5 - static_cast<double>(m_ptGrainOffset.y));
    const PaperGrainSampler sampler(nav, step, originX, originY, inverted);
    uint32_t lowest = 0, top = 0;
    sampler.Range(&lowest, &top);
    // Starting from the highest grain value keeps the result at or above baseThickness. With depth
    // 256 (a paper depth of 0.5), base 100 and top 200, raised is 300: a cell over grain 200 gets
    // 100 and one over grain 50 gets 250.
    const int64_t raised = baseThickness + ((static_cast<int64_t>(top) * depth) >> 8);
    // t = raised - ((g depth) >> 8) with g the grain under the cell; thickness = max(thickness, t).
    ForEachCell(m_CellMap, [&](PaintCell* cell, int32_t x, int32_t y) {
        const uint32_t g = sampler.At(x, y);
        raise(cell, raised - ((static_cast<int64_t>(g) * depth) >> 8));
        return true;
    });
    return kResultOK;
}

// The first pass finds the box around all cells with alpha 1 or more, the second copies their
// alpha into an image widened by margin on each side. With paint in columns 10 to 19 and a margin
// of 2, the image is 14 wide, offset x is 8 and column 10 lands at 2. The caller owns the image.
// Null means no paint, a size out of range or no memory, and offset is then not written.
CImage8* CLayer::MakeCoverageMask(int32_t margin, vCPoint* offset)
{
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    ForEachExistingCell(m_CellMap, [&](PaintCell* cell, int32_t x, int32_t y) {
        if (cell->Alpha() >= 1) {
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    });
    if (maxX < 0)
        return nullptr;
    // Computed in 64 bits so that a large margin cannot overflow before the range check.
    int64_t w = int64_t { maxX } - minX + 1 + 2 * int64_t { margin };
    int64_t h = int64_t { maxY } - minY + 1 + 2 * int64_t { margin };
    if (w < 1 || h < 1 || w > CPaintCellMap::kMaxSide * 2 || h > CPaintCellMap::kMaxSide * 2)
        return nullptr;
    CImage8* image = new (std::nothrow) CImage8(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!image || !image->IsValid()) {
        delete image;
        return nullptr;
    }
    if (offset)
        *offset = vCPoint { minX - margin, minY - margin };
    CImNav8 nav(image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        std::fill_n(nav.PixelRow(y), nav.Width(), uint8_t { 0 });
    ForEachExistingCell(m_CellMap, [&](PaintCell* cell, int32_t x, int32_t y) {
        if (cell->Alpha() >= 1)
            nav.PixelRow(y - minY + margin)[x - minX + margin] = static_cast<uint8_t>(cell->Alpha());
    });
    return image;
}

// Makes this layer a duplicate of another paint layer, including its lock flags. The locks asked
// at the start are this layer's own, before the source's are copied over them.
int32_t CLayer::CopyFrom(CLayerBase* other)
{
    if (!other || GetType() != kLayerTypePaint || other->GetType() != GetType())
        return kResultBadArgument;
    if (IsLockAll() || IsPaintLocked())
        return RefuseLocked();
    CLayer* source = static_cast<CLayer*>(other);
    if (int32_t result = SetSize(source->GetWidth(), source->GetHeight()))
        return result;
    m_fPaperDepth = source->m_fPaperDepth;
    m_fPaperScale = source->m_fPaperScale;
    m_fOpacity = source->m_fOpacity;
    m_bVisible = source->m_bVisible;
    m_nBlendMode = source->m_nBlendMode;
    m_nBumpBlend = source->m_nBumpBlend;
    m_bLocked = source->m_bLocked;
    m_bPaintLocked = source->m_bPaintLocked;
    m_bPositionLocked = source->m_bPositionLocked;
    m_bLockAll = source->m_bLockAll;
    m_bExtra = source->m_bExtra;
    // ReplaceGrain is used rather than SetPaperGrain because it does not ask the locks, which by
    // now are the ones copied from the source.
    if (!source->m_pPaperGrain)
        ReplaceGrain(nullptr);
    else if (source->m_pPaperGrain != m_pPaperGrain)
        ReplaceGrain(source->m_pPaperGrain);
    if (int32_t result = m_CellMap.CopyFrom(&source->m_CellMap))
        return result;
    m_rDirty = m_CellMap.Bounds();
    // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
    (void)UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
    return kResultOK;
}

// Copies size, settings and cells to the target through its setters and gives up this layer's own
// grain. Unlike CopyFrom it does not pass on the lock flags. It also switches off the preview
// refresh shared by all layers.
int32_t CLayer::CopyInto(CLayer* target)
{
    if (!target)
        return kResultBadArgument;
    if (int32_t result = target->SetSize(GetWidth(), GetHeight()))
        return result;
    target->SetOpacity(GetOpacity());
    target->SetBlendMode(GetBlendMode());
    target->SetBumpBlend(GetBumpBlend());
    target->SetName(GetName());
    target->SetPaperDepth(GetPaperDepth());
    target->SetPaperScale(GetPaperScale());
    // The target counts as visible while its preview is drawn; it takes over this layer's real
    // visibility afterwards.
    target->SetVisible(1);
    if (int32_t result = target->m_CellMap.CopyFrom(&m_CellMap))
        return result;
    // SetPaperGrain makes its own copy, so this layer's image can be deleted next. In the reverse
    // order the target would be passed null.
    target->SetPaperGrain(m_pPaperGrain);
    ReplaceGrain(nullptr);
    // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
    (void)target->UpdateWholePreview(vCRPoint { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) });
    target->SetVisible(IsVisible());
    SetPreviewRefresh(0);
    return kResultOK;
}

// Blends columns x0 up to but not including x1 of line y into row, where row[0] belongs to the x0
// passed in. Hidden or fully transparent layers and lines outside the layer leave row untouched.
void CLayer::CompositeOnto(int32_t index, int32_t x0, int32_t x1, int32_t y, uint32_t* row, float multiplier)
{
    if (!IsContentLayer())
        return;
    int32_t a = LayerWeight(GetOpacity(), multiplier);
    if (a <= 0 || !IsVisible())
        return;
    if (!IsEffectivelyVisible() || GetEffectiveOpacity() == 0.0f)
        return;
    const int32_t width = GetWidth();
    if (y < 0 || y >= GetHeight())
        return;
    // Kept from before the clipping: with x0 = -5 the loop starts at column 0, which belongs in
    // row[5].
    const int32_t rowX0 = x0;
    x0 = std::max(0, x0);
    x1 = std::min(x1, width);
    if (x1 <= x0)
        return;
    CPaintCellNav nav(&m_CellMap, nullptr);
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, GetBlendMode(), kLayerOverGamma);
    const GammaTables* tables = &GetGammaTables();
    const uint32_t ua = static_cast<uint32_t>(a);
    // q = a (p >> 8) in 8.24: the cell's alpha scaled by a / 256; cells below alpha 1 are skipped.
    // source = (q >> 24) << 24 | (p & 0xFFFFFF); row[x - rowX0] = blend(row[x - rowX0], source).
    nav.Position(x0, y);
    for (int32_t x = x0; x < x1; ++x) {
        PaintCell* cell = nav.NextCell(1);
        if (!cell)
            continue;
        uint32_t p = cell->colour;
        // With a = 128 a cell of alpha 255 gives alpha 127, and a cell of alpha 1 stays below 1 <<
        // 24 and is skipped. The 64-bit product leaves room for weights above 256, whose alpha is
        // then capped at 255.
        uint64_t q = static_cast<uint64_t>(ua) * (p >> 8);
        if (q < (uint64_t { 1 } << 24))
            continue;
        uint64_t alpha = q >> 24;
        uint32_t source = (static_cast<uint32_t>(alpha > 255 ? 255 : alpha) << 24) | (p & 0xFFFFFFu);
        LayerBlendPixel(&pair, &row[x - rowX0], &row[x - rowX0], &source, tables, DissolvePosition(width, y, index, x));
    }
}

void CLayer::AddDirtyRect(const vCRect& rect)
{
    if (m_rDirty.left != m_rDirty.right && m_rDirty.top != m_rDirty.bottom) {
        m_rDirty.left = std::min(m_rDirty.left, rect.left);
        m_rDirty.top = std::min(m_rDirty.top, rect.top);
        m_rDirty.right = std::max(m_rDirty.right, rect.right);
        m_rDirty.bottom = std::max(m_rDirty.bottom, rect.bottom);
    } else {
        m_rDirty = rect;
    }
}

int32_t CLayer::PageOutCells()
{
    return m_CellMap.PageOut();
}

int32_t CLayer::PageInCells()
{
    return m_CellMap.PageIn();
}

int32_t CLayer::IsPagedIn()
{
    return m_CellMap.IsPagedOut() ? 0 : 1;
}
