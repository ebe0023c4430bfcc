#include <canvas/CTextLayer.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCStream.h>

CTextLayer::CTextLayer()
{
    SetType(kLayerTypeText);
}

CTextLayer::~CTextLayer()
{
    delete m_pText;
    m_pText = nullptr;
}

int32_t CTextLayer::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (m_pText) {
        if (int32_t answer = m_pText->OnMessage(this, id, sender, data, extra, set))
            return answer;
    }
    return CLayer::OnMessage(id, sender, data, extra, set);
}

int32_t CTextLayer::HitTestPoint(const vCRPoint&, LayerTransformHost*)
{
    if (IsLockAll() || IsPositionLocked())
        // A notice to the interface; its answer is not needed.
        (void)RefuseLocked();
    return 2;
}

// Text layers have no interactive transform yet: refused (10), nothing changed.
int32_t CTextLayer::Transform(LayerTransformHost*)
{
    if (IsLockAll() || IsPositionLocked())
        return RefuseLocked();
    return kResultBadFormat;
}

void CTextLayer::NotifyEdit(CTextLayer*, int32_t) { }

void CTextLayer::SetText(CLayerText* text)
{
    if (text == m_pText)
        return;
    delete m_pText;
    m_pText = text;
}

// --- Records. ---

int32_t CTextLayer::WriteHeader(vCStream* stream)
{
    if (int32_t result = CLayer::WriteHeader(stream))
        return result;
    return CLayerText::WriteItems(stream, m_pText ? &m_pText->GetState() : nullptr);
}

int32_t CTextLayer::WriteExtraData(vCStream* stream, const SelectionFilter&, vCProgress*)
{
    // The paint layer's writer pages the cells in before it comes here.
    CPaintCellMap* cells = GetCellMap();
    if (!cells->HasNoPaint()) {
        if (int32_t result = cells->WriteCellRecords(stream, nullptr))
            return result;
    }
    if (int32_t result = WriteULongChunk(stream, CLayerText::kItemCellsShown, 1))
        return result;
    return CLayerText::WriteItems(stream, m_pText ? &m_pText->GetState() : nullptr);
}

int32_t CTextLayer::ReadItem(vCStream* stream, uint32_t tag, int64_t* length, vCProgress* progress)
{
    if (tag == CLayerText::kItemCellsShown) {
        if (*length < 4)
            return kResultEndOfData;
        uint32_t value = 0;
        if (int32_t result = stream->ReadULong(&value))
            return result;
        m_bReadCellsShown = value != 0 ? 1 : 0;
        return kResultOK;
    }
    if (CLayerText::IsTextItem(tag)) {
        m_bReadText = 1;
        return CLayerText::ReadItem(stream, tag, *length, &m_ReadState, &m_bReadPresent);
    }
    if (tag == CPaintCellMap::kCellCountTag)
        m_bReadCells = 1;
    return CLayer::ReadItem(stream, tag, length, progress);
}

void CTextLayer::BeginRecordRead()
{
    CLayer::BeginRecordRead();
    m_ReadState = LayerTextState {};
    m_bReadText = 0;
    m_bReadPresent = 0;
    m_bReadCellsShown = 0;
    m_bReadCells = 0;
}

int32_t CTextLayer::EndRecordRead(int32_t failed)
{
    // A text object the record needs is made before the cells are taken, so that running out of
    // memory leaves the layer as it was.
    CLayerText* made = nullptr;
    if (!failed && m_bReadText && m_bReadPresent && !m_pText) {
        made = MakeLayerText(m_ReadState);
        if (!made)
            failed = kResultOutOfMemory;
    }
    failed = CLayer::EndRecordRead(failed);
    if (failed) {
        delete made;
        return failed;
    }
    // A record without the text's items (a property block, a record of an earlier writer) leaves the
    // text as it is.
    if (!m_bReadText)
        return kResultOK;
    const vCRPoint extent { static_cast<float>(GetWidth()), static_cast<float>(GetHeight()) };
    // A full record without cell planes is a layer without paint.
    if (m_bReadCellsShown && !m_bReadCells) {
        GetCellMap()->Clear();
        // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
        (void)UpdateWholePreview(extent);
    }
    if (!m_bReadPresent) {
        const bool hadText = m_pText != nullptr;
        SetText(nullptr);
        // A header without text takes the text away, and with it the cells it was drawn into.
        if (hadText && !m_bReadCellsShown) {
            GetCellMap()->Clear();
            AddDirtyRect(vCRect { 0, 0, GetWidth() - 1, GetHeight() - 1 });
            // The preview is only a thumbnail; refreshing it works on the image in memory and cannot fail.
            (void)UpdateWholePreview(extent);
        }
        return kResultOK;
    }
    const bool changed = made || !(m_pText->GetState() == m_ReadState);
    if (made)
        m_pText = made;
    m_pText->TakeState(m_ReadState, m_bReadCellsShown);
    // The state is taken whatever the drawing answers: a text that cannot be drawn now (no font at all)
    // keeps its state, and its cells follow at its next drawing.
    if (!m_bReadCellsShown && changed)
        (void)m_pText->Redraw(this);
    return kResultOK;
}
