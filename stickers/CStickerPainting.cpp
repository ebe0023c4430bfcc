/*
 * Keeps the painting's list of sticker sheets, each entry marked with whether the painting must
 * delete it, and passes sticker hits, presses and erasing on to the sticker layer concerned.
 * Sheets are matched by their 16-byte identifier and added through AddDocumentSheet, which keeps
 * identifiers from doubling. Saving goes by the stickers on the layers, not by the list, so unused
 * sheets are left out. On loading, a sheet has to be listed before instance records naming it are
 * read, since those look it up by identifier and otherwise get handle 0.
 */
#include <stickers/CStickerPainting.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>

#include <stickers/CStickerLayer.h>
#include <stickers/CStickerSheet.h>
#include <stickers/StickerRecords.h>
#include <stickers/StickerSheetTable.h>
#include <tools/CStrokePoint.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Deletes only the entries marked as owned; the others, such as library sheets, belong to someone
// else.
CStickerPainting::~CStickerPainting()
{
    for (const Entry& entry : m_sheets) {
        if (entry.owned)
            delete entry.sheet;
    }
}

// Gives the layer this object as its source of sheets. The result is null when memory runs out.
CLayer* CStickerPainting::MakeStickerLayer(CCanvas* canvas)
{
    return new (std::nothrow) CStickerLayer(canvas, this);
}

// Empties the list as for a new painting. Pointers obtained earlier to owned sheets are invalid
// afterwards, while handles simply stop resolving.
void CStickerPainting::DropDocumentSheets()
{
    for (const Entry& entry : m_sheets) {
        if (entry.owned)
            delete entry.sheet;
    }
    m_sheets.Truncate(0);
}

int32_t CStickerPainting::HitStickerInstance(CLayerBase* layer, vCRPoint point)
{
    // The cast gives null for a null layer as well as for a layer of another kind; both count as
    // no hit, -1.
    auto* stickers = dynamic_cast<CStickerLayer*>(layer);
    return stickers ? stickers->HitTestInstance(point) : -1;
}

int32_t CStickerPainting::PressStickerInstance(CLayerBase* layer, int32_t toolId, vCRPoint point)
{
    auto* stickers = dynamic_cast<CStickerLayer*>(layer);
    return stickers ? stickers->TransformInstanceByTool(toolId, point) : 0;
}

int32_t CStickerPainting::EraseStickerInstances(
    CLayerBase* layer, const CStrokePoint& sample, float radius, float /* softness */, float pressure, vCRect* changed)
{
    auto* stickers = dynamic_cast<CStickerLayer*>(layer);
    if (!stickers)
        return kResultBadArgument;
    // A NaN pressure becomes 0, since std::clamp alone would let it through.
    const float amount = pressure == pressure ? std::clamp(pressure, 0.0f, 1.0f) : 0.0f;
    return stickers->EraseInstancesAt(vCRPoint { sample.x, sample.y }, radius, amount, changed);
}

CStickerSheet* CStickerPainting::SheetAt(int32_t index) const
{
    return index >= 0 && index < SheetCount() ? m_sheets[index].sheet : nullptr;
}

CStickerSheet* CStickerPainting::FindSheet(const uint8_t identifier[16])
{
    return FindDocumentSheet(identifier);
}

// False also for a sheet that is not in the list, so the answer does not tell the two cases apart.
bool CStickerPainting::OwnsDocumentSheet(const CStickerSheet* sheet) const
{
    for (const Entry& entry : m_sheets) {
        if (entry.sheet == sheet)
            return entry.owned;
    }
    return false;
}

// Makes the painting responsible for deleting a sheet it already lists. For an unlisted sheet
// nothing changes and the caller keeps it.
void CStickerPainting::OwnDocumentSheet(const CStickerSheet* sheet)
{
    for (Entry& entry : m_sheets) {
        if (entry.sheet == sheet)
            entry.owned = true;
    }
}

// Swaps the sheet inside its entry, so its index in the list stays the same. The old one is
// deleted only if it was owned. On false nothing was touched and the replacement is still the
// caller's.
bool CStickerPainting::ReplaceDocumentSheet(CStickerSheet* old, CStickerSheet* replacement, bool owned)
{
    for (Entry& entry : m_sheets) {
        if (entry.sheet != old)
            continue;
        if (entry.owned)
            delete old;
        entry = Entry { replacement, owned };
        return true;
    }
    return false;
}

CStickerSheet* CStickerPainting::FindDocumentSheet(const uint8_t identifier[16]) const
{
    for (const Entry& entry : m_sheets) {
        if (std::memcmp(entry.sheet->Identifier(), identifier, 16) == 0)
            return entry.sheet;
    }
    return nullptr;
}

// With owned set, the sheet is taken over whatever the result: it is deleted when its identifier
// is already listed or the list cannot grow. Success therefore does not mean this object was kept,
// and the caller must not use the pointer again without looking it up.
int32_t CStickerPainting::AddDocumentSheet(CStickerSheet* sheet, bool owned)
{
    if (!sheet)
        return kResultBadArgument;
    if (FindDocumentSheet(sheet->Identifier())) {
        if (owned)
            delete sheet;
        return kResultOK;
    }
    if (int32_t result = m_sheets.Add(Entry { sheet, owned })) {
        if (owned)
            delete sheet;
        return result;
    }
    return kResultOK;
}

