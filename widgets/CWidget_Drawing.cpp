// Drawing of CWidget: invalidation, the painter's-order and occlusion-aware drawing walks, the underlay
// pass, and the three effect groups.
//
// The image drawn into carries an origin that translates drawing coordinates: while a widget draws, its
// frame's top-left is added to the origin, so it draws in local coordinates. Every walk restores the
// origin before it returns, on success and on failure.
//
// Opacity: a widget's own drawing (content and effects) uses op = ((opacity field + 1) x incoming) >> 8,
// so a field of 255 passes the incoming opacity on and 0 gives 0; its children get op when the
// propagate flag is set, else 255.

#include <widgets/CWidget.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <widgets/CWidgetEffectBase.h>
#include <widgets/WidgetRects.h>

using namespace WidgetRects;

namespace {

// Moves an image's origin by a widget's top-left for the life of the object.
class OriginShift {
public:
    OriginShift(CImage* image, const vCRect& frame)
        : m_image(image)
    {
        if (m_image) {
            m_saved = m_image->Origin();
            m_image->SetOrigin({ m_saved.x + frame.left, m_saved.y + frame.top });
        }
    }
    ~OriginShift()
    {
        if (m_image)
            m_image->SetOrigin(m_saved);
    }
    OriginShift(const OriginShift&) = delete;
    OriginShift& operator=(const OriginShift&) = delete;

private:
    CImage* m_image;
    vCPoint m_saved;
};

// Effective opacity of an effect: ((opacity + 1) x effect opacity) >> 8, at most 255.
uint32_t EffectOpacity(uint32_t opacity, uint32_t effectOpacity)
{
    uint64_t v = (static_cast<uint64_t>(opacity > 255 ? 255 : opacity) + 1) * effectOpacity >> 8;
    return v > 255 ? 255 : static_cast<uint32_t>(v);
}

} // namespace

uint32_t CWidget::OwnOpacity(uint32_t incoming) const
{
    uint64_t field = m_opacity > 255 ? 255 : m_opacity;
    uint64_t v = (field + 1) * (incoming > 255 ? 255 : incoming) >> 8;
    return static_cast<uint32_t>(v);
}

// --- Invalidation. ---

int32_t CWidget::InvalidateRect(const vCRect& rect, int32_t redraw)
{
    if (!m_parent)
        return 0;
    if (m_visible && m_parent->m_visible) {
        vCRect r = Offset(rect, m_frame.left, m_frame.top);
        r = Intersect(r, m_extent);
        r = Intersect(r, { 0, 0, m_parent->GetWidth(), m_parent->GetHeight() });
        if (!IsEmpty(r))
            return m_parent->InvalidateRect(r, redraw);
    }
    if (redraw)
        return m_parent->Update();
    return 0;
}

int32_t CWidget::InvalidateParentRect(const vCRect& rect, int32_t redraw)
{
    if (m_parent) {
        vCRect r = Intersect(rect, { 0, 0, m_parent->GetWidth(), m_parent->GetHeight() });
        if (!IsEmpty(r))
            return m_parent->InvalidateRect(r, redraw);
        if (redraw)
            return m_parent->Update();
        return 0;
    }
    vCRect local = rect;
    ParentToLocalRect(local);
    return InvalidateRect(local, redraw);
}

int32_t CWidget::InvalidateFrameRect(const vCRect& rect, int32_t redraw)
{
    if (!m_parent)
        return 0;
    vCRect r = Intersect(Offset(rect, m_frame.left, m_frame.top), m_frame);
    if (IsEmpty(r))
        return redraw ? Update() : 0;
    if (IsPlain())
        return InvalidateThroughChildren(Offset(r, -m_frame.left, -m_frame.top), redraw);
    return m_parent->InvalidateRect(r, redraw);
}

int32_t CWidget::InvalidateExtent(int32_t redraw)
{
    if (IsPlain())
        return InvalidateAll(redraw);
    return InvalidateRect(LocalExtent(), redraw);
}

int32_t CWidget::InvalidateFrame(int32_t redraw)
{
    if (IsPlain())
        return InvalidateAll(redraw);
    return InvalidateRect({ 0, 0, GetWidth(), GetHeight() }, redraw);
}

int32_t CWidget::InvalidateAll(int32_t redraw)
{
    if (m_obltFlag)
        return InvalidateRect(LocalExtent(), redraw);
    return InvalidateThroughChildren(LocalExtent(), redraw);
}

