#pragma once

#include <screens/PXiPhone_AlphaButton.h>

class CImageView;
class PXiPhone_CanvasView;

// The tool pod of the painting screen: an alpha-tested button with the current tool's icon over its
// base image. A tap opens or closes the tool picker (the screen's action); a drag that starts on the pod
// and moves away goes on to the picker, which hides when the drag ends.
// Icons by tool: the oil brush, pencil, palette knife, pastel, paint tube, eraser, fill and ink pen each
// have one; any other tool (or none) clears the icon.
// Threads: main thread only. Ownership: the painting screen's view; the screen is not owned.
class PXiPhone_ToolPod : public PXiPhone_AlphaButton {
public:
    static constexpr uint32_t kType = 'tpod';
    PXiPhone_ToolPod();

    void SetCanvasView(PXiPhone_CanvasView* screen) { m_canvasView = screen; }
    // Sets the icon for a select-tool command id (the command table links it to its tool).
    void setImageForToolID(int32_t command);
    // The icon's bundle image name for a tool id, or null for a tool without one.
    static const char* IconNameForTool(int32_t toolId);
    CImageView* IconView() const { return m_imTool; }
    // The tool id whose icon shows, or -1.
    int32_t IconTool() const { return m_iconTool; }

    void TouchesMoved(vCPoint point) override;
    void TouchesEnded(vCPoint point) override;
    void LayoutSubviews() override;

private:
    PXiPhone_CanvasView* m_canvasView { nullptr };
    CImageView* m_imTool { nullptr };
    int32_t m_iconTool { -1 };
};
