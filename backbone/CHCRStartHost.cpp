#include <backbone/CHCRStartHost.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CPX3Renderer.h>
#include <document/DocumentNames.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>

namespace {

CHCRBackbone* AsBackbone(CBackboneBase* backbone)
{
    return dynamic_cast<CHCRBackbone*>(backbone);
}

// A notice to the backbone; 0 when there is none.
int32_t Send(uint32_t id, vCCmdTarget* sender, void* data)
{
    vCCmdTarget* backbone = GetBackboneTarget();
    return backbone
        ? backbone->OnMessage(id, reinterpret_cast<PXMsgWord>(sender), reinterpret_cast<PXMsgWord>(data), 0, 1)
        : 0;
}

bool IsRestartPaintingPath(const vCString& path)
{
    vCFRef restart;
    if (GetRestartPaintingPath(restart) != kResultOK)
        return false;
    vCString restartPath;
    restart.GetPath(restartPath);
    return !restartPath.IsEmpty() && restartPath == path;
}

} // namespace

CBackboneBase* CHCRStartHost::CreateBackbone()
{
    CHCRBackbone* backbone = PXNew<CHCRBackbone>();
    if (backbone)
        backbone->SetPaintingStickers(m_pStickers);
    return backbone;
}

int32_t CHCRStartHost::InitBackbone(CBackboneBase* backbone)
{
    CHCRBackbone* hcr = AsBackbone(backbone);
    if (!hcr)
        return kResultBadArgument;
    return hcr->Init();
}

void CHCRStartHost::SetCompositorSuspended(CBackboneBase* backbone, int32_t suspended)
{
    CHCRBackbone* hcr = AsBackbone(backbone);
    if (CPX3Renderer* renderer = hcr ? hcr->GetRenderer() : nullptr)
        renderer->SetSuspended(suspended);
}

int32_t CHCRStartHost::NewPainting(
    vCCmdTarget* sender, int32_t width, int32_t height, const vCString& name, int32_t units)
{
    CProjectInfo info;
    info.pCanvasSettings = CurrentCanvasSettings();
    info.nWidth = width;
    info.nHeight = height;
    info.sName = name;
    info.nUnits = static_cast<uint32_t>(units);
    return Send(ResourceIds::kMsgNewPainting, sender, &info);
}

int32_t CHCRStartHost::OpenPainting(vCCmdTarget* sender, const vCString& path, const vCString& name)
{
    CProjectInfo info;
    info.sPath = path;
    info.sName = name;
    return Send(ResourceIds::kMsgOpen, sender, &info);
}

int32_t CHCRStartHost::SavePainting(vCCmdTarget* sender, const vCString& path)
{
    vCFRef file(path);
    CProjectInfo info;
    info.sPath = path;
    file.GetBaseName(info.sName);
    // The restart painting is a copy under an internal file name: it keeps the painting's own name, so
    // the painting opened from it at the next start is never named after the file.
    if (IsRestartPaintingPath(path)) {
        vCString name;
        if (GetDocumentName(sender, name))
            info.sName = name;
        info.nViewState = 1;
    }
    // A copy kept at path (the restart painting, a job's copy) is not a save into the gallery: the
    // gallery's saved flag stays as it is, so the way to the gallery still saves a changed painting.
    return Send(ResourceIds::kMsgSave, sender, &info);
}

int32_t CHCRStartHost::WriteGallerySavedMarker()
{
    return ::WriteGallerySavedMarker();
}

bool CHCRStartHost::GetDocumentName(vCCmdTarget* sender, vCString& out)
{
    // The query hands back the address of the backbone's document description.
    CProjectInfo* info = nullptr;
    vCCmdTarget* backbone = GetBackboneTarget();
    if (!backbone
        || backbone->OnMessage(ResourceIds::kMsgDocumentInfo, reinterpret_cast<PXMsgWord>(sender),
               reinterpret_cast<PXMsgWord>(&info), 0, 0)
            != 0
        || !info)
        return false;
    out = info->sName;
    return true;
}
