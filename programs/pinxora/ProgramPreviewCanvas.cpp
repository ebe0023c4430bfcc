/*
 * Keeps one proxy canvas alive and reuses it for each dab. Create starts that canvas and gives it
 * a small painting, so callers receive either an object with a composite image or null and a
 * result code. After that, a tool selection is passed on as a canvas message, and a render draws
 * into the composite and hands out a copy.
 */
#include "ProgramPreviewCanvas.h"

#include <canvas/CCanvasPresetInfo.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/views/ViewTypes.h>

#include <new>

ProgramPreviewCanvas::ProgramPreviewCanvas(CPX3Renderer* compositor)
    : m_canvas(compositor)
{
}

std::unique_ptr<ProgramPreviewCanvas> ProgramPreviewCanvas::Create(CPX3Renderer* compositor, int32_t& result)
{
    std::unique_ptr<ProgramPreviewCanvas> preview(new (std::nothrow) ProgramPreviewCanvas(compositor));
    if (!preview) {
        result = kResultOutOfMemory;
        return nullptr;
    }
    // The canvas starts before it is sent the new-painting message; each later step runs only
    // while result is OK, so the first failure is the one reported.
    result = preview->m_canvas.Init();
    if (result == kResultOK) {
        CProjectInfo project;
        project.nWidth = kWidth;
        project.nHeight = kHeight;
        result
            = preview->m_canvas.OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&project), 0, 1);
    }
    // An OK answer alone is not enough, because RenderBrushSizePreview copies from this composite.
    if (result == kResultOK && !preview->m_canvas.GetCompositeImage())
        result = kResultOutOfMemory;
    if (result != kResultOK)
        return nullptr;
    return preview;
}

void ProgramPreviewCanvas::SelectTool(int32_t toolId)
{
    (void)m_canvas.OnMessage(ResourceIds::kMsgSelectTool, 0, static_cast<PXMsgWord>(toolId), 0, 1); // always 0
}

int32_t ProgramPreviewCanvas::RenderBrushSizePreview(ViewImage* out)
{
    if (!out)
        return kResultBadArgument;
    if (int32_t result = m_canvas.RenderBrushSizePreview(0))
        return result;
    // The picture shown holds its own pixels: the next dab renders into the composite again.
    auto* copy = PXNew<CImage>(m_canvas.GetCompositeImage());
    // The copy can be null or exist without being valid; out is assigned only after both checks,
    // so a failure leaves the caller's picture as it was.
    if (!copy || !copy->IsValid()) {
        PXDelete(copy);
        return kResultOutOfMemory;
    }
    *out = AdoptViewImage(copy);
    if (m_report && m_canvas.GetPreviewTool())
        m_report("dab of tool " + std::to_string(m_canvas.GetPreviewTool()->GetToolID()));
    return kResultOK;
}