int32_t CWidget::InvalidateThroughChildren(const vCRect& rect, int32_t redraw)
{
    // A widget that draws itself (opaque, or with effects) is marked whole.
    if (m_obltFlag || m_effects.HasAny()) {
        if (int32_t r = InvalidateRect(rect, 0))
            return r;
        return redraw ? Update() : 0;
    }

    // Every area is marked even after a failure, so one lost rectangle does not drop the rest; the first
    // failure is returned.
    const CRegion& opaque = m_opaqueParts.GetOpaqueRegion();
    const CRegion& seeThrough = m_opaqueParts.GetSeeThroughRegion();
    int32_t first = 0;
    for (int32_t i = 0; i < opaque.GetCount(); ++i) {
        vCRect part = opaque.GetRect(i);
        if (Meets(part, rect)) {
            m_obltFlag = 1;
            int32_t r = InvalidateRect(part, 0);
            m_obltFlag = 0;
            if (!first)
                first = r;
        }
    }

    // Elsewhere only what the children cover: a plain child passes it further down, any other child is
    // marked on this widget.
    int32_t pieces = seeThrough.GetCount();
    for (int32_t p = 0; p < (pieces ? pieces : 1); ++p) {
        vCRect area = pieces ? Intersect(seeThrough.GetRect(p), rect) : rect;
        if (IsEmpty(area))
            continue;
        for (int32_t i = 0; i < m_children.GetCount(); ++i) {
            CWidget* child = m_children[i];
            vCRect part = Intersect(area, child->m_extent);
            if (IsEmpty(part))
                continue;
            int32_t r = child->IsPlain()
                ? child->InvalidateThroughChildren(Offset(part, -child->m_frame.left, -child->m_frame.top), 0)
                : InvalidateRect(part, 0);
            if (!first)
                first = r;
        }
    }
    if (redraw) {
        int32_t r = Update();
        if (!first)
            first = r;
    }
    return first;
}

int32_t CWidget::Update()
{
    if (m_parent)
        return m_parent->Update();
    return 0;
}

// --- Drawing. ---

int32_t CWidget::Draw(const vCRect&, CImage*, uint32_t)
{
    return 0;
}

int32_t CWidget::DrawOverlay(const vCRect&, CImage*, uint32_t)
{
    return 0;
}

int32_t CWidget::DrawWithHook(const vCRect& clip, CImage* image, uint32_t opacity)
{
    const WidgetHook& hook = m_hooks.Slot(kHookDraw);
    if (hook.callback)
        return reinterpret_cast<WidgetDrawHookProc>(hook.callback)(hook.context, this, clip, image, opacity);
    return Draw(clip, image, opacity);
}

int32_t CWidget::DrawChild(const vCRect& clip, CImage* image, uint32_t opacity)
{
    return DrawLayers(clip, image, opacity, { &CWidget::DrawEffectGroup, &CWidget::DrawWithHook, &CWidget::DrawChild });
}

int32_t CWidget::DrawLayers(const vCRect& clip, CImage* image, uint32_t opacity, const LayerSteps& steps)
{
    if (!m_visible)
        return 0;
    vCRect c = Intersect(clip, m_extent);
    if (IsEmpty(c))
        return 0;
    c = Offset(c, -m_frame.left, -m_frame.top);
    OriginShift shift(image, m_frame);
    uint32_t op = OwnOpacity(opacity);
    uint32_t childOp = m_propFlag ? op : 255;

    if (int32_t r = (this->*steps.effects)(0, c, image, op))
        return r;
    // Content and children stay inside the frame; effects may use the whole extent.
    vCRect f = Intersect(clip, m_frame);
    bool hasFrame = !IsEmpty(f);
    f = Offset(f, -m_frame.left, -m_frame.top);
    if (hasFrame) {
        if (int32_t r = (this->*steps.content)(f, image, op))
            return r;
    }
    if (int32_t r = (this->*steps.effects)(1, c, image, op))
        return r;
    if (hasFrame) {
        for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
            if (int32_t r = (m_children[i]->*steps.child)(f, image, childOp))
                return r;
        }
    }
    return (this->*steps.effects)(2, c, image, op);
}

int32_t CWidget::DrawChildrenFrom(const vCRect& clip, CImage* image, uint32_t opacity, int32_t index)
{
    if (index >= m_children.GetCount())
        index = m_children.GetCount() - 1;
    for (int32_t i = index; i >= 0; --i) {
        if (int32_t r = m_children[i]->DrawChild(clip, image, opacity))
            return r;
    }
    return DrawEffectGroup(2, clip, image, opacity);
}

