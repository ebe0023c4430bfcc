#pragma once

#include <ui/views/ViewTypes.h>
#include <widgets/CWidget.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CImage;
class CViewRuntime;
class CViewWindow;

// A rectangle of the screens' interface on the widget toolkit: a widget with a frame in its superview's
// space, an alpha, a hidden flag, a tag, a background colour, custom drawing (DrawContent) and touches.
// Views form a tree of their own inside the widget tree: the subviews are the children that are views
// (other widgets, such as a label's text widget, are parts of their view and take no touches).
//
// Alpha and frame are model values: inside an animation block of the window's runtime they change at
// once to their final values while what is shown moves there over the block's duration.
//
// Touches: the window hit-tests a touch to the deepest view that takes it (HitTestView) and sends it the
// touch's phases; a view that does not handle them passes them to its superview, as the next responder.
//
// Threads: main thread only. Ownership: a superview owns its subviews (PXNew, deleted with it);
// RemoveFromSuperview deletes, TakeFromSuperview hands the view back to the caller.
class CView : public CWidget {
public:
    static constexpr uint32_t kType = 'view';

    CView();
    ~CView() override;

    // --- Geometry and looks. ---
    vCRect Frame() const { return m_modelFrame; }
    vCRect Bounds() const { return MakeRect(0, 0, m_modelFrame.Width(), m_modelFrame.Height()); }
    // Moves and sizes the view (animated inside an animation block); LayoutSubviews follows a size change.
    void SetFrame(const vCRect& frame);
    float Alpha() const { return m_alpha; }
    // Clamped to 0..1; animated inside an animation block.
    void SetAlpha(float alpha);
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden);
    int32_t Tag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }
    // 0xAARRGGBB, premultiplied; 0 (the default) draws no background.
    uint32_t BackgroundColour() const { return m_background; }
    void SetBackgroundColour(uint32_t colour);
    bool IsUserInteractionEnabled() const { return m_interaction; }
    void SetUserInteractionEnabled(bool enabled) { m_interaction = enabled; }
    // Marks the whole view for redrawing at the next update.
    void SetNeedsDisplay();

    // --- The view tree. ---
    // Adds view in front of the other subviews; takes ownership. A null view is ignored.
    void AddSubview(CView* view);
    // Makes a view of class T (PXNew) and adds it in front; for the parts views are built of.
    template<typename T> T* AddNewSubview()
    {
        T* view = PXNew<T>();
        VERIFY(view && "out of memory making a view");
        AddSubview(view);
        return view;
    }
    // Adds view at index among the widget children (0 is the front); takes ownership.
    void InsertSubviewAt(CView* view, int32_t index);
    void BringSubviewToFront(CView* view);
    void SendSubviewToBack(CView* view);
    // Unlinks this view from its superview and deletes it.
    void RemoveFromSuperview();
    // Unlinks this view from its superview and gives it to the caller, who then owns it.
    CView* TakeFromSuperview();
    CView* Superview() const;
    // The subviews front to back.
    int32_t SubviewCount() const;
    CView* SubviewAt(int32_t index) const;
    // This view when its tag matches, else the first match below, front to back, depth first.
    CView* ViewWithTag(int32_t tag);
    // The window this view is in, or null.
    CViewWindow* Window();
    // The window's runtime, or null outside a window.
    CViewRuntime* Runtime();
    virtual CViewWindow* AsViewWindow() { return nullptr; }

    // --- Coordinates. ---
    // A point of this view in the space of ancestor (null or not an ancestor: the root's space).
    vCPoint ConvertTo(vCPoint point, const CView* ancestor) const;
    vCPoint ConvertFrom(vCPoint point, const CView* ancestor) const;

    // --- Hit testing. ---
    // The deepest, frontmost view that takes a touch at point (this view's space): none when this view
    // is hidden, nearly transparent (alpha below 0.01), takes no interaction, or PointInside refuses.
    CView* HitTestView(vCPoint point);
    // Whether a point (this view's space) lies on the view; the bounds here.
    virtual bool PointInside(vCPoint point);
    // A view that passes empty touches takes only the touches its subviews take: a touch on its empty
    // parts goes on to what lies behind it (a screen over the canvas). Off by default.
    void SetPassesEmptyTouches(bool passes) { m_passesEmpty = passes; }
    bool PassesEmptyTouches() const { return m_passesEmpty; }

    // --- Touches (points in this view's space): each passes the touch to the superview here. ---
    virtual void TouchesBegan(vCPoint point);
    virtual void TouchesMoved(vCPoint point);
    virtual void TouchesEnded(vCPoint point);
    virtual void TouchesCancelled(vCPoint point);

    // Called after the view's size changed; nothing here.
    virtual void LayoutSubviews() { }

    // For the animations: applies what is shown without touching the model values.
    void ShowAlpha(float alpha);
    void ShowFrame(const vCRect& frame);
    float ShownAlpha() const { return m_shownAlpha; }
    vCRect ShownFrame() const;
    // Tells the toolkit whether the view paints its whole frame (an opaque background, shown at full
    // alpha inside views all shown at full alpha), so nothing behind it is drawn; for this view and the
    // views inside it. Kept up to date by the view itself.
    void RefreshOpaque();
    // A token that lives exactly as long as the view, for whoever must outlive it safely (animations).
    std::weak_ptr<int> LifeToken() const { return m_life; }

    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;

    // --- Screen layouts (resource data compiled by pxrc, see CViewLayout.h). ---
    // The outlet name the layout gives this view (empty when none), and its actions as (event, name).
    const vCString& LayoutOutlet() const { return m_outlet; }
    const std::vector<std::pair<vCString, vCString>>& LayoutActions() const { return m_actions; }
    // Reads the widget data, then takes the frame, visibility and opacity read as the view's own.
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    // The view's tags beyond the widget's: 'vtag' (u32, the tag), 'outl' (the outlet name), 'actn'
    // ("event|action", one chunk per action), 'bgcl' (u32, the background colour) and 'titl' (the text
    // a class shows: a button's title, a label's or a field's text, "a|b|c" for segments).
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

protected:
    // Applies a layout's 'titl' text; nothing here.
    virtual void ApplyLayoutText(const vCString&) { }
    // The view's own drawing over its background: clip in local space, opacity 0..255. Nothing here.
    [[nodiscard]] virtual int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity);
    // Fills area (local space, clipped by clip) with a premultiplied colour at opacity.
    [[nodiscard]] static int32_t FillLocal(
        CImage* image, const vCRect& clip, const vCRect& area, uint32_t colour, uint32_t opacity);

private:
    vCRect m_modelFrame { 0, 0, 0, 0 };
    float m_alpha { 1.0f };
    float m_shownAlpha { 1.0f };
    bool m_hidden { false };
    bool m_interaction { true };
    bool m_passesEmpty { false };
    int32_t m_tag { 0 };
    uint32_t m_background { 0 };
    std::shared_ptr<int> m_life { std::make_shared<int>(0) };
    vCString m_outlet;
    std::vector<std::pair<vCString, vCString>> m_actions;
};
