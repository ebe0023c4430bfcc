// Editing placed stickers: instance requests from the sticker manager, the eraser's dabs, the transform
// overlay's link and callback, the transform tools' press and the layer's sticker messages. Every edit
// clears the instance's old cells, changes and renders it, and composites every instance meeting the
// old and new areas again; each records its undo step through the canvas.
#include <stickers/CStickerLayer.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>

#include <app/CAppBase.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CanvasHosts.h>
#include <canvas/LayerTransformHost.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerSheetTable.h>

#include <resources/ResourceIds.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Limit for positions taken from requests and from the overlay, on either side of zero. At this
// size a float still resolves steps of 1/16, so a held position keeps a usable fraction.
constexpr float kLargestPosition = 1.0e6f;

// Edges are half-open, so rectangles that only touch do not overlap: spans 0..10 and 10..20 give
// false, while 0..10 and 9..20 give true.
bool Overlaps(const vCRect& a, const vCRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// v held to [low, high]; NaN gives fallback.
float Held(float v, float low, float high, float fallback)
{
    // Only NaN compares unequal to itself. The test has to come before the clamp, which would hand
    // a NaN straight back; infinities are simply held to the nearer limit.
    return v == v ? std::clamp(v, low, high) : fallback;
}

// Halves away from zero, held to the int range.
int32_t Rounded(float v)
{
    // 2.5 becomes 3 and -2.5 becomes -3. The limit of 2.0e9 lies inside the int32_t range, so a
    // huge or infinite input still converts to a defined value.
    const double r = std::round(static_cast<double>(v));
    return static_cast<int32_t>(std::clamp(r, -2.0e9, 2.0e9));
}

vCPoint HitPoint(vCRPoint p)
{
    return vCPoint { Rounded(p.x), Rounded(p.y) };
}

} // namespace

int32_t CStickerLayer::PositionInCanvas() const
{
    // Requests name a layer by this position, and it is searched for again on each call because
    // the list may have been reordered since the last one.
    if (!m_pCanvas)
        return -1;
    const CLayerManager* stack = m_pCanvas->GetLayerManager();
    for (int32_t i = 0; i < stack->GetCount(); ++i) {
        if (stack->GetLayers()[i] == this)
            return i;
    }
    return -1;
}

// Callers pass the placement as it was before their edit and call this first, since that old state
// is what undo has to bring back. Without a canvas there is no history and the step is silently
// skipped.
void CStickerLayer::RecordStep(int32_t type, int32_t index, const SStickerPlacement& placement, int32_t newIndex)
{
    if (!m_pCanvas)
        return;
    // The history copies the placement from byte 20 of the instance block it is handed.
    alignas(8) uint8_t block[20 + sizeof(SStickerPlacement)] {};
    // The first 20 bytes stay zero; only the placement behind them is filled in. The block lives
    // on this stack frame, so its address is good only until the canvas call returns.
    std::memcpy(block + 20, &placement, sizeof(SStickerPlacement));
    const auto words = reinterpret_cast<PXMsgWord>(block);
    switch (type) {
    case kAdded:
        m_pCanvas->UndoStickerAdded(this, index, words);
        break;
    case kRemoved:
        m_pCanvas->UndoStickerRemoved(this, index, words);
        break;
    case kChanged:
        m_pCanvas->UndoStickerChanged(this, index, words);
        break;
    // Reordering lands here and is the one case that uses newIndex; the other three ignore it.
    default:
        m_pCanvas->UndoStickerChangedEx(this, index, newIndex, words);
        break;
    }
}

// Shared last stage of request edits and overlay drags. It records no undo step and checks no
// lock, so callers must do both beforehand, while the instance still has its old placement.
int32_t CStickerLayer::ReplacePlacement(int32_t index, const SStickerPlacement& placement, vCRect* changed)
{
    SStickerInstance* instance = InstanceAt(index);
    if (!instance)
        return kResultBadArgument;
    if (m_pCanvas)
        m_pCanvas->ResetDirtySpans();
    // The old bounds must be copied before rendering, which gives the instance new ones. Without
    // them the cells the sticker used to cover would keep its old image.
    const vCRect before = instance->rBounds;
    instance->placement = placement;
    // A render failure is held back until the end, so the cells are still rebuilt, the canvas
    // redrawn and the changed area reported before the caller learns of it.
    const int32_t rendered = RenderStickerInstance(instance, 1, RenderTarget());
    const vCRect areas[2] = { before, instance->rBounds };
    if (int32_t result = RenderRegion(areas, 2))
        return result;
    vCRect area {};
    UniteRect(&area, before);
    UniteRect(&area, instance->rBounds);
    if (m_pCanvas && !IsEmptyRect(area)) {
        // Bounds here are half-open, while the redraw takes inclusive edges: a span 10..20 is
        // passed as 10..19.
        const vCRect inclusive { area.left, area.top, area.right - 1, area.bottom - 1 };
        // A failed display composite leaves a stale picture that the next redraw mends.
        (void)m_pCanvas->RecompositeAndRedraw(&inclusive, 1);
    }
    if (changed)
        *changed = area;
    return rendered;
}