int32_t CWidget::DrawTree(const vCRect& clip, CImage* image, uint32_t opacity, vCRect& covered)
{
    if (!m_visible || m_drawing)
        return 0;
    vCRect c = Intersect(clip, m_extent);
    if (IsEmpty(c))
        return 0;
    OriginShift shift(image, m_frame);
    c = Offset(c, -m_frame.left, -m_frame.top);
    uint32_t eff = m_propFlag ? OwnOpacity(opacity) : 255;

    // Front to back: the first child that fully draws part of the clip ends the search; only what lies
    // in front of it is drawn over that part.
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CWidget* child = m_children[i];
        vCRect part = Intersect(c, child->m_frame);
        if (IsEmpty(part))
            continue;
        if (int32_t r = child->DrawTree(part, image, 255, covered))
            return r;
        if (!IsEmpty(covered)) {
            child->LocalToParentRect(covered);
            return DrawChildrenFrom(covered, image, eff, i - 1);
        }
    }

    if (m_obltFlag) {
        // Only the frame is covered by the content; an effect reaching outside it is left to the caller's
        // drawing of the rest of the clip, behind which the widgets further back are drawn.
        vCRect inFrame = Intersect(c, { 0, 0, GetWidth(), GetHeight() });
        if (!IsEmpty(inFrame)) {
            if (int32_t r = DrawWithHook(inFrame, image, 255))
                return r;
            if (int32_t r = DrawEffectGroup(1, inFrame, image, eff))
                return r;
            if (int32_t r = DrawChildrenFrom(inFrame, image, eff, m_children.GetCount() - 1))
                return r;
            covered = inFrame;
        }
        return 0;
    }

    if (m_opaqueParts.GetOpaqueRegion().GetCount() > 0) {
        if (int32_t r = DrawOpaqueParts(c, image, eff))
            return r;
        covered = c;
    }
    return 0;
}

int32_t CWidget::DrawOpaqueParts(const vCRect& c, CImage* image, uint32_t eff)
{
    // The opaque parts are drawn like an opaque widget; the see-through parts by a full walk from the
    // root, during which this widget is skipped by the drawing flag.
    m_drawing = 1;
    m_obltFlag = 1;
    const CRegion& opaque = m_opaqueParts.GetOpaqueRegion();
    const CRegion& seeThrough = m_opaqueParts.GetSeeThroughRegion();
    int32_t result = 0;
    for (int32_t i = 0; i < opaque.GetCount() && result == 0; ++i) {
        vCRect part = Intersect(opaque.GetRect(i), c);
        if (IsEmpty(part))
            continue;
        result = DrawWithHook(part, image, 255);
        if (result == 0)
            result = DrawEffectGroup(1, part, image, eff);
        if (result == 0)
            result = DrawChildrenFrom(part, image, eff, m_children.GetCount() - 1);
    }
    m_obltFlag = 0;
    if (result == 0 && image) {
        // The walk from the root needs the origin of the root's parent space: the current origin minus
        // this widget's offset in backdrop space and the root's own top-left.
        CWidget* root = GetRoot();
        vCPoint saved = image->Origin();
        vCPoint offset { 0, 0 };
        LocalToBackdrop(offset);
        image->SetOrigin({ saved.x - offset.x - root->m_frame.left, saved.y - offset.y - root->m_frame.top });
        for (int32_t i = 0; i < seeThrough.GetCount() && result == 0; ++i) {
            vCRect part = Intersect(seeThrough.GetRect(i), c);
            if (IsEmpty(part))
                continue;
            LocalToBackdropRect(part);
            result = RenderToImage(Offset(part, root->m_frame.left, root->m_frame.top), root, image);
        }
        image->SetOrigin(saved);
    }
    m_drawing = 0;
    return result;
}

int32_t CWidget::RenderToImage(const vCRect& rect, CWidget* root, CImage* image)
{
    if (!root)
        return 0;
    vCRect covered { 0, 0, 0, 0 };
    if (int32_t r = root->DrawTree(rect, image, 255, covered))
        return r;
    if (IsEmpty(covered))
        return root->DrawChild(rect, image, 255);
    root->LocalToParentRect(covered);
    covered = Intersect(covered, rect);
    if (IsEmpty(covered))
        return root->DrawChild(rect, image, 255);
    // The rest of the rectangle around the covered part: bands above and below, then left and right.
    vCRect parts[4];
    int32_t count = SubtractRect(rect, covered, parts);
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t r = RenderToImage(parts[i], root, image))
            return r;
    }
    return 0;
}

int32_t CWidget::RenderInto(const vCRect& clip, CImage* image, uint32_t opacity)
{
    return DrawLayers(
        clip, image, opacity, { &CWidget::RenderEffectGroupInto, &CWidget::DrawOverlay, &CWidget::RenderInto });
}

// --- Effects. ---

