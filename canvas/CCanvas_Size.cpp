// The things whose size is the painting's size: the composite image and the row spans, made for a new
// painting, replaced when the painting is resized and swapped when it is turned a quarter turn. The
// layers themselves are resized or turned by the layer stack; the undo history records the change
// before it happens.

#include <canvas/CCanvas.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/LayerUndoHost.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCProgress.h>
#include <host/HostMemory.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <algorithm>
#include <cstdint>

namespace {

// The canvas area of the main window's backdrop, in which a new painting is centred.
constexpr uint32_t kCanvasAreaId = 5;
// The progress of a size change: its steps and its mode.
constexpr int32_t kProgressSteps = 100;
constexpr int32_t kProgressMode = 1;

PXMsgWord WordOf(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

// Holds the updates of a backdrop for the length of a block.
class UpdateHold {
public:
    explicit UpdateHold(CBackdrop* backdrop)
        : m_backdrop(backdrop)
    {
        if (m_backdrop)
            m_backdrop->SuspendUpdates(1);
    }
    ~UpdateHold()
    {
        if (m_backdrop)
            m_backdrop->SuspendUpdates(0);
    }
    UpdateHold(const UpdateHold&) = delete;
    UpdateHold& operator=(const UpdateHold&) = delete;

private:
    CBackdrop* m_backdrop;
};

bool IsAcceptedSize(int32_t w, int32_t h)
{
    // A side below 1 (or past the largest painting) makes no painting: a zero-sized composite image and
    // empty spans would be read as if they held rows.
    return w >= 1 && h >= 1 && w <= CCanvas::kMaxSide && h <= CCanvas::kMaxSide;
}

} // namespace

int64_t CCanvas::PaintingBytes(int32_t w, int32_t h)
{
    const int64_t width = std::clamp(w, 0, kMaxSide);
    const int64_t height = std::clamp(h, 0, kMaxSide);
    return width * height * 4 + height * 2 * static_cast<int64_t>(sizeof(int32_t));
}

int64_t CCanvas::CellMemoryBudget() const
{
    if (m_cellMemoryBudget >= 0)
        return m_cellMemoryBudget;
    const int64_t machine = host::PhysicalMemoryBytes();
    return machine > 0 ? machine / 2 : INT64_MAX;
}

int32_t CCanvas::MakeCompositeAndSpans(int32_t w, int32_t h)
{
    PXDelete(m_pCompositeImage);
    m_pCompositeImage = PXNew<CImage>();
    // Left as allocated, every block stale: the pixels are made where they are shown (a large
    // allocation takes memory only where it is written).
    if (!m_pCompositeImage || m_pCompositeImage->CreateForOverwrite(w, h, RowAlignment::Packed)
        || !m_pCompositeImage->HasBuffer()) {
        PXDelete(m_pCompositeImage);
        m_pCompositeImage = nullptr;
        return kResultCreateFailure;
    }
    const uint32_t rows = static_cast<uint32_t>(h);
    if (!m_aRowSpanStart.SetSize(rows, 0) || !m_aRowSpanEnd.SetSize(rows, 0) || !MakeStaleBlocks(w, h)) {
        (void)m_aRowSpanStart.SetSize(0, 0); // freeing cannot fail
        (void)m_aRowSpanEnd.SetSize(0, 0);
        PXDelete(m_pCompositeImage);
        m_pCompositeImage = nullptr;
        return kResultOutOfMemory;
    }
    std::fill(m_aRowSpanStart.GetData(), m_aRowSpanStart.GetData() + rows, kCleanStart);
    std::fill(m_aRowSpanEnd.GetData(), m_aRowSpanEnd.GetData() + rows, kCleanEnd);
    m_nDirtyFirstRow = kCleanStart;
    m_nDirtyLastRow = kCleanEnd;
    m_nDirtyFirstColumn = kCleanStart;
    m_nDirtyLastColumn = kCleanEnd;
    return kResultOK;
}

int32_t CCanvas::SetCanvasSize(int32_t w, int32_t h)
{
    // Only marks the area; an area not marked is repainted by the next full draw.
    if (m_pViewWidget)
        (void)m_pViewWidget->InvalidateFrame(0);
    if (!IsAcceptedSize(w, h))
        return kResultBadArgument;
    m_fRotation = 0.0f;
    m_nWidth = w;
    m_nHeight = h;
    SetZoom(m_fZoom, 0);
    return MakeCompositeAndSpans(w, h);
}

int32_t CCanvas::ResizePainting(const LayerResizeRecord* record, int32_t recordUndo)
{
    if (!record)
        return kResultBadArgument;
    if (m_LayerManager.GetCount() == 0)
        return kResultOK;
    vCProgress progress(kProgressSteps, vCString(), kProgressMode);
    if (recordUndo) {
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (CLayerUndoRecorder* undo = m_LayerManager.GetUndoRecorder())
            (void)undo->RecordCanvasResize(&m_LayerManager.GetLayers(), record, &progress);
    }
    OverlayHost().ShowOverlay(0, 1);
    NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 0, 0);
    NotifyUI(ResourceIds::kMsgResizing, WordOf(this), WordOf(record), 0);
    const vCPoint oldSize { m_nWidth, m_nHeight };
    int32_t result = SetCanvasSize(record->newWidth, record->newHeight);
    if (result == kResultOK) {
        UpdateHold hold(m_pViewWidget ? m_pViewWidget->GetBackdrop() : nullptr);
        result = m_LayerManager.ResizeLayers(record, &oldSize);
        if (result == kResultOK) {
            NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 1, 0);
            NotifyBackbone(ResourceIds::kMsgLayerStackChanged, WordOf(this), 0, 0);
        }
    }
    return result;
}