// Works in both directions on the same request. A request for another layer or a missing instance
// returns 0 with the request untouched, so a 0 alone does not prove that it was filled or applied.
int32_t CStickerLayer::TransformInstance(SStickerRequest* request, int32_t apply)
{
    if (!request || !m_pCanvas || request->nLayer != PositionInCanvas())
        return kResultOK;
    SStickerInstance* instance = InstanceAt(request->nInstance);
    if (!instance)
        return kResultOK;
    const SStickerPlacement& p = instance->placement;
    if (!apply) {
        request->fX = p.fX;
        request->fY = p.fY;
        request->fScale = p.fScale;
        request->fRotation = p.fRotation;
        request->fHue = p.fHue;
        request->fLightness = p.fLightness;
        request->fSaturation = p.fSaturation;
        request->fOpacity = p.fOpacity;
        request->nShadowColour = p.nShadowColour;
        request->fShadowSoftness = p.fShadowSoftness;
        request->nShadowOffsetX = p.nShadowOffsetX;
        request->nShadowOffsetY = p.nShadowOffsetY;
        // The order position is the list index itself, so a caller that queries, alters one value
        // and applies the request again leaves the stacking as it was.
        request->nOrder = request->nInstance;
        request->aBounds[0] = instance->rBounds.left;
        request->aBounds[1] = instance->rBounds.top;
        request->aBounds[2] = instance->rBounds.right;
        request->aBounds[3] = instance->rBounds.bottom;
        request->nSheet = p.nSheet;
        request->nStickerIndex = p.nStickerIndex;
        return kResultOK;
    }
    // The lock is tested only on the apply path; a locked layer can still be queried.
    if (LockedForEditing())
        return RefuseLocked();
    // The request comes from dialogs and scripts: every value is held to the placement's ranges.
    SStickerPlacement next = p;
    // A NaN position keeps the present one, while a NaN hue, lightness, saturation or softness
    // falls back to 0. The flips, sheet and sticker index are not taken from the request and carry
    // over through the copy.
    next.fX = Held(request->fX, -kLargestPosition, kLargestPosition, p.fX);
    next.fY = Held(request->fY, -kLargestPosition, kLargestPosition, p.fY);
    next.fScale = ClampStickerScale(request->fScale);
    next.fRotation = WrapStickerRotation(request->fRotation);
    next.fHue = Held(request->fHue, -1.0f, 1.0f, 0.0f);
    next.fLightness = Held(request->fLightness, -1.0f, 1.0f, 0.0f);
    next.fSaturation = Held(request->fSaturation, -1.0f, 1.0f, 0.0f);
    next.fOpacity = ClampStickerOpacity(request->fOpacity);
    next.nShadowColour = request->nShadowColour;
    next.fShadowSoftness = Held(request->fShadowSoftness, 0.0f, 50.0f, 0.0f);
    next.nShadowOffsetX = std::clamp(request->nShadowOffsetX, -20, 20);
    next.nShadowOffsetY = std::clamp(request->nShadowOffsetY, -20, 20);

    const int32_t from = request->nInstance;
    // With four instances, a requested order of 9 becomes 3 and -2 becomes 0. The held value is
    // written back so that the caller sees the position really used.
    const int32_t to = std::clamp(request->nOrder, 0, InstanceCount() - 1);
    request->nOrder = to;
    vCRect area {};
    if (to != from) {
        // A move and a placement change in one request make a single undo step: the old placement
        // together with both indices. It must be recorded before the list changes, while from
        // still names this instance.
        RecordStep(kReordered, from, p, to);
        SStickerInstance* moved = m_aInstances[from];
        // The target index counts in the finished list. Moving 1 to 3 among A B C D first leaves A
        // C D, then inserting at 3 gives A C D B.
        m_aInstances.RemoveAt(from);
        // Removing one entry leaves room for it: putting it back cannot need memory.
        (void)m_aInstances.InsertAt(to, moved);
        // Keeps the request naming the same sticker after the move, so it can be sent again as it
        // stands.
        request->nInstance = to;
    } else {
        RecordStep(kChanged, from, p);
    }
    return ReplacePlacement(to, next, &area);
}

