#include <app/backbone/CHCRStartSeam.h>

#include <app/backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CPX3Renderer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

namespace {

CHCRBackbone* AsBackbone(CBackboneBase* backbone)
{
    return dynamic_cast<CHCRBackbone*>(backbone);
}

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

} // namespace

CBackboneBase* CHCRStartSeam::CreateBackbone()
{
    return PXNew<CHCRBackbone>();
}

int32_t CHCRStartSeam::InitBackbone(CBackboneBase* backbone)
{
    CHCRBackbone* hcr = AsBackbone(backbone);
    return hcr ? hcr->Init() : kResultBadArgument;
}

void CHCRStartSeam::SetCompositorSuspended(CBackboneBase* backbone, int32_t suspended)
{
    CHCRBackbone* hcr = AsBackbone(backbone);
    if (CPX3Renderer* renderer = hcr ? hcr->GetRenderer() : nullptr)
        renderer->SetSuspended(suspended);
}

int32_t CHCRStartSeam::NewPainting(vCCmdTarget* sender, int32_t width, int32_t height, const vCString&, int32_t)
{
    // FIXME: the name and the resolution units join the description with the documents' record.
    CProjectInfo info;
    info.nWidth = width;
    info.nHeight = height;
    vCCmdTarget* backbone = GetBackboneTarget();
    return backbone ? backbone->OnMessage(CHCRBackbone::kMsgNewPainting, Word(sender), Word(&info), 0, 1) : 0;
}

int32_t CHCRStartSeam::OpenPainting(vCCmdTarget*, const vCString&, const vCString&)
{
    // FIXME: the open message with a description holding the path arrives with the documents.
    return kResultNotFound;
}

int32_t CHCRStartSeam::SavePainting(vCCmdTarget*, const vCString&)
{
    // FIXME: the save message with a description holding the path arrives with the documents.
    return kResultNotFound;
}

int32_t CHCRStartSeam::WriteGallerySavedMarker()
{
    // FIXME: the gallery's saved marker is written by the documents' helper once it exists.
    return kResultOK;
}
