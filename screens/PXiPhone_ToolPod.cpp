/*
 * Turns a select-tool command into the icon on a button and hands touches on that button to the
 * tool picker. The command becomes a tool id, the id an image name, and the name the picture in a
 * child image view made by the constructor.
 */
#include <screens/PXiPhone_ToolPod.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_PodPicker.h>

#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>
#include <ui/views/ViewImages.h>

PXiPhone_ToolPod::PXiPhone_ToolPod()
{
    SetType(kType);
    m_imTool = AddNewSubview<CImageView>();
    // The icon covers the whole button, so it must let touches through to the pod's own handlers.
    m_imTool->SetUserInteractionEnabled(false);
    m_imTool->SetContentMode(ContentMode::ScaleToFill);
}

void PXiPhone_ToolPod::LayoutSubviews()
{
    CButton::LayoutSubviews();
    m_imTool->SetFrame(Bounds());
    // Raised after the base layout, so the icon stays above the button's other subviews.
    BringSubviewToFront(m_imTool);
}

const char* PXiPhone_ToolPod::IconNameForTool(int32_t toolId)
{
    struct Icon {
        uint32_t tool;
        const char* image;
    };
    static constexpr Icon kIcons[] = {
        { ResourceIds::kToolOilBrush, "PXIP_ToolOil" },
        { ResourceIds::kToolPencil, "PXIP_ToolPencil" },
        { ResourceIds::kToolPaletteKnife, "PXIP_ToolKnife" },
        { ResourceIds::kToolPastel, "PXIP_ToolCrayon" },
        { ResourceIds::kToolPaintTube, "PXIP_ToolTube" },
        { ResourceIds::kToolEraser, "PXIP_ToolEraser" },
        { ResourceIds::kToolFill, "PXIP_ToolFill" },
        { ResourceIds::kToolInkPen, "PXIP_ToolInk" },
    };
    for (const Icon& icon : kIcons) {
        if (static_cast<int32_t>(icon.tool) == toolId)
            return icon.image;
    }
    return nullptr;
}

void PXiPhone_ToolPod::setImageForToolID(int32_t command)
{
    if (!m_imTool)
        return;
    // Command ids are unsigned words; -1 (no command) maps to no tool.
    const int32_t tool = CPX3UIManager::ToolTypeFromCommand(static_cast<uint32_t>(command));
    const char* name = IconNameForTool(tool);
    // A tool without an icon is stored as -1, matching the empty image set next.
    m_iconTool = name ? tool : -1;
    m_imTool->SetImage(name ? ViewImageNamed(name, ImageScale()) : ViewImage());
}

void PXiPhone_ToolPod::TouchesMoved(vCPoint point)
{
    // The drag goes on to the picker, which hides when it ends.
    PodDragMoved(*this, m_canvasView ? m_canvasView->toolPicker() : nullptr, point, false);
}

void PXiPhone_ToolPod::TouchesEnded(vCPoint point)
{
    // The picker is looked up again for each event, and is null while no screen is set.
    PodDragEnded(*this, m_canvasView ? m_canvasView->toolPicker() : nullptr, point);
}