// Walks from the end of the list because the last instance is drawn on top; the first hit is
// therefore the one the user sees.
int32_t CStickerLayer::HitTestInstance(vCRPoint point) const
{
    const vCPoint at = HitPoint(point);
    for (int32_t i = m_aInstances.GetCount() - 1; i >= 0; --i) {
        if (StickerInstanceContains(*m_aInstances[i], at))
            return i;
    }
    return -1;
}

int32_t CStickerLayer::EraseInstancesAt(vCRPoint point, float radius, float amount, vCRect* changed)
{
    if (changed)
        *changed = vCRect {};
    if (!m_pCanvas)
        return kResultBadArgument;
    const CLayerManager* stack = m_pCanvas->GetLayerManager();
    // The empty stack must be ruled out first, as the clamp needs an upper limit of at least 0 and
    // the lookup needs an entry.
    if (stack->GetCount() == 0 || stack->GetLayers()[std::clamp(stack->GetCurrent(), 0, stack->GetCount() - 1)] != this)
        return kResultBadArgument;
    if (LockedForEditing())
        return RefuseLocked();
    const float r = Held(radius, 0.0f, 1.0e6f, 0.0f);
    const float a = Held(amount, 0.0f, 1.0f, 0.0f);
    // The dab's square, widened by one on each side to cover rounding. A point at x 100 with
    // radius 10 gives trunc(90.5) - 1 = 89 and trunc(110.5) + 1 = 111.
    const vCRect eraser { static_cast<int32_t>(std::trunc(point.x - r + 0.5f)) - 1,
        static_cast<int32_t>(std::trunc(point.y - r + 0.5f)) - 1,
        static_cast<int32_t>(std::trunc(point.x + r + 0.5f)) + 1,
        static_cast<int32_t>(std::trunc(point.y + r + 0.5f)) + 1 };
    // Counts the stickers allowed after the first. An amount of 0.5 gives trunc(25.5) = 25, so one
    // dab removes at most 26; an amount of 0 still removes one.
    int32_t budget = static_cast<int32_t>(std::trunc(a * 50.0f + 0.5f));
    const vCPoint centre = HitPoint(point);
    vCRect area {};
    bool first = true;
    // Going downwards serves two ends: the topmost stickers go first, and removing entry i leaves
    // the indices still to be visited unchanged.
    for (int32_t i = m_aInstances.GetCount() - 1; i >= 0; --i) {
        SStickerInstance* instance = m_aInstances[i];
        // Both tests must pass. The square is only a quick check on bounds; a sticker the centre
        // misses stays, however large the radius is.
        if (!Overlaps(instance->rBounds, eraser) || !StickerInstanceContains(*instance, centre))
            continue;
        if (!first) {
            if (budget <= 0)
                break;
            --budget;
        }
        first = false;
        // The bounds and the undo step must be taken before UnrenderInstance, which drops the
        // instance.
        UniteRect(&area, instance->rBounds);
        RecordStep(kRemoved, i, instance->placement);
        // The overlay knows its sticker by list index, which a removal can shift or invalidate, so
        // its transform ends before the list changes.
        if (m_pOverlayHost) {
            m_pOverlayHost->DropTarget(this);
            m_pOverlayHost = nullptr;
        }
        if (int32_t result = UnrenderInstance(i, 1))
            return result;
    }
    if (IsEmptyRect(area))
        return kResultOK;
    // One pass over the united area, after the loop, brings back what lay under all the removed
    // stickers instead of compositing once per sticker.
    if (int32_t result = RenderRegion(&area, 1))
        return result;
    if (changed)
        *changed = area;
    return kResultOK;
}

int32_t CStickerLayer::LinkInstanceAt(vCRPoint point)
{
    // Tested here as well as in LinkTransformOverlay so that a pick on a locked layer quietly
    // answers 2 and never reaches the refusal there.
    if (LockedForPlacement())
        return 2;
    const int32_t index = HitTestInstance(point);
    return index < 0 ? 2 : LinkTransformOverlay(index);
}