int32_t CCanvas::RotatePainting90(int32_t direction, int32_t recordUndo)
{
    if (m_LayerManager.GetCount() == 0)
        return kResultOK;
    vCProgress progress(kProgressSteps, vCString(), kProgressMode);
    UpdateHold hold(m_pViewWidget ? m_pViewWidget->GetBackdrop() : nullptr);
    if (recordUndo) {
        // The change goes on whatever the history answers: a step not kept only leaves it without undo.
        if (CLayerUndoRecorder* undo = m_LayerManager.GetUndoRecorder())
            (void)undo->RecordRotate90(direction);
    }
    OverlayHost().ShowOverlay(0, 1);
    NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 0, 0);
    NotifyBackbone(ResourceIds::kMsgViewReset, WordOf(this), 0, 0);
    NotifyUI(ResourceIds::kMsgTurning, WordOf(this), direction == 0 ? 1 : 0, 0);
    int32_t result = SetCanvasSize(m_nHeight, m_nWidth);
    if (result == kResultOK)
        result = m_LayerManager.RotateLayers90(direction);
    if (result == kResultOK) {
        NotifyBackbone(ResourceIds::kMsgViewChange, WordOf(this), 1, 0);
        NotifyBackbone(ResourceIds::kMsgLayerStackChanged, WordOf(this), 0, 0);
    }
    return result;
}

int32_t CCanvas::NewPainting(CProjectInfo* request)
{
    if (!request)
        return kResultBadArgument;
    const int32_t w = request->nWidth;
    const int32_t h = request->nHeight;
    // Refused before the open painting changes: a size past the budget would take the machine's
    // memory (and minutes) before any of it could fail.
    if (IsAcceptedSize(w, h) && PaintingBytes(w, h) > m_memoryBudget)
        return kResultOutOfMemory;
    OverlayHost().EndCurrentTransform(0);
    UpdateViewShadow(0);
    m_rView = vCRect { 0, 0, w, h };
    // The painting is centred in the canvas area of the main window.
    CBackdrop* main = CBackdrop::GetMainBackdrop();
    if (CWidget* area = main ? main->FindByID(kCanvasAreaId) : nullptr) {
        const vCRect& f = area->GetFrame();
        const int32_t left = static_cast<int32_t>(((int64_t { f.left } + f.right) >> 1) - f.left - (w >> 1));
        const int32_t top = static_cast<int32_t>(((int64_t { f.top } + f.bottom) >> 1) - f.top - (h >> 1));
        m_rView = vCRect { left, top, left + w, top + h };
    }
    m_bShadowStale = 1;
    UpdateViewShadow(0);
    m_fZoom = 1.0f;
    m_fRotation = 0.0f;
    if (!IsAcceptedSize(w, h))
        return kResultBadArgument;
    m_nWidth = w;
    m_nHeight = h;
    if (int32_t result = m_LayerManager.NewDocument(request))
        return result;
    if (int32_t result = MakeCompositeAndSpans(w, h))
        return result;
    if (!IsProxy()) {
        m_TracingManager.SetScalingMode(1);
        if (int32_t result = StartTracingImage(request))
            return result;
    }
    return OnMessage(ResourceIds::kMsgLayerStackChanged, WordOf(this), 0, 0, 0);
}

int32_t CCanvas::StartTracingImage(CProjectInfo* request)
{
    vCString& path = request->sTracingImagePath;
    if (path.IsEmpty())
        return NotifyBackbone(ResourceIds::kMsgNoTracing, WordOf(this), 0, 0);
    vCFRef ref(path);
    if (!FileRefExists(ref))
        return kResultOK;
    vCFile file;
    if (file.Open(path, vCFile::kModeRead) != kResultOK) {
        // A file that cannot be read is forgotten: the request names no tracing image any more.
        path = vCString();
        return kResultOK;
    }
    int32_t result = NotifyBackbone(ResourceIds::kMsgLoadTracing, WordOf(this), WordOf(&file), 0);
    if (result == kResultOK)
        result = NotifyBackbone(ResourceIds::kMsgTracingVisible, WordOf(this), 1, 0);
    (void)file.Close(); // read only: closing has nothing left to lose
    return result;
}
