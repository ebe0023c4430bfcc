#pragma once

#include <foundation/vCCmdTarget.h>

#include <cstdint>

class CImage;
class CWidget;
struct CXFormInfo;

// What the window's backdrop, the backbone and the canvas's host need of the on-canvas transform
// overlay, which lives with the interface panels above them: the program makes the overlay and hands
// it in (CHCRApp::SetTransformOverlay for the backdrop, CHCRBackbone::SetTransformOverlay for the
// backbone and its canvas). Threads: main thread only. Ownership: the program owns it; it outlives
// the backdrop and the backbone it is handed to, which hand it back (null) before it goes.
class CTransformOverlayHost {
public:
    virtual ~CTransformOverlayHost() = default;
    // Attaches the overlay to its widget and hands it the corner and edge handle images (owned by the
    // overlay from now on; either may be null). A null widget detaches it and takes no images.
    virtual void AttachOverlay(CWidget* widget, CImage* corner, CImage* edge) = 0;
    // A backbone or backdrop message offered to the overlay: its answer (0 unless it takes it).
    virtual int32_t OnOverlayMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) = 0;
    // 1 while a transform is shown, else 0 (also while hidden with a target).
    virtual int32_t IsOverlayShowing() = 0;
    virtual void ShowOverlay(int32_t show, int32_t redraw) = 0;
    // The handles follow a change of the view.
    virtual void RefreshOverlay() = 0;
    virtual CWidget* GetOverlayWidget() = 0;
    // Whether a message's sender is the overlay.
    virtual int32_t IsOverlaySender(PXMsgWord sender) = 0;
    // Lets the current target go (code 1, no apply or cancel before it).
    virtual void EndCurrentTransform(int32_t redraw) = 0;

    // The targets' side (a layer, the layers, a sticker layer, the tracing image), reached through
    // whatever hands the target its host: start a transform with the target's record and apply
    // callback (the callback has the form of XFormApplyProc); end it; and drop a target that is going
    // away, which is then never called again.
    virtual void StartTransform(CXFormInfo* record,
        int32_t (*callback)(void* target, uint32_t userLow, uint32_t userHigh, CXFormInfo* record, int32_t code),
        void* target, int64_t userValue)
        = 0;
    virtual void EndTransform(void* target, int32_t redraw) = 0;
    virtual void DropTarget(void* target) = 0;
};