int32_t CStickerLayer::LinkTransformOverlay(int32_t index)
{
    SStickerInstance* instance = InstanceAt(index);
    if (!instance)
        return kResultBadArgument;
    if (LockedForPlacement())
        return RefuseLocked();
    if (!m_pCanvas)
        return kResultOK;
    CStickerSheet* sheet = nullptr;
    bool stale = false;
    const CSticker* sticker = ResolvePlacementSticker(instance->placement, &sheet, &stale);
    // A placement whose sticker or sheet cannot be found is no error: the call returns 0 and no
    // transform starts.
    if (!sticker || !sheet)
        return kResultOK;
    // The sticker's drawn size without the scale, which the overlay shows as its own scale.
    SStickerPlacement unscaled = instance->placement;
    // Scale and rotation are handed over separately below. Leaving them in the geometry would
    // apply them twice: a sticker 100 wide at scale 2 would get a box 200 wide and then be doubled
    // again.
    unscaled.fScale = 1.0f;
    unscaled.fRotation = 0.0f;
    StickerGeometry geometry;
    if (!ComputeStickerGeometry(unscaled, *sheet, *sticker, &geometry))
        return kResultOK;
    const SStickerPlacement& p = instance->placement;
    CXFormInfo info;
    info.nFlags = CXFormInfo::kMovable | CXFormInfo::kRotatable | CXFormInfo::kScalable | CXFormInfo::kMirrorToggles;
    // The box is centred on the origin, so the position passed below is the sticker's centre: a
    // drawn width of 100 gives -50 to 50.
    info.rBounds = vCRRect { -geometry.drawnWidth / 2.0f, -geometry.drawnHeight / 2.0f, geometry.drawnWidth / 2.0f,
        geometry.drawnHeight / 2.0f };
    info.ptScale = vCRPoint { p.fScale, p.fScale };
    // The overlay turns the opposite way to the placement. ApplyOverlayTransform negates the angle
    // again, and the two signs must change together.
    info.fRotation = -p.fRotation;
    info.ptPosition = vCRPoint { p.fX, p.fY };
    info.nMirrorH = p.nHorizontalFlip;
    info.nMirrorV = p.nVerticalFlip;
    m_pOverlayHost = &m_pCanvas->OverlayHost();
    // The index travels as the user value and comes back as userLow in ApplyOverlayTransform. It
    // is not updated when the list changes, so removals have to drop the target.
    m_pOverlayHost->StartTransform(&info, &CStickerLayer::ApplyOverlayTransform, this, index);
    return kResultOK;
}

int32_t CStickerLayer::ApplyOverlayTransform(void* target, uint32_t userLow, uint32_t, CXFormInfo* record, int32_t code)
{
    auto* layer = static_cast<CStickerLayer*>(target);
    if (!layer || !layer->m_pCanvas)
        return kResultOK;
    const auto index = static_cast<int32_t>(userLow);
    const int32_t count = layer->InstanceCount();
    if (index < 0 || index >= count)
        return kResultBadArgument;
    if (code == 9 || code == 8) {
        // Code 9 steps down the list and code 8 up, both wrapping: of three instances, 9 at index
        // 0 leads to 2 and 8 at index 2 leads to 0. With a single instance nothing is relinked.
        const int32_t other = code == 9 ? (index == 0 ? count - 1 : index - 1) : (index + 1) % count;
        if (other != index)
            (void)layer->LinkTransformOverlay(other); // a locked layer has told the painter
        return kResultOK;
    }
    // Clearing the flag lets the next real change record a fresh undo step.
    if (code == 0)
        layer->m_bOverlayStepRecorded = false;
    if (record) {
        const SStickerPlacement& p = layer->m_aInstances[index]->placement;
        SStickerPlacement next = p;
        next.fX = Held(record->ptPosition.x, -kLargestPosition, kLargestPosition, p.fX);
        next.fY = Held(record->ptPosition.y, -kLargestPosition, kLargestPosition, p.fY);
        next.fRotation = WrapStickerRotation(-record->fRotation);
        // Shift held turns in steps of 1/24 of a turn.
        auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
        // A rotation of 0.11 gives 0.11 x 24 + 0.5 = 3.14, cut to 3, and so becomes 3/24 = 0.125.
        if (app && app->IsShiftDown())
            next.fRotation = WrapStickerRotation(std::trunc(next.fRotation * 24.0f + 0.5f) / 24.0f);
        next.fScale = ClampStickerScale(record->ptScale.x);
        next.nHorizontalFlip = record->nMirrorH ? 1 : 0;
        next.nVerticalFlip = record->nMirrorV ? 1 : 0;
        // An unchanged placement neither renders nor records, so merely touching the handles
        // leaves no undo step.
        if (std::memcmp(&next, &p, sizeof(SStickerPlacement)) != 0 && !layer->LockedForPlacement()) {
            // Only the first change of a transform is recorded, with the placement from before it.
            // One undo therefore takes back the whole drag, not its last movement.
            if (!layer->m_bOverlayStepRecorded) {
                layer->RecordStep(kChanged, index, p);
                layer->m_bOverlayStepRecorded = true;
            }
            vCRect area {};
            if (int32_t result = layer->ReplacePlacement(index, next, &area))
                return result;
        }
    }
    if (code == 11 && layer->PositionInCanvas() >= 0) {
        (void)layer->NotifyBackbone(ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(layer),
            reinterpret_cast<PXMsgWord>(layer->m_pCanvas), 0); // a notice
    } else if (code == 10 && layer->m_bOverlayStepRecorded) {
        // The cancel has put the start placement back; its step goes with it.
        if (CLayerUndoRecorder* undo = layer->m_pCanvas->GetLayerManager()->GetUndoRecorder())
            (void)undo->DiscardLastStep();
        layer->m_bOverlayStepRecorded = false;
    }
    return kResultOK;
}

