/*
 * Answers the shared questions of saving and loading a document: the texts from the application's
 * string table, the process-wide busy flag, and the default behaviour of the document host. The
 * host's defaults take three paths: notices and overlay queries go out through one shared message
 * target, tracing goes to the tracing manager of the canvas that GetCanvas returns, and stickers,
 * recording and swatches answer that there is nothing to do. Queries are answered through the
 * address of a local variable, so the reply has to be written before the call returns.
 */
#include <document/PaintingDocument.h>

#include <canvas/CCanvas.h>
#include <canvas/CTracingManager.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCStringTable.h>
#include <resources/ResourceIds.h>

#include <atomic>

namespace {

std::atomic<int32_t>& BusyFlag()
{
    // Made on the first call, so code that runs during static initialisation can use the flag too.
    static std::atomic<int32_t> busy { 0 };
    return busy;
}

// Sends through a plain message target (the host itself is none).
vCCmdTarget& Sender()
{
    static vCCmdTarget sender;
    return sender;
}

// A count the interface answered; 0x10000 or more counts as 0.
int32_t BoundedCount(int32_t count)
{
    return count < 0 || count >= 0x10000 ? 0 : count;
}

} // namespace

int32_t DocumentProductText(vCString* out)
{
    if (!out)
        return kResultBadArgument;
    // Cleared before the lookup, so each failure below leaves an empty text and not the caller's
    // old one.
    out->Clear();
    vCAppServices* app = GetGlobalApp();
    vCStringTable* table = app ? app->GetStringTable() : nullptr;
    if (!table)
        return kResultUnavailable;
    vCStringTable::GetString(*out, *table, PaintingDocument::kProductTextId, 0);
    // The table can answer with its error text, which must not pass for the product text.
    if (out->IsEmpty() || out->View() == std::u16string_view(vCStringTable::kErrorText)) {
        out->Clear();
        return kResultUnavailable;
    }
    return kResultOK;
}

vCString DocumentInterfaceText(uint32_t id)
{
    vCString text;
    vCAppServices* app = GetGlobalApp();
    // Unlike DocumentProductText this reports no reason: a missing application, table or text
    // gives an empty string.
    if (vCStringTable* table = app ? app->GetStringTable() : nullptr) {
        vCStringTable::GetString(text, *table, id, 0);
        if (text.View() == std::u16string_view(vCStringTable::kErrorText))
            text.Clear();
    }
    return text;
}

int32_t IsDocumentBusy()
{
    return BusyFlag().load(std::memory_order_acquire);
}

void SetDocumentBusy(int32_t busy)
{
    // Stored, not counted: the first call with 0 ends the busy state, however many calls set it.
    BusyFlag().store(busy, std::memory_order_release);
}

int32_t CPaintingDocumentHost::Notify(uint32_t id, PXMsgWord data, PXMsgWord extra)
{
    return Sender().NotifyBackbone(id, 0, data, extra);
}

int32_t CPaintingDocumentHost::NotifyInterface(uint32_t id, PXMsgWord data, PXMsgWord extra)
{
    return Sender().NotifyUI(id, 0, data, extra);
}

bool CPaintingDocumentHost::GetTracing(SDocumentTracing* out)
{
    CCanvas* canvas = GetCanvas();
    if (!out || !canvas)
        return false;
    const CTracingManager& tracing = *canvas->GetTracingManager();
    *out = SDocumentTracing {};
    out->nVisible = static_cast<uint32_t>(tracing.GetEnabled());
    out->nAutoTrace = tracing.GetAutoTrace();
    out->nScaleMode = static_cast<uint32_t>(tracing.GetScalingMode());
    out->fOpacity = tracing.GetOpacity();
    out->fScale = tracing.GetScale();
    out->fThird = tracing.GetThird();
    out->ptOffset = tracing.GetOffset();
    out->sName = tracing.GetName();
    // The picture goes as the PNG data a document brought while it is unchanged, else encoded afresh.
    out->pImageChunk = tracing.GetImageChunk();
    out->nImageChunkSize = tracing.GetImageChunkSize();
    // Only one source is handed out, the stored data before the image. Both pointers are lent by
    // the manager, which stays their owner.
    out->pImage = out->pImageChunk ? nullptr : tracing.GetImage();
    return true;
}

