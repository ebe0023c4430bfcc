/*
 * Implements the view tree on top of the widget tree: properties, subview order, coordinates,
 * touches, drawing and loading. Frame and alpha exist twice, as the model value a setter stores at
 * once and as the shown value the widget draws with. A setter offers its change to the window's
 * runtime, and the Show methods apply it directly when there is no runtime or it declines. Child
 * index 0 is the front, which hit testing relies on. Opacity flags depend on the shown alpha of
 * the ancestors, so changes to alpha or parent refresh them down the subtree.
 */
#include <ui/views/CView.h>

#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewPixels.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <widgets/EffectPixels.h>
#include <widgets/WidgetChunks.h>

#include <algorithm>

CView::CView()
{
    SetType(kType);
    (void)SetVisible(1, 0); // a view is shown until hidden; showing never fails
}

CView::~CView() = default;

void CView::SetFrame(const vCRect& frame)
{
    const vCRect old = m_modelFrame;
    m_modelFrame = frame;
    CViewRuntime* runtime = Runtime();
    // The runtime gets the frame shown now, not the old model frame, so a change made while the
    // two differ starts from what is on screen.
    if (!runtime || !runtime->RecordFrame(*this, ShownFrame(), frame))
        ShowFrame(frame);
    // Subview frames are relative to this view, so a mere move needs no new layout.
    if (old.Width() != frame.Width() || old.Height() != frame.Height())
        LayoutSubviews();
}

void CView::SetAlpha(float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    m_alpha = alpha;
    CViewRuntime* runtime = Runtime();
    if (!runtime || !runtime->RecordAlpha(*this, m_shownAlpha, alpha))
        ShowAlpha(alpha);
}

void CView::SetHidden(bool hidden)
{
    m_hidden = hidden;
    (void)SetVisible(hidden ? 0 : 1, 0); // hiding and showing never fail (see CWidget)
}

void CView::SetBackgroundColour(uint32_t colour)
{
    m_background = colour;
    RefreshOpaque();
    SetNeedsDisplay();
}

// A view counts as opaque when its background's alpha byte is 0xFF and it and its superviews are
// all shown at full alpha. A white view inside one shown at 0.5 is therefore not opaque. The
// answer depends on ancestors, hence the walk up for this view and the recursion down for its
// subviews.
void CView::RefreshOpaque()
{
    bool whole = (m_background >> 24) == 0xFFu;
    for (const CView* view = this; whole && view; view = view->Superview())
        whole = view->m_shownAlpha >= 1.0f;
    SetObltFlag(whole ? 1 : 0);
    for (int32_t i = 0; i < SubviewCount(); ++i)
        SubviewAt(i)->RefreshOpaque();
}

void CView::SetNeedsDisplay()
{
    // The view's whole rectangle: a view that draws content of its own (a gradient, a picture) changes
    // under its subviews too, where marking only what the subviews cover would leave it stale.
    // An area the dirty region cannot take is repainted by the next full draw.
    (void)InvalidateRect(vCRect { 0, 0, GetWidth(), GetHeight() }, 0);
}

void CView::ShowAlpha(float alpha)
{
    m_shownAlpha = alpha;
    (void)SetOpacity(static_cast<uint32_t>(std::clamp(RoundHalfAway(alpha * 255.0f), 0, 255)), 0); // never fails
    RefreshOpaque();
}

void CView::ShowFrame(const vCRect& frame)
{
    // Moving and sizing only mark areas dirty; a failure to grow the dirty region is repainted by the
    // next full draw, so the results carry nothing to act on.
    (void)SetPosition(frame.left, frame.top, 0);
    (void)SetSize(frame.Width(), frame.Height(), 0);
}

vCRect CView::ShownFrame() const
{
    return GetFrame();
}

void CView::AddSubview(CView* view)
{
    InsertSubviewAt(view, 0);
}

void CView::InsertSubviewAt(CView* view, int32_t index)
{
    if (!view)
        return;
    // The old link goes first, so the view has one parent at a time. When that parent is this
    // view, index refers to the array after the removal: moving A to index 2 in A, B, C gives B,
    // C, A.
    if (view->GetParent())
        (void)view->TakeFromSuperview();
    VERIFY(InsertChild(view, index, 0) == kResultOK && "a view could not be added: out of memory");
    // The stored frame is put on the widget directly, past the runtime, so adding a view does not
    // animate it into place. Its opacity flag is worked out again for the new ancestors.
    view->ShowFrame(view->m_modelFrame);
    view->RefreshOpaque();
}

