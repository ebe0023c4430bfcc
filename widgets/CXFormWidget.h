#pragma once

#include <foundation/vCGeometry.h>
#include <imaging/CGaussianPyramid.h>
#include <imaging/CRegion.h>
#include <widgets/CImWidget.h>

#include <cstdint>

class CImage;
class CImageBase;

// A widget that shows a subtree of widgets turned by a rotation and scaled by a factor about a pivot.
// The subtree lives in an embedded content container (CXFWContainer) that is drawn into its own image
// in untransformed content coordinates; this widget draws that image into its own image through the
// transform (exact copies at scale 1 without rotation, bilinear samples above, two mixed pyramid
// levels below scale 1) and sizes its frame to the bounding box of the result. Children added to the
// transform widget go into the container; pointer and gesture events are carried into content
// coordinates; two-finger gestures on the widget pan, turn and zoom it.
// Notation of the comments: W, H the container's width and height, k the scale, a = rotation x 2pi,
// c = cos a, s = sin a (double precision, used as floats), P = the pivot in this widget's own space.
// The implementation is split by concern: CXFormWidget.cpp (data, setters, frame, conversions, the
// container), CXFormWidget_Drawing.cpp (content refresh, transformed drawing, invalidation) and
// CXFormWidget_Input.cpp (routing of events into content space, gestures).
// Threads: main thread only. Drawing the content swaps the process-wide pixel writers for its length,
// and the gesture state is one process-wide record shared by all transform widgets, both unguarded.
// Ownership: as CWidget; the widget embeds its container (which owns the content subtree), its dirty
// region and its pyramid.
class CXFormWidget : public CImWidget {
public:
    static constexpr uint32_t kType = 'xfwg';
    // Notifications sent through NotifyUI before a new scale or rotation is stored; data points at the
    // new value as a float. A non-zero answer vetoes the change and becomes the setter's result.
    static constexpr uint32_t kMsgScaleChanging = 0xF0000200u;
    static constexpr uint32_t kMsgRotationChanging = 0xF0000201u;
    // The rotation reported while SetContentSize's rotation notification is out.
    static constexpr float kRotationPending = -1e23f;
    // Pivots and centres farther than this from the origin (in pixels) are refused.
    static constexpr float kCoordinateLimit = 1000000.0f;

    // The content container: the root of the content subtree, drawn into its image in content space.
    // It has no parent; every operation that would climb to a parent goes to its owner instead, and
    // its coordinate conversions carry points through the owner's transform.
    class CXFWContainer : public CImWidget {
    public:
        explicit CXFWContainer(CXFormWidget* owner);
        ~CXFWContainer() override;

        void AddMessageMask(uint32_t bits, int32_t propagate) override;
        CBackdrop* GetBackdrop() override;
        void LocalToParent(vCPoint& point) const override;
        void LocalToParentRect(vCRect& rect) const override;
        void ParentToLocal(vCPoint& point) const override;
        void ParentToLocalRect(vCRect& rect) const override;
        void WindowToLocal(vCPoint& point) override;
        void WindowToLocalRect(vCRect& rect) override;
        void LocalToWindow(vCPoint& point) override;
        void LocalToWindowRect(vCRect& rect) override;
        void BackdropToLocal(vCPoint& point) const override;
        void BackdropToLocalRect(vCRect& rect) const override;
        void LocalToBackdrop(vCPoint& point) const override;
        void LocalToBackdropRect(vCRect& rect) const override;
        // The rectangle clipped to the container's extent (frame for the two others) goes to the
        // owner's content dirty region; with redraw the owner's Update follows.
        [[nodiscard]] int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override;
        [[nodiscard]] int32_t InvalidateParentRect(const vCRect& rect, int32_t redraw) override;
        [[nodiscard]] int32_t InvalidateFrameRect(const vCRect& rect, int32_t redraw) override;
        [[nodiscard]] int32_t Update() override;
        // The container itself never takes a hit.
        int32_t HitTest(vCPoint point) override;
        // The ancestor searches go on from the owner, as if it were the parent.
        CWidget* GetSearchParent() const override;
        // Stores the focus child, then tells the owner with the container as its child.
        void SetFocusChild(CWidget* child, CWidget* focusWidget, int32_t notify) override;

        CXFormWidget* GetOwner() const { return m_owner; }

    private:
        [[nodiscard]] int32_t AddContentDirty(const vCRect& rect, const vCRect& clip, int32_t redraw);

        CXFormWidget* const m_owner;
    };

    CXFormWidget();
    ~CXFormWidget() override;