void CPaintingDocumentHost::ResetTracing()
{
    if (CCanvas* canvas = GetCanvas())
        canvas->GetTracingManager()->Reset();
}

int32_t CPaintingDocumentHost::KeepTracingImage(const uint8_t* bytes, int64_t size)
{
    CCanvas* canvas = GetCanvas();
    // Without a canvas there is nothing to keep the bytes for, and the load goes on as if they had
    // been kept.
    return canvas ? canvas->GetTracingManager()->KeepImageChunk(bytes, size) : kResultOK;
}

int32_t CPaintingDocumentHost::ApplyTracing(uint32_t id, PXMsgWord data)
{
    CCanvas* canvas = GetCanvas();
    // For an image this answer means that nobody took it, so the reader deletes it.
    if (!canvas)
        return kResultOK;
    return canvas->GetTracingManager()->OnMessage(id, 0, data, 0, 1);
}

int32_t CPaintingDocumentHost::CountOverlayObjects()
{
    // Starts at 0, which stands as the count when the interface does not answer.
    int32_t count = 0;
    Sender().QueryUI(ResourceIds::kMsgOverlayObjectCount, 0, reinterpret_cast<PXMsgWord>(&count), 0);
    return BoundedCount(count);
}

int32_t CPaintingDocumentHost::CountSecondObjects()
{
    int32_t count = 0;
    Sender().QueryUI(ResourceIds::kMsgOverlayCount, 0, reinterpret_cast<PXMsgWord>(&count), 0);
    return BoundedCount(count);
}

CDocumentOverlayObject* CPaintingDocumentHost::GetOverlayObject(int32_t index)
{
    // The query record: index, the object pointer the answer fills, then words the interface reads.
    struct Query {
        // The receiver gets only the record's address, so the order and types of these fields must
        // match what it expects.
        intptr_t index;
        CDocumentOverlayObject* object;
        int32_t words[4];
        float floats[2];
        int32_t tail[2];
    } query { index, nullptr, { 0, 0, -1, -1 }, { -1.0f, -1.0f }, { -1, -1 } };
    Sender().QueryUI(ResourceIds::kMsgOverlayObject, 0, reinterpret_cast<PXMsgWord>(&query), 0);
    // Still null when nothing filled it in; the index is passed on unchecked.
    return query.object;
}

int32_t CPaintingDocumentHost::ReadOverlayRecord(uint32_t message, vCStream* stream, int64_t size)
{
    // The size travels as two 32-bit halves: 5 GiB is 0x140000000, sent as 0x40000000 and 1. The
    // receiver has to join them again.
    const uint64_t bits = static_cast<uint64_t>(size);
    return Sender().NotifyBackbone(message, reinterpret_cast<PXMsgWord>(stream),
        static_cast<PXMsgWord>(bits & 0xFFFFFFFFu), static_cast<PXMsgWord>(bits >> 32));
}

int32_t CPaintingDocumentHost::WriteStickerSheets(vCStream*, int32_t* written)
{
    // Set even though nothing is written, so the caller does not read a stale value.
    if (written)
        *written = 0;
    return kResultOK;
}

int32_t CPaintingDocumentHost::ReadStickerSheets(vCStream*, int64_t)
{
    // The stream is not moved; getting past the chunk is left to the caller.
    return kResultOK;
}

int32_t CPaintingDocumentHost::GetRecordingState()
{
    return 0;
}

int32_t CPaintingDocumentHost::WriteRecording(vCStream*)
{
    return kResultOK;
}

int32_t CPaintingDocumentHost::ReadRecording(vCStream*, int64_t)
{
    return kResultOK;
}

int32_t CPaintingDocumentHost::StopRecordingForLoad()
{
    return kResultOK;
}

int32_t CPaintingDocumentHost::ResumeRecordingAfterLoad(int32_t loadResult)
{
    // Hands the load's own result back, so that a failed load is not turned into a success here.
    return loadResult;
}

int32_t CPaintingDocumentHost::ReadLocalSwatches(const uint8_t*, int64_t)
{
    return kResultOK;
}