void CView::BringSubviewToFront(CView* view)
{
    if (!view || view->GetParent() != this)
        return;
    (void)UnlinkChild(view, 0); // unlinking a child that is there cannot fail
    VERIFY(InsertChild(view, 0, 0) == kResultOK && "the array held the view a moment ago");
}

void CView::SendSubviewToBack(CView* view)
{
    if (!view || view->GetParent() != this)
        return;
    (void)UnlinkChild(view, 0); // unlinking a child that is there cannot fail
    // The count is read after the unlinking: of three children two remain, and index 2 is the end
    // of the array.
    VERIFY(InsertChild(view, GetChildCount(), 0) == kResultOK && "the array held the view a moment ago");
}

// Destroys the view itself, so neither the caller nor a derived method may use it afterwards.
void CView::RemoveFromSuperview()
{
    PXDelete(TakeFromSuperview());
}

// Ownership passes to the caller. A view without a parent is returned unchanged.
CView* CView::TakeFromSuperview()
{
    if (CWidget* parent = GetParent()) {
        (void)parent->UnlinkChild(this, 0); // unlinking a child that is there cannot fail
        // Must come before RefreshOpaque, whose walk up would otherwise still count the old
        // superviews' alpha.
        SetParentRaw(nullptr);
        RefreshOpaque();
    }
    return this;
}

CView* CView::Superview() const
{
    return dynamic_cast<CView*>(GetParent());
}

// The child array can also hold widgets that are not views; these are skipped.
int32_t CView::SubviewCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i)
        count += dynamic_cast<CView*>(m_children[i]) ? 1 : 0;
    return count;
}

// The index counts views alone, so it can differ from the child index InsertSubviewAt takes: among
// a plain widget, A and B, SubviewAt(1) is B, which is child 2. An index out of range, negative
// included, gives null.
CView* CView::SubviewAt(int32_t index) const
{
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        if (auto* view = dynamic_cast<CView*>(m_children[i]); view && index-- == 0)
            return view;
    }
    return nullptr;
}

// Searches depth first, this view before its subviews and front before back; of several views with
// the same tag the first one met is returned.
CView* CView::ViewWithTag(int32_t tag)
{
    if (m_tag == tag)
        return this;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        if (auto* view = dynamic_cast<CView*>(m_children[i])) {
            if (CView* found = view->ViewWithTag(tag))
                return found;
        }
    }
    return nullptr;
}

CViewWindow* CView::Window()
{
    for (CView* view = this; view; view = view->Superview()) {
        if (CViewWindow* window = view->AsViewWindow())
            return window;
    }
    return nullptr;
}

CViewRuntime* CView::Runtime()
{
    CViewWindow* window = Window();
    // A view outside a window has no runtime, so its changes show at once.
    return window ? window->Runtime() : nullptr;
}

// Adds up shown origins from this view to just below ancestor, which must be a superview, this
// view or null for the root's space. Point (1, 1) in a view at (10, 20), inside one at (5, 5) in
// the root, becomes (16, 26).
vCPoint CView::ConvertTo(vCPoint point, const CView* ancestor) const
{
    for (const CView* view = this; view && view != ancestor; view = view->Superview()) {
        if (!view->Superview() && !ancestor)
            break; // the root's own origin is not part of its space
        point.x += view->GetFrame().left;
        point.y += view->GetFrame().top;
    }
    return point;
}

vCPoint CView::ConvertFrom(vCPoint point, const CView* ancestor) const
{
    // The conversion is a pure shift, so subtracting where this view's origin lands undoes it.
    const vCPoint origin = ConvertTo(vCPoint { 0, 0 }, ancestor);
    return vCPoint { point.x - origin.x, point.y - origin.y };
}

CView* CView::HitTestView(vCPoint point)
{
    // Tests the model alpha, so a view told to fade out stops taking touches at once, even while
    // it is still visible. Subviews are reached only through points inside this view; parts that
    // stick out take no touches.
    if (m_hidden || m_alpha < 0.01f || !m_interaction || !PointInside(point))
        return nullptr;
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        auto* view = dynamic_cast<CView*>(m_children[i]);
        if (!view)
            continue;
        const vCRect& frame = view->GetFrame();
        if (CView* hit = view->HitTestView(vCPoint { point.x - frame.left, point.y - frame.top }))
            return hit;
    }
    // A view that passes empty touches can still be hit through its subviews, but its own bare
    // area lets the search go on to what lies behind it.
    return m_passesEmpty ? nullptr : this;
}

bool CView::PointInside(vCPoint point)
{
    return RectContains(Bounds(), point);
}

namespace {

vCPoint InSuperview(const CView& view, vCPoint point)
{
    return vCPoint { point.x + view.GetFrame().left, point.y + view.GetFrame().top };
}

} // namespace