    // --- Setters of the transform. ---
    // Sizes the content, centres the pivot on the frame, fits the scale to the widget's width (1.0 for
    // an empty frame or content, never below the scale floor), resets the rotation to 0 and
    // recomputes the frame. Nothing but an Update when the size is already w x h. 0 or a result code
    // (a veto's answer, the container's or UpdateTransform's error).
    [[nodiscard]] virtual int32_t SetContentSize(int32_t w, int32_t h, int32_t redraw);
    // The rotation's fractional part, made non-negative (0 <= r < 1). aboutAnchor keeps the point
    // pivot + anchor offset fixed. 6 for a value that is not finite; a veto's answer; else with
    // recompute UpdateTransform's result, 0 otherwise.
    [[nodiscard]] virtual int32_t SetRotation(float r, int32_t aboutAnchor, int32_t recompute, int32_t redraw);
    // The scale, held at the floor 20 / max(W, H) (0.001 for an empty content). 6 for a value that is
    // not finite; otherwise as SetRotation.
    [[nodiscard]] virtual int32_t SetScale(float scale, int32_t aboutAnchor, int32_t recompute, int32_t redraw);
    // The pivot (parent space). 6 for a point that is not finite or lies beyond kCoordinateLimit.
    [[nodiscard]] virtual int32_t SetCentre(const vCRPoint& point, int32_t recompute, int32_t redraw);
    // The offset from the pivot to the point kept fixed by turns and scales about the anchor. 6 for a
    // value that is not finite or beyond kCoordinateLimit.
    [[nodiscard]] int32_t SetAnchorOffset(const vCRPoint& offset);
    // Recomputes the frame from the transform and, when the transform is dirty, redraws the
    // transformed content; invalidates the old and new outlines when the frame changed. 0 or the
    // error of SetSize or RenderTransformed.
    [[nodiscard]] virtual int32_t UpdateTransform(int32_t redraw);
    // The corners (left, top), (right, top), (right, bottom), (left, bottom) of a content rectangle,
    // each moved to P + R(a) k (corner - (W/2, H/2)), in this widget's own space.
    void QuadFromContentRect(float left, float top, float right, float bottom, vCRPoint out[4]) const;

    // --- Drawing (CXFormWidget_Drawing.cpp). ---
    // Refreshes the content, then updates the parent. 0.
    [[nodiscard]] int32_t Update() override;
    // Draws the part of the content image under rect (content space) into this widget's image through
    // the transform, then invalidates the parent under it. 0 without images to draw; 25 when a pyramid
    // level is missing; 5 when an image cannot be locked.
    [[nodiscard]] virtual int32_t RenderTransformed(const vCRect& rect, int32_t updateParent);
    // Redraws the content dirty region into the content image, brings the pyramid up to date and
    // redraws the transformed image under the region's bounds. The region is emptied either way; the
    // first failure is returned.
    [[nodiscard]] virtual int32_t RefreshContent();
    // The horizontal extent of quad within the rows y0..y1: (1e20, -1e20) when the band misses it.
    static void QuadRowSpan(const vCRPoint quad[4], float y0, float y1, float& xmin, float& xmax);
    // Invalidates the parent under quad (parent space) in bands of at most 100 rows.
    virtual void InvalidateQuad(const vCRPoint quad[4]);
    // Does nothing: the transformed image is cleared to transparent, never filled. 0.
    [[nodiscard]] int32_t FillWithColour() override;
    // The images RenderTransformed samples at an effective scale: above and at 1 the content image
    // alone (second null); below 1 the content image and pyramid level 0 down to 0.5, then pyramid
    // levels L and min(L + 1, last) for L = GetLevelIndexForZoom. The pyramid is rebuilt first when
    // it was made from another content size. 0, or 25 when an image to sample is missing or empty.
    [[nodiscard]] int32_t ChooseLevels(float effective, CImageBase*& first, CImageBase*& second);
    // The weight w' (0..256) of the second image: the fractional octave of max(sx, sy), the first
    // image's sampling steps, as w = round(frac x 255), then (w x 8454401) >> 23.
    static uint32_t LevelMixWeight(float sx, float sy);
    const CGaussianPyramid& GetPyramid() const { return m_pyramid; }

