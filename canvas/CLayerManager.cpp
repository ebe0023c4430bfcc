#include <canvas/CLayerManager.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerBase.h>

#include <foundation/ResultCode.h>

// FIXME: bodies of the stack operations follow; these answer that nothing was done.

CLayerManager::CLayerManager() = default;

CLayerManager::~CLayerManager()
{
    for (CLayerBase* layer : m_aLayers)
        delete layer;
    m_aLayers.SetSize(0);
}

int32_t CLayerManager::CreateLayer(int32_t, uint32_t)
{
    return kResultUnavailable;
}
int32_t CLayerManager::AddLayer(bool, bool, int32_t, int32_t, bool)
{
    return kResultUnavailable;
}
void CLayerManager::RemoveLayerAt(int32_t) { }
void CLayerManager::RemoveGroup(int32_t) { }
void CLayerManager::Normalise() { }
void CLayerManager::SetCurrentLayer(int32_t) { }
CLayerBase* CLayerManager::FindPaintLayerAtOrBelow(int32_t, bool)
{
    return nullptr;
}
int32_t CLayerManager::ChangeLayerType(int32_t, int32_t)
{
    return kResultUnavailable;
}
bool CLayerManager::CanDeleteLayer(int32_t)
{
    return false;
}
void CLayerManager::CountLayers(LayerCountQuery*) { }
void CLayerManager::MakeUniqueLayerName(vCString&, const vCString&, bool) { }
int32_t CLayerManager::PageLayers(bool)
{
    return kResultUnavailable;
}
void CLayerManager::AccessPaperSettings(CColouredPaperInfo*, bool, bool) { }
void CLayerManager::AccessCanvasPaper(CCanvasPresetInfo*, bool) { }
void CLayerManager::SetPaperGrain(CImage8*) { }
int32_t CLayerManager::WriteCanvasSettings(vCStream*, bool)
{
    return kResultUnavailable;
}
int32_t CLayerManager::ReadCanvasSettings(vCStream*)
{
    return kResultUnavailable;
}
int32_t CLayerManager::ReadCanvasSettingsItem(vCStream*, uint32_t, int64_t)
{
    return kResultUnavailable;
}
int32_t CLayerManager::NewDocument(const CProjectInfo*)
{
    return kResultUnavailable;
}
int32_t CLayerManager::ResizeLayers(const LayerResizeRecord*, const vCPoint*)
{
    return kResultUnavailable;
}
int32_t CLayerManager::RotateLayers90(int32_t)
{
    return kResultUnavailable;
}
void CLayerManager::SnapshotLayer(int32_t) { }
int32_t CLayerManager::HandlePaperMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t, bool* handled)
{
    *handled = false;
    return 0;
}
int32_t CLayerManager::ApplyLayerTransform()
{
    return 0;
}
int32_t CLayerManager::PickLayerAtPoint(const vCRPoint&, bool)
{
    return kResultNotFound;
}
int32_t CLayerManager::ImportImageAsLayer(CImage*)
{
    return kResultUnavailable;
}
int32_t CLayerManager::RenderLayerToImage(void*)
{
    return kResultUnavailable;
}
CLayerBase* CLayerManager::GetLayerAt(int32_t) const
{
    return nullptr;
}
float CLayerManager::PaperScaleCurve(float s)
{
    return s;
}
float CLayerManager::PaperScaleInverse(float f)
{
    return f;
}
float CLayerManager::RescalePaperScale(float s, float)
{
    return s;
}
int32_t CLayerManager::SendNotice(LayerNoticeRoute, uint32_t, PXMsgWord, PXMsgWord, int32_t)
{
    return 0;
}
vCPoint CLayerManager::CanvasSize() const
{
    return {};
}

const CColouredPaperInfo& DefaultColouredPaper()
{
    static const CColouredPaperInfo paper;
    return paper;
}

const CCanvasPresetInfo& DefaultCanvasPaper()
{
    static CColouredPaperInfo paper;
    static const CCanvasPresetInfo record = [] {
        CCanvasPresetInfo r;
        r.pPaperInfo = &paper;
        return r;
    }();
    return record;
}