// By default a touch climbs to the superview, shifted into its coordinates at each step, until a
// view overrides the method without calling this one or the root is reached. The other three touch
// methods work alike.
void CView::TouchesBegan(vCPoint point)
{
    if (CView* next = Superview())
        next->TouchesBegan(InSuperview(*this, point));
}

void CView::TouchesMoved(vCPoint point)
{
    if (CView* next = Superview())
        next->TouchesMoved(InSuperview(*this, point));
}

void CView::TouchesEnded(vCPoint point)
{
    if (CView* next = Superview())
        next->TouchesEnded(InSuperview(*this, point));
}

void CView::TouchesCancelled(vCPoint point)
{
    if (CView* next = Superview())
        next->TouchesCancelled(InSuperview(*this, point));
}

int32_t CView::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    // Colour 0 means no background; content is drawn after the fill and so lies on top of it.
    if (m_background) {
        if (int32_t result = FillLocal(image, clip, Bounds(), m_background, opacity))
            return result;
    }
    return DrawContent(clip, image, opacity);
}

int32_t CView::DrawContent(const vCRect&, CImage*, uint32_t)
{
    return kResultOK;
}

int32_t CView::FillLocal(CImage* image, const vCRect& clip, const vCRect& area, uint32_t colour, uint32_t opacity)
{
    const vCRect r { std::max(clip.left, area.left), std::max(clip.top, area.top), std::min(clip.right, area.right),
        std::min(clip.bottom, area.bottom) };
    // An empty intersection succeeds before any pixels are locked.
    if (r.Width() <= 0 || r.Height() <= 0)
        return kResultOK;
    EffectPixels::LocalNav nav(image, r);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Opacity is capped at 255 and passed on as a scale of 1 to 256, so 255 becomes 256.
    const uint32_t painted = ViewPixels::Fade(colour, std::min<uint32_t>(opacity, 255u) + 1u);
    // An opaque colour replaces what is there (Over gives the source itself): a plain fill.
    const bool opaque = (painted >> 24) == 0xFFu;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.Row(y);
        if (opaque) {
            std::fill_n(row, nav.Width(), painted);
            continue;
        }
        for (int32_t x = 0; x < nav.Width(); ++x)
            row[x] = ViewPixels::Over(painted, row[x]);
    }
    return kResultOK;
}

int32_t CView::ReadData(vCStream* stream)
{
    if (int32_t result = CWidget::ReadData(stream))
        return result;
    // The frame read is the positioner's; a view's frame is absolute in its superview.
    if (int32_t result = Layout(0))
        return result;
    // The model values are taken from the loaded widget so that both forms agree. Otherwise adding
    // the view to a superview would put its stale model frame back over the loaded one.
    m_modelFrame = GetFrame();
    m_hidden = !IsVisible();
    m_alpha = m_shownAlpha = static_cast<float>(std::min<uint32_t>(GetOpacity(), 255u)) / 255.0f;
    LayoutSubviews();
    return kResultOK;
}

// Handles the tags a view adds and leaves the rest to CWidget; a failed read ends the chunk with
// its result.
int32_t CView::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    uint32_t value = 0;
    vCString text;
    switch (tag) {
    case 'vtag':
        if (int32_t result = WidgetChunks::ReadValue(data, value))
            return result;
        m_tag = static_cast<int32_t>(value);
        return kResultOK;
    case 'bgcl':
        if (int32_t result = WidgetChunks::ReadValue(data, value))
            return result;
        m_background = value;
        return kResultOK;
    case 'outl':
        return WidgetChunks::ReadString(data, m_outlet);
    case 'titl':
        if (int32_t result = WidgetChunks::ReadString(data, text))
            return result;
        ApplyLayoutText(text);
        return kResultOK;
    case 'actn': {
        if (int32_t result = WidgetChunks::ReadString(data, text))
            return result;
        const std::u16string_view both = text.View();
        const size_t bar = both.find(u'|');
        // Both sides of the first bar must be non-empty: "tap|save" is accepted, while "save",
        // "|save" and "tap|" are refused. Further bars belong to the name, so "a|b|c" gives event
        // "a" and name "b|c".
        if (bar == std::u16string_view::npos || bar == 0 || bar + 1 == both.size())
            return kResultBadArgument; // an action is "event|name"
        const std::u16string event(both.substr(0, bar));
        const std::u16string name(both.substr(bar + 1));
        m_actions.emplace_back(vCString(event.c_str()), vCString(name.c_str()));
        return kResultOK;
    }
    default:
        return CWidget::ParseChunk(tag, data, holder);
    }
}