    // --- Input (CXFormWidget_Input.cpp). ---
    [[nodiscard]] int32_t OnGesture(intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase) override;
    int32_t HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    CWidget* ChildAtPoint(vCPoint point) override;
    [[nodiscard]] int32_t DispatchKeyDown(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t DispatchKeyUp(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t DispatchTimer(intptr_t* handled, intptr_t timer) override;
    [[nodiscard]] int32_t DispatchHeartbeat() override;
    [[nodiscard]] int32_t DispatchMouseMove(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchLeftDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchLeftUp(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchMiddleDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchMiddleUp(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchWheel(intptr_t* handled, vCPoint delta, vCPoint point) override;
    [[nodiscard]] int32_t DispatchRightDown(intptr_t* handled, vCPoint point) override;
    [[nodiscard]] int32_t DispatchRightUp(intptr_t* handled, vCPoint point) override;
    int32_t FindWidgetAt(CWidget** result, vCPoint point) override;
    [[nodiscard]] int32_t DispatchGesture(
        intptr_t* handled, vCPoint point, const CGestureData* data, int32_t phase) override;
    // A point of this widget's space in content space, unrounded.
    vCRPoint LocalToContent(float x, float y) const;

    // --- The child operations go to the container. ---
    [[nodiscard]] int32_t AddChild(CWidget* child, int32_t redraw) override;
    [[nodiscard]] int32_t InsertChild(CWidget* child, int32_t index, int32_t redraw) override;
    CWidget* FindChildByName(const vCString& name) override;
    CWidget* FindByID(uint32_t id) override;
    int32_t IndexOfChild(const CWidget* child) const override;
    CWidget* GetFocusChild() const override;
    [[nodiscard]] int32_t TakeFocus(int32_t notify) override;
    [[nodiscard]] int32_t RequestFocus(int32_t notify) override;
    int32_t GetChildCount() const override;
    CWidget* GetChild(int32_t index) const override;
    [[nodiscard]] int32_t RemoveChild(CWidget* child, int32_t redraw) override;
    [[nodiscard]] int32_t RemoveChildAt(int32_t index, int32_t redraw) override;
    [[nodiscard]] int32_t RemoveChildByName(const vCString& name, int32_t redraw) override;
    [[nodiscard]] int32_t RemoveChildByID(uint32_t id, int32_t redraw) override;
    [[nodiscard]] int32_t RemoveAllChildren(int32_t redraw) override;
    [[nodiscard]] int32_t UnlinkChild(CWidget* child, int32_t redraw) override;
    [[nodiscard]] int32_t UnlinkChildAt(int32_t index, int32_t redraw) override;
    int32_t CountWidgets() const override;

    // --- State. ---
    CXFWContainer& GetContainer() { return m_container; }
    const CXFWContainer& GetContainer() const { return m_container; }
    CImage* GetContentImage() const { return m_container.GetImage(); }
    float GetRotation() const { return m_rotation; }
    float GetScale() const { return m_scale; }
    const vCRPoint& GetPivot() const { return m_pivot; }
    const vCRPoint& GetAnchorOffset() const { return m_anchorOffset; }
    int32_t IsTransformDirty() const { return m_transformDirty; }
    const CRegion& GetContentDirtyRegion() const { return m_contentDirty; }
    const vCRPoint* GetLastQuad() const { return m_lastQuad; }
    // Whether two-finger gestures pan, zoom and turn the widget (all on after construction).
    void SetGestureFlags(int32_t pan, int32_t zoom, int32_t rotate);
    int32_t GetPanGestures() const { return m_panGestures; }
    int32_t GetZoomGestures() const { return m_zoomGestures; }
    int32_t GetRotateGestures() const { return m_rotateGestures; }

    // The rotation's cosine and sine (c, s) for the conversions.
    void RotationCosSin(float& c, float& s) const;

private:
    // NotifyUI of a changing scale or rotation with the new value; the listener's answer.
    int32_t NotifyChanging(uint32_t id, float value);
    // The recompute-or-update tail of the setters.
    [[nodiscard]] int32_t FinishChange(int32_t recompute, int32_t redraw);
    // The scale floor: 20 / max(W, H), or 0.001 for an empty content.
    float ScaleFloor() const;
    // P: the pivot in this widget's own space.
    vCRPoint LocalPivot() const;
    // Content space from the parent's space, rounded to whole pixels.
    vCPoint ParentToContent(vCPoint point) const;
    // Builds the pyramid from the content image and records the size it was built from.
    void BuildPyramid();
    bool PyramidMatchesContent() const;
    // The steps of UpdateTransform. The effects are set aside while the frame changes size, so that
    // resizing draws none of them; off says they are to be put back.
    struct EffectsSetAside {
        CWidgetEffectBase* effects[3][4] {};
        bool off { false };
    };
    // The content frame grown by one pixel through the transform (quad, in the parent's space) and
    // the whole-pixel frame around it.
    vCRect TransformedOutline(vCRPoint quad[4]) const;
    // Whether the widget's image has the frame's size.
    bool ImageMatches(const vCRect& frame) const;
    // Resizes (effects set aside, the image rebuilt when it still does not match) and moves the widget
    // to frame, hidden meanwhile so that nothing is marked dirty; the first error.
    [[nodiscard]] int32_t MoveToFrame(const vCRect& frame, bool resized, bool moved, EffectsSetAside& aside);
    void PutEffectsBack(EffectsSetAside& aside);

    CXFWContainer m_container;
    float m_rotation { 0 };
    float m_scale { 1.0f };
    CRegion m_contentDirty;
    vCRPoint m_anchorOffset;
    vCRPoint m_pivot;
    int32_t m_transformDirty { 1 };
    CGaussianPyramid m_pyramid;
    // The content size the pyramid was last built from.
    int32_t m_pyramidWidth { 0 };
    int32_t m_pyramidHeight { 0 };
    vCRPoint m_lastQuad[4] {};
    int32_t m_panGestures { 1 };
    int32_t m_zoomGestures { 1 };
    int32_t m_rotateGestures { 1 };
    // The gesture in progress on this widget: the last pan, and the rotation and scale at its start and
    // the last scale. Main thread only.
    struct SGesture {
        float lastDx { 0 };
        float lastDy { 0 };
        float baseRotation { 0 };
        float baseScale { 1.0f };
        float previousScale { 1.0f };
    };
    SGesture m_gesture;

    friend class CXFWContainer;
};