int32_t CWidget::AttachEffect(int32_t group, CWidgetEffectBase* effect, int32_t index, int32_t redraw)
{
    if (!effect || !m_effects.Store(group, index, effect))
        return kResultBadArgument;
    effect->SetGroup(group);
    effect->SetOwner(this);
    if (int32_t r = OnEffectChanged(effect, 0))
        return r;
    UpdateEffectExtent();
    return InvalidateExtent(redraw);
}

int32_t CWidget::AttachUnderEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw)
{
    return AttachEffect(0, effect, index, redraw);
}

int32_t CWidget::AttachOverEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw)
{
    return AttachEffect(1, effect, index, redraw);
}

int32_t CWidget::AttachTopEffect(CWidgetEffectBase* effect, int32_t index, int32_t redraw)
{
    return AttachEffect(2, effect, index, redraw);
}

int32_t CWidget::OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw)
{
    if (int32_t r = InvalidateExtent(0))
        return r;
    if (effect) {
        if (int32_t r = effect->UpdateBounds())
            return r;
    }
    UpdateEffectExtent();
    return InvalidateExtent(redraw);
}

int32_t CWidget::RebuildEffects()
{
    int32_t first = 0;
    m_effects.ForEach([&](CWidgetEffectBase& effect) {
        int32_t r = OnEffectChanged(&effect, 0);
        if (r && !first)
            first = r;
    });
    return first;
}

void CWidget::UpdateEffectExtent()
{
    const vCRect u = m_effects.Bounds();
    if (IsEmpty(u))
        m_extent = m_frame;
    else
        m_extent = Union(m_frame, Offset(u, m_frame.left, m_frame.top));
}

int32_t CWidget::NotifyEffectsOfArea(CWidget* changed, const vCRect& rect)
{
    if (!m_parent || !m_visible)
        return 0;
    int32_t first = 0;
    for (int32_t i = 0; i < CWidgetEffectSet::kSlots && !first; ++i) {
        if (CWidgetEffectBase* under = m_effects.Get(0, i))
            first = under->OnAreaChanged(changed, rect);
        if (CWidgetEffectBase* over = m_effects.Get(1, i); !first && over)
            first = over->OnAreaChanged(changed, rect);
    }
    if (first)
        return first;
    vCRect local = Offset(rect, -m_frame.left, -m_frame.top);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (int32_t r = m_children[i]->NotifyEffectsOfArea(changed, local))
            return r;
    }
    for (int32_t i = 0; i < CWidgetEffectSet::kSlots; ++i) {
        if (CWidgetEffectBase* top = m_effects.Get(2, i)) {
            if (int32_t r = top->OnAreaChanged(changed, rect))
                return r;
        }
    }
    return 0;
}

CWidgetEffectBase* CWidget::FindEffect(uint32_t type)
{
    if (CWidgetEffectBase* effect = m_effects.Find(type))
        return effect;
    return m_parent ? m_parent->FindEffect(type) : nullptr;
}

namespace {

// Calls visit(effect, area) for each effect of slots (null: none) whose bounds meet clip, area being
// the part inside clip, until a visit answers non-zero.
template<typename Visit> int32_t VisitEffects(CWidgetEffectBase* const* slots, const vCRect& clip, Visit visit)
{
    if (!slots)
        return 0;
    for (int32_t i = 0; i < 4; ++i) {
        CWidgetEffectBase* effect = slots[i];
        if (!effect)
            continue;
        vCRect area = Intersect(clip, effect->GetBounds());
        if (IsEmpty(area))
            continue;
        if (int32_t r = visit(*effect, area))
            return r;
    }
    return 0;
}

} // namespace

int32_t CWidget::DrawEffectGroup(int32_t group, const vCRect& clip, CImage* image, uint32_t opacity)
{
    return VisitEffects(m_effects.Group(group), clip, [&](CWidgetEffectBase& effect, const vCRect& area) -> int32_t {
        uint32_t op = EffectOpacity(opacity, effect.GetOpacity());
        const CRegion& exclusion = effect.GetExclusionRegion();
        if (exclusion.GetCount() == 0)
            return effect.Render(area, image, op);
        CRegion parts;
        if (parts.AddRect(area) || parts.SubtractRegion(exclusion))
            return kResultOutOfMemory;
        for (int32_t k = 0; k < parts.GetCount(); ++k) {
            if (int32_t r = effect.Render(parts.GetRect(k), image, op))
                return r;
        }
        return 0;
    });
}

int32_t CWidget::RenderEffectGroupInto(int32_t group, const vCRect& clip, CImage* image, uint32_t opacity)
{
    return VisitEffects(m_effects.Group(group), clip, [&](CWidgetEffectBase& effect, const vCRect& area) {
        return effect.RenderUnderlay(area, image, EffectOpacity(opacity, effect.GetOpacity()));
    });
}
