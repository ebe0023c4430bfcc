#pragma once

#include <ui/views/CControl.h>

// What the painting screen and its pods ask of a picker that a pod opens (the tool picker, the colour
// picker): a view over the screen that is shown and hidden by its alpha, brought up to date before it
// shows, and fed the moves and the end of a drag that began on its pod (points in window space).
// Threads: main thread only. Ownership: the painting screen's view, once added to it.
class PXiPhone_PodPicker : public CView {
public:
    // Before the picker fades in (the tool picker) or on every tap of its pod (the colour picker).
    virtual void PrepareForShow(bool hasToolbar, int32_t toolbarHeight) = 0;
    // A drag that began on the pod: its moves and its end.
    virtual void PodTouchesMoved(vCPoint windowPoint) = 0;
    virtual void PodTouchesEnded(vCPoint windowPoint) = 0;
    // Whether the picker hides when the drag ends (set while the finger drags away from the pod).
    virtual void SetHideOnDragEnd(bool hide) = 0;
};

// A pod's drag handed to its picker (none: nothing happens): a move (point in the pod's space) with the
// picker told to hide when the drag ends, before the move (hideFirst) or after it; the end, after which
// the picker stays. The end also ends the pod's own tracking.
void PodDragMoved(CView& pod, PXiPhone_PodPicker* picker, vCPoint point, bool hideFirst);
void PodDragEnded(CControl& pod, PXiPhone_PodPicker* picker, vCPoint point);