int32_t CStickerLayer::TransformInstanceByTool(int32_t, vCRPoint point)
{
    // A locked layer answers 0 here without the notice that LinkTransformOverlay would give.
    if (!m_pCanvas || LockedForPlacement())
        return kResultOK;
    const int32_t index = HitTestInstance(point);
    if (index < 0)
        return kResultOK;
    // The drag comes through the overlay: the touched sticker shows its handles there.
    if (int32_t result = LinkTransformOverlay(index))
        return result;
    if (PositionInCanvas() >= 0) {
        (void)NotifyBackbone(ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(m_pCanvas), 0); // a notice
    }
    return 2;
}

void CStickerLayer::ReplaceSheet(const CStickerSheet* old, CStickerSheet* replacement)
{
    if (!old || !replacement)
        return;
    const StickerRenderTarget target = RenderTarget();
    // Runs from the end because entries are removed on the way. If a sheet of five stickers is
    // replaced by one of three, instances with index 0 to 2 move over and those with 3 or 4 are
    // deleted.
    for (int32_t i = m_aInstances.GetCount() - 1; i >= 0; --i) {
        SStickerInstance* instance = m_aInstances[i];
        if (instance->placement.nSheet != old->Handle())
            continue;
        if (instance->placement.nStickerIndex >= 0 && instance->placement.nStickerIndex < replacement->StickerCount()) {
            instance->placement.nSheet = replacement->Handle();
            // A sticker that cannot be drawn keeps its old image until the next render.
            (void)RenderStickerInstance(instance, 1, target);
        } else {
            // The overlay must let go of the layer before the instance is deleted, since its
            // stored index could then name another sticker or none.
            if (m_pOverlayHost) {
                m_pOverlayHost->DropTarget(this);
                m_pOverlayHost = nullptr;
            }
            delete instance;
            m_aInstances.RemoveAt(i);
        }
    }
}

int32_t CStickerLayer::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    switch (id) {
    // Leaves the switch rather than returning, so the paint layer also gets this message.
    case ResourceIds::kMsgLayerStickerC:
        if (set && sender && data)
            ReplaceSheet(reinterpret_cast<const CStickerSheet*>(sender), reinterpret_cast<CStickerSheet*>(data));
        break;
    case ResourceIds::kMsgLayerStickerB:
        if (set && data) {
            if (LockedForEditing())
                return RefuseLocked();
            const auto* request = reinterpret_cast<const SStickerDeleteRequest*>(data);
            if (request->nLayer == PositionInCanvas() && request->nInstance >= 0
                && request->nInstance < InstanceCount()) {
                vCRect area {};
                // The final 1 asks for an undo step. The redraw that follows is done here because
                // the removal only reports its area.
                if (int32_t result = RemoveInstance(request->nInstance, &area, 1))
                    return result;
                if (m_pCanvas && !IsEmptyRect(area)) {
                    const vCRect inclusive { area.left, area.top, area.right - 1, area.bottom - 1 };
                    (void)m_pCanvas->RecompositeAndRedraw(&inclusive, 1); // a stale picture mends itself
                }
                return kResultOK;
            }
        }
        break;
    case ResourceIds::kMsgLayerStickerA:
        // Here set chooses the direction: clear fills the request, set applies it. A request for
        // another layer goes on to the paint layer's handler.
        if (data) {
            auto* request = reinterpret_cast<SStickerRequest*>(data);
            if (request->nLayer == PositionInCanvas())
                return TransformInstance(request, set);
        }
        break;
    default:
        break;
    }
    return CLayer::OnMessage(id, sender, data, extra, set);
}