int32_t CStickerPainting::WriteSheets(CCanvas* canvas, vCStream* stream, int32_t* written)
{
    if (written)
        *written = 0;
    if (!stream)
        return kResultBadArgument;
    // The sheets in use, once each, in order of first use (bottom layer, bottom sticker first).
    std::vector<CStickerSheet*> used;
    // Without a canvas the stack is null, the loop does not run and nothing is written.
    CLayerManager* stack = canvas ? canvas->GetLayerManager() : nullptr;
    for (int32_t i = 0; stack && i < stack->GetCount(); ++i) {
        auto* layer = dynamic_cast<CStickerLayer*>(stack->GetLayers()[i]);
        for (int32_t k = 0; layer && k < layer->InstanceCount(); ++k) {
            // Stickers whose handle no longer resolves add no sheet.
            CStickerSheet* sheet = StickerSheetTable::Resolve(layer->InstanceAt(k)->placement.nSheet);
            if (sheet && std::find(used.begin(), used.end(), sheet) == used.end())
                used.push_back(sheet);
        }
    }
    if (used.empty())
        return kResultOK;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kTagSheets, &sizeField))
        return result;
    for (CStickerSheet* sheet : used) {
        if (int32_t result = sheet->Write(stream, 0))
            return result;
    }
    if (int32_t result = EndGroupChunk(stream, sizeField))
        return result;
    // Set only once the group is closed, so the caller sees 0 both after a failure and when no
    // sheet was in use.
    if (written)
        *written = 1;
    return kResultOK;
}

int32_t CStickerPainting::ReadSheets(vCStream* stream, int64_t size)
{
    if (!stream)
        return kResultBadArgument;
    const int64_t start = stream->Tell();
    // Compared with the bytes remaining instead of adding first, so a huge size cannot overflow
    // start + size.
    if (size < 0 || size > stream->GetSize() - start)
        return kResultEndOfData;
    const int64_t end = start + size;
    while (stream->Tell() < end) {
        const int64_t recordStart = stream->Tell();
        StickerRecordHead head;
        if (end - recordStart < kStickerRecordHead || ReadStickerRecordHead(stream, &head) != kResultOK
            || head.length > static_cast<uint64_t>(end - recordStart - kStickerRecordHead)) {
            // A head that does not fit ends the chunk with a failure, but the sheets added so far
            // stay in the list.
            const int32_t seek = stream->Seek(end);
            return seek ? seek : kResultEndOfData;
        }
        const int64_t recordEnd = recordStart + kStickerRecordHead + static_cast<int64_t>(head.length);
        // A record that is not a sheet, has no identifier first, or names a sheet the painting has
        // already is skipped; a sheet of the library is used in place of the record; a damaged sheet is
        // dropped and the chunk reads on.
        StickerRecordHead first;
        uint8_t identifier[16] {};
        // The length test comes first so that the identifier is read only from inside this record,
        // and the lookup comes last because identifier is filled just before it.
        if (head.tag == CStickerSheet::kTagSheet && head.length >= static_cast<uint64_t>(kStickerRecordHead + 16)
            && ReadStickerRecordHead(stream, &first) == kResultOK && first.tag == CStickerSheet::kTagIdentifier
            && first.length == 16 && stream->ReadExact(identifier, 16) == kResultOK && !FindDocumentSheet(identifier)) {
            if (CStickerSheet* library = FindLibrarySheet(identifier)) {
                // A library sheet that cannot be read leaves its instances drawing nothing.
                if (AddDocumentSheet(library, false) == kResultOK && !library->IsLoaded())
                    (void)library->EnsureLoaded();
            } else {
                // The checks above have consumed the head and identifier, so the stream goes back
                // to the record's start for Read to take the sheet from there. Releasing the
                // pointer is right even if adding fails, as AddDocumentSheet then deletes the
                // sheet.
                std::unique_ptr<CStickerSheet> sheet(new (std::nothrow) CStickerSheet());
                if (sheet && stream->Seek(recordStart) == kResultOK && sheet->Read(stream) == kResultOK)
                    (void)AddDocumentSheet(sheet.release(), true); // a sheet that cannot be kept is only missing
            }
        }
        // Counted from the record's own head, so a skipped or damaged sheet does not disturb the
        // reading of the next one.
        if (int32_t result = stream->Seek(recordEnd))
            return result;
    }
    return stream->Seek(end);
}

CToolBase* CStickerPainting::MakeStickerSpray()
{
    // The backbone deletes its tools with PXDelete.
    auto* spray = PXNew<CStickerGun>();
    if (spray)
        spray->SetSprayHost(this);
    return spray;
}

// Returns a handle, not a pointer, so the spray holds nothing that could dangle; 0 means the
// identifier is unknown.
uint32_t CStickerPainting::FindSprayedSheet(const uint8_t identifier[16])
{
    CStickerSheet* sheet = FindSheet(identifier);
    return sheet ? sheet->Handle() : 0;
}

// The painting owns the sheet from here on, even on failure. If an equal identifier was listed
// already, the passed sheet is gone and FindSprayedSheet gives the handle of the one kept.
int32_t CStickerPainting::AdoptSprayedSheet(CStickerSheet* sheet)
{
    return AddDocumentSheet(sheet, true);
}
