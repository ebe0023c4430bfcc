/*
 * Owns a global and a local list of swatches and adds, removes, sorts, reads and writes them. Data
 * comes in through ReadSwatchStream, which checks a header and a chunk tag, or through
 * ReadLocalSwatches for a bare block; both have ParseSwatches fill a separate list and change the
 * kept one only when that succeeds. It goes out through WriteSwatchFile, which puts the header
 * before the block that WriteSwatchData builds. The settings record has the same form as an
 * exported file, so one reader serves both. The lists hold raw pointers: a swatch taken out must
 * be deleted or handed to another list.
 */
#include <ui/managers/CPX3SwatchManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3PersistencyManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Given to every new swatch, and written in place of an empty name, so that each swatch puts a
// name of its own into the block and names stay matched to colours by position.
constexpr const char16_t* kNoName = u"%%";
constexpr const char16_t* kTrimSet = u"\t \n\r";
constexpr uint32_t kSamplesLocation = 0xFF004106u;

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// The next swatch serial number: process-wide, from 0, never reset.
int32_t NextSwatchId()
{
    static int32_t next = 0;
    return next++;
}

// One 8-bit part of a packed colour: shift 16 is red, 8 green and 0 blue, so 0xFF804020 gives 128,
// 64 and 32.
int32_t Channel(uint32_t colour, int32_t shift)
{
    return static_cast<int32_t>((colour >> shift) & 0xFF);
}

// Hue, lightness and saturation of a packed colour.
void ToHLS(uint32_t colour, float hls[3])
{
    RGBToHLS(static_cast<float>(Channel(colour, 16)) / 255.0f, static_cast<float>(Channel(colour, 8)) / 255.0f,
        static_cast<float>(Channel(colour, 0)) / 255.0f, &hls[0], &hls[1], &hls[2]);
}

template<typename T> int32_t Order(T a, T b)
{
    return a == b ? 0 : (a > b ? 1 : -1);
}

// The order of two swatches by one key: negative, 0 or positive.
int32_t CompareSwatches(const CPX3SwatchInfo& a, const CPX3SwatchInfo& b, int32_t key)
{
    switch (key) {
    case CPX3SwatchManager::kSortName:
        return a.m_name.CompareNoCase(b.m_name);
    case CPX3SwatchManager::kSortRed:
        return Order(Channel(a.m_colour, 16), Channel(b.m_colour, 16));
    case CPX3SwatchManager::kSortGreen:
        return Order(Channel(a.m_colour, 8), Channel(b.m_colour, 8));
    case CPX3SwatchManager::kSortBlue:
        return Order(Channel(a.m_colour, 0), Channel(b.m_colour, 0));
    // The remaining keys index the array that ToHLS fills, so hue, lightness and saturation must
    // stay consecutive and in that order. SortSwatches clamps the key beforehand, which keeps the
    // index inside the three elements.
    default: {
        float ha[3], hb[3];
        ToHLS(a.m_colour, ha);
        ToHLS(b.m_colour, hb);
        const int32_t index = key - CPX3SwatchManager::kSortHue;
        return Order(ha[index], hb[index]);
    }
    }
}

// Truncate only drops the pointers, so the objects are deleted first.
void DeleteAll(vCArray<CPX3SwatchInfo*>& list)
{
    for (CPX3SwatchInfo* swatch : list)
        PXDelete(swatch);
    list.Truncate(0);
}

} // namespace

// An id of -1 draws the next serial number; another id is taken as it is and does not advance the
// counter.
CPX3SwatchInfo::CPX3SwatchInfo(int32_t list, int32_t id)
    : m_name(kNoName)
    , m_id(id == -1 ? NextSwatchId() : id)
    , m_list(list)
{
}

CPX3SwatchManager::CPX3SwatchManager(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3SwatchManager::~CPX3SwatchManager()
{
    DeleteAll(m_localSwatches);
    DeleteAll(m_globalSwatches);
}

// Without a manager the failure is still reported, with an empty text.
void CPX3SwatchManager::Report(int32_t code, uint32_t textId) const
{
    CPX3UIManager* manager = GetManager();
    ReportFailure(code, manager ? manager->InterfaceText(textId) : vCString());
}

int32_t CPX3SwatchManager::Initialise()
{
    LoadGlobalSwatches();
    return kResultOK;
}

void CPX3SwatchManager::LoadGlobalSwatches()
{
    CPX3UIManager* manager = GetManager();
    CPX3PersistencyManager* persistency = manager ? manager->GetPersistencyManager() : nullptr;
    vCMemFile record;
    if (persistency && persistency->ReadRecord(SettingsTag::kGlobalSwatches, &record) == kResultOK
        && record.GetSize() > 0) {
        // A damaged record is told to the painter and leaves the white swatches.
        if (int32_t r = ReadSwatchStream(kGlobal, &record, 1, nullptr))
            Report(r, ResourceIds::kTextSwatchFileUnreadable);
    }
    // Tops the list up to kStartSwatches, whether the record was absent, damaged or short; a
    // record that already holds that many or more adds nothing. The loop counts attempts, so a
    // failed allocation cannot make it run forever.
    for (int32_t i = m_globalSwatches.GetCount(); i < kStartSwatches; ++i) {
        auto* swatch = PXNew<CPX3SwatchInfo>(-1, -1);
        if (swatch && m_globalSwatches.Add(swatch))
            PXDelete(swatch);
    }
}

// Null for anything but the two single lists, kBoth included, so callers have to test the result
// or check the list number first.
vCArray<CPX3SwatchInfo*>* CPX3SwatchManager::GetSwatchList(int32_t list)
{
    return list == kLocal ? &m_localSwatches : (list == kGlobal ? &m_globalSwatches : nullptr);
}

int32_t CPX3SwatchManager::GetSwatchCount(int32_t which) const
{
    switch (which) {
    case 0:
        return m_globalSwatches.GetCount();
    case 1:
        return m_localSwatches.GetCount();
    case 2:
        return m_globalSwatches.GetCount() + m_localSwatches.GetCount();
    default:
        return 0;
    }
}

// Searches the global list before the local one. The index belongs to the returned list and holds
// only until that list is changed or sorted; a miss gives null and index -1.
vCArray<CPX3SwatchInfo*>* CPX3SwatchManager::FindSwatch(int32_t id, int32_t* index)
{
    for (vCArray<CPX3SwatchInfo*>* list : { &m_globalSwatches, &m_localSwatches }) {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            if ((*list)[i] && (*list)[i]->m_id == id) {
                if (index)
                    *index = i;
                return list;
            }
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

int32_t CPX3SwatchManager::AddSwatch(int32_t, uint32_t* colour, vCString* name, int32_t notify, int32_t* id)
{
    return AddSwatchTo(kGlobal, colour, name, notify, id);
}

// Any list other than kLocal means the global one. Colour and name are also outputs: the name is
// overwritten with the default one, and the colour comes back opaque, so 0x00123456 becomes
// 0xFF123456. No colour means opaque black.
int32_t CPX3SwatchManager::AddSwatchTo(int32_t list, uint32_t* colour, vCString* name, int32_t notify, int32_t* id)
{
    const int32_t into = list == kLocal ? kLocal : kGlobal;
    if (name)
        *name = kNoName;
    uint32_t value = colour ? *colour | 0xFF000000u : 0xFF000000u;
    if (colour)
        *colour = value;
    auto* swatch = PXNew<CPX3SwatchInfo>(into, -1);
    if (!swatch)
        return kResultCreateFailure;
    swatch->m_colour = value;
    // Add answers non-zero when the list did not take the pointer; the swatch then still belongs
    // to this method and has to be deleted here.
    if ((into == kLocal ? m_localSwatches : m_globalSwatches).Add(swatch)) {
        PXDelete(swatch);
        return kResultCreateFailure;
    }
    if (id)
        *id = swatch->m_id;
    if (notify)
        (void)NotifyUI(ResourceIds::kMsgSwatchAdded, Word(this), static_cast<PXMsgWord>(swatch->m_id), 0);
    return kResultOK;
}

// Two modes: list -1 removes the one swatch with this id, while a real list number empties that
// whole list and ignores the id. An unknown id or list is no error, but it also sends no notice.
int32_t CPX3SwatchManager::RemoveSwatches(int32_t id, int32_t list, int32_t notify)
{
    // The notice carries the address of this pair: the removed id (-1 for a whole list) and the
    // list argument. It is a local array, so a receiver may not keep the pointer after this call
    // returns.
    int32_t record[2] = { -1, list };
    if (list == -1) {
        int32_t index = -1;
        vCArray<CPX3SwatchInfo*>* holder = FindSwatch(id, &index);
        if (!holder)
            return kResultOK;
        PXDelete((*holder)[index]);
        holder->RemoveAt(index);
        record[0] = id;
    } else if (vCArray<CPX3SwatchInfo*>* whole = GetSwatchList(list)) {
        DeleteAll(*whole);
    } else {
        return kResultOK;
    }
    if (notify)
        (void)NotifyUI(ResourceIds::kMsgSwatchesRemoved, Word(this), Word(record), 0);
    return kResultOK;
}

// Replaces the local list from a block without file header or tag. An empty block is valid:
// ParseSwatches accepts it with no swatches, and the local list ends up empty. No notice is sent,
// so telling others is up to the caller.
int32_t CPX3SwatchManager::ReadLocalSwatches(const uint8_t* bytes, int64_t size)
{
    vCMemFile block;
    if (size > INT32_MAX)
        return kResultEndOfData;
    if (size > 0 && block.WriteBytes(bytes, static_cast<int32_t>(size)))
        return kResultOutOfMemory;
    // ParseSwatches starts at the stream's current position, which is at the end after the write.
    if (int32_t r = block.Rewind())
        return r;
    // Read aside first: a damaged block leaves the painting's old swatches in place.
    vCArray<CPX3SwatchInfo*> read;
    if (int32_t r = ParseSwatches(kLocal, &block, &read)) {
        DeleteAll(read);
        return r;
    }
    (void)RemoveSwatches(0, kLocal, 0); // always 0
    // The local list was emptied just before, so the swap moves ownership of the new swatches and
    // leaves only an empty list behind.
    std::swap(m_localSwatches, read);
    return kResultOK;
}

void CPX3SwatchManager::SortList(vCArray<CPX3SwatchInfo*>& list, int32_t key, int32_t ascending)
{
    // Both directions use a strict comparison, since std::sort needs equal elements to compare
    // false either way. The sort is not stable: swatches with equal keys may change places.
    std::sort(list.begin(), list.end(), [key, ascending](const CPX3SwatchInfo* a, const CPX3SwatchInfo* b) {
        const int32_t order = CompareSwatches(*a, *b, key);
        return ascending ? order < 0 : order > 0;
    });
}

// Sorting a list again by the key it was last sorted by reverses it and disregards the ascending
// argument. For example, a new key with ascending 1 sorts upwards, and the same call repeated
// sorts downwards. Each list remembers its own key and direction, so with kBoth the two can end up
// in opposite orders.
int32_t CPX3SwatchManager::SortSwatches(int32_t key, int32_t ascending, int32_t list, int32_t notify)
{
    const int32_t clamped = std::clamp(key, static_cast<int32_t>(kSortName), static_cast<int32_t>(kSortSaturation));
    if (list == kGlobal || list == kBoth) {
        const int32_t direction = key == m_lastGlobalKey ? !m_lastGlobalAscending : ascending;
        SortList(m_globalSwatches, clamped, direction);
        m_lastGlobalKey = key;
        m_lastGlobalAscending = direction;
    }
    if (list == kLocal || list == kBoth) {
        const int32_t direction = key == m_lastLocalKey ? !m_lastLocalAscending : ascending;
        SortList(m_localSwatches, clamped, direction);
        m_lastLocalKey = key;
        m_lastLocalAscending = direction;
    }
    if (notify)
        (void)NotifyUI(ResourceIds::kMsgSwatchesSorted, Word(this), static_cast<PXMsgWord>(list), 0);
    return kResultOK;
}

// An explicitly given list wins over the list number.
vCArray<CPX3SwatchInfo*>* CPX3SwatchManager::TargetList(int32_t list, vCArray<CPX3SwatchInfo*>* given)
{
    return given ? given : GetSwatchList(list);
}

// Reads header line, tag, 64-bit size and then the block. Without a target the manager's own list
// is changed and notices go out; with a target the caller's list is filled silently. Missing or
// wrong headers and tags all give kResultNotOpen, which marks a file of another kind as distinct
// from a damaged block.
int32_t CPX3SwatchManager::ReadSwatchStream(
    int32_t list, vCStream* stream, int32_t replace, vCArray<CPX3SwatchInfo*>* target)
{
    if (!stream)
        return kResultOK;
    vCArray<CPX3SwatchInfo*>* into = TargetList(list, target);
    if (!into)
        return kResultBadArgument;
    if (int32_t r = stream->Rewind())
        return r;
    vCString header;
    if (int32_t r = stream->ReadString(header))
        return r == kResultEndOfData ? kResultNotOpen : r;
    header.Trim(vCString(kTrimSet));
    if (!(header == vCString(kFileHeader)))
        return kResultNotOpen;
    uint32_t tag = 0;
    int64_t size = 0;
    if (stream->ReadULong(&tag) || tag != kDataTag)
        return kResultNotOpen;
    // Reading the size moves the stream to the start of the block. ParseSwatches measures the
    // block by what is left in the stream, so the block must be the last thing in it.
    if (int32_t r = stream->ReadInt64(&size))
        return r;
    // The swatches are read aside first: a damaged block leaves the list as it was, even on replace.
    vCArray<CPX3SwatchInfo*> read;
    if (int32_t r = ParseSwatches(list, stream, &read)) {
        DeleteAll(read);
        return r;
    }
    if (replace)
        DeleteAll(*into);
    for (CPX3SwatchInfo* swatch : read) {
        if (into->Add(swatch))
            PXDelete(swatch); // a list that cannot grow keeps the swatches it took
    }
    // The pointers now belong to the target list, so they are dropped here without deleting the
    // swatches.
    read.Truncate(0);
    if (!target) {
        if (list == kLocal)
            (void)NotifyBackbone(ResourceIds::kMsgPaintingChanged, Word(this), 0, 0);
        (void)NotifyUI(ResourceIds::kMsgSwatchesSorted, Word(this), static_cast<PXMsgWord>(list), 0);
    }
    return kResultOK;
}

// The block is a 32-bit count, that many 32-bit colours, and optionally a title line ending in a
// version number, followed by one name per swatch. Parsed swatches are appended to the target,
// which is left alone on failure. They get fresh serial ids, as ids are not stored; nobody may
// expect an id to survive saving and loading.
int32_t CPX3SwatchManager::ParseSwatches(int32_t list, vCStream* stream, vCArray<CPX3SwatchInfo*>* target)
{
    if (!stream)
        return kResultOK;
    vCArray<CPX3SwatchInfo*>* into = TargetList(list, target);
    if (!into)
        return kResultBadArgument;
    const int64_t start = stream->Tell();
    const int64_t remaining = stream->GetSize() - start;
    if (remaining <= 0)
        return kResultOK;
    int32_t count = 0;
    if (stream->ReadLong(&count))
        return kResultEndOfData;
    // The count is checked against what remains, in 64 bits: a negative or oversized count is damage.
    if (count < 0 || static_cast<int64_t>(count) > (remaining - 4) / 4)
        return kResultEndOfData;
    // The title comes after the colours, so it is looked at ahead of them to learn the version.
    // For 3 colours it starts 16 bytes after the block's start.
    const int64_t namesAt = start + 4 + 4 * static_cast<int64_t>(count);
    int32_t version = 1;
    const vCString title(kDataTitle);
    if (remaining > 4 + 4 * static_cast<int64_t>(count)) {
        vCString line;
        if (stream->Seek(namesAt) == kResultOK && stream->ReadString(line) == kResultOK) {
            line.Trim(vCString(kTrimSet));
            // The digits after the title are the version. A missing, different or bare title
            // leaves it at 1, and then no names are read.
            if (line.Length() > title.Length() && line.Left(title.Length()) == title)
                version = line.Right(line.Length() - title.Length()).ToInteger();
        }
    }
    // Back to the first colour, just behind the count.
    if (stream->Seek(start + 4))
        return kResultEndOfData;
    vCArray<CPX3SwatchInfo*> read;
    int32_t result = kResultOK;
    for (int32_t i = 0; i < count && result == kResultOK; ++i) {
        uint32_t colour = 0;
        auto* swatch = stream->ReadULong(&colour) ? nullptr : PXNew<CPX3SwatchInfo>(list, -1);
        if (!swatch) {
            result = kResultEndOfData;
            break;
        }
        swatch->m_colour = colour;
        if (read.Add(swatch)) {
            PXDelete(swatch);
            result = kResultOutOfMemory;
        }
    }
    // The title line is read once more to get past it. Names may run out early: with 5 colours and
    // 3 names, the last two swatches keep the default name.
    if (result == kResultOK && version >= 2) {
        vCString line;
        result = stream->ReadString(line) ? kResultEndOfData : kResultOK;
        for (int32_t i = 0; i < read.GetCount() && result == kResultOK && !stream->IsEOF(); ++i) {
            vCString name;
            if (stream->ReadString(name)) {
                result = kResultEndOfData;
                break;
            }
            read[i]->m_name = name;
        }
    }
    if (result) {
        DeleteAll(read);
        return result;
    }
    for (CPX3SwatchInfo* swatch : read) {
        if (into->Add(swatch))
            PXDelete(swatch); // a list that cannot grow keeps the swatches it took
    }
    read.Truncate(0);
    return kResultOK;
}

// An empty list gives a header with no block, which ReadSwatchStream refuses. ExportSwatches and
// WriteSettingsRecord therefore return before calling this when their list is empty.
int32_t CPX3SwatchManager::WriteSwatchFile(int32_t list, vCStream* stream, const vCArray<CPX3SwatchInfo*>* source)
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t r = stream->WriteString(vCString(kFileHeader), 1))
        return r;
    return WriteSwatchData(list, stream, source);
}

int32_t CPX3SwatchManager::WriteSwatchData(int32_t list, vCStream* stream, const vCArray<CPX3SwatchInfo*>* source)
{
    if (!stream)
        return kResultOK;
    // The local list is written as the global one is, so that its export reads back.
    const vCArray<CPX3SwatchInfo*>* from = source ? source : GetSwatchList(list);
    if (!from)
        return kResultBadArgument;
    if (from->GetCount() == 0)
        return kResultOK;
    // The block is built in memory because its length has to be known when the chunk is written,
    // and so that a failure while building it puts none of it into the stream.
    vCMemFile block;
    vCString title(kDataTitle);
    title.AppendInteger(kWrittenVersion);
    int32_t r = block.WriteLong(from->GetCount());
    // A null entry is written as colour 0 and later gets the default name, so that the number of
    // colours and names always agrees with the count. Once a write fails, r keeps that error and
    // the remaining writes are skipped.
    for (const CPX3SwatchInfo* swatch : *from) {
        if (r == kResultOK)
            r = block.WriteULong(swatch ? swatch->m_colour : 0u);
    }
    if (r == kResultOK)
        r = block.WriteString(title, 0);
    for (const CPX3SwatchInfo* swatch : *from) {
        if (r == kResultOK)
            r = block.WriteString(swatch && !swatch->m_name.IsEmpty() ? swatch->m_name : vCString(kNoName), 0);
    }
    if (r)
        return r;
    if (block.GetSize() > INT32_MAX)
        return kResultEndOfData;
    return WriteBytesChunk(stream, kDataTag, block.Data(), static_cast<int32_t>(block.GetSize()));
}

// Always returns kResultOK; failures reach the painter through Report. With no file given it asks
// for one, and the same command may be run again later if the choice is not made at once.
int32_t CPX3SwatchManager::ImportSwatches(int32_t list, const vCFRef* file, int32_t replace)
{
    vCFRef chosen;
    if (file) {
        if (!file->Exists()) {
            Report(kResultNotOpen, ResourceIds::kTextSwatchFileMissing);
            return kResultOK;
        }
        chosen = *file;
    } else if (!ChooseSwatchFile(1, &chosen, [list, replace](CPX3SwatchManager& again) {
                   (void)again.ImportSwatches(list, nullptr, replace); // always 0; failures are told
               })) {
        return kResultOK;
    }
    vCFile stream;
    if (stream.Open(&chosen, vCFile::kModeRead)) {
        Report(kResultNotOpen, ResourceIds::kTextSwatchFileUnreadable);
        return kResultOK;
    }
    if (replace) {
        int32_t record[2] = { -1, list };
        (void)NotifyUI(ResourceIds::kMsgSwatchesRemoved, Word(this), Word(record), 0);
    }
    // FIXME: the main window's redraw hold is raised around the read once the window keeps one.
    if (int32_t r = ReadSwatchStream(list, &stream, replace, nullptr))
        Report(r, ResourceIds::kTextSwatchFileUnreadable);
    return kResultOK;
}

// True only when chosen can be used at once. False covers a cancelled choice, a missing location
// manager and a failure, of which only the failure is reported, so callers just stop quietly.
bool CPX3SwatchManager::ChooseSwatchFile(
    int32_t forOpening, vCFRef* chosen, std::function<void(CPX3SwatchManager&)> again) const
{
    CPX3UIManager* manager = GetManager();
    CPX3FileLocationManager* locations = manager ? manager->GetFileLocations() : nullptr;
    if (!locations)
        return false;
    // A file list that stays up answers later: the command runs again with the choice, on the swatch
    // manager the interface manager has then (the location manager that keeps the call is its too).
    const int32_t r = locations->ChooseContentFile(
        kSamplesLocation, forOpening, chosen, vCString(), 0, [manager, again = std::move(again)] {
            if (CPX3SwatchManager* swatches = manager->GetSwatches())
                again(*swatches);
        });
    if (r == kResultNotFound)
        return false; // cancelled
    if (r) {
        Report(r, ResourceIds::kTextSwatchFileMissing);
        return false;
    }
    return true;
}

int32_t CPX3SwatchManager::ExportSwatches(int32_t list, const vCFRef* file)
{
    if (list != kGlobal && list != kLocal) {
        Report(kResultBadArgument, ResourceIds::kTextSwatchBadList);
        return kResultOK;
    }
    // The check above leaves only the two real lists, so the pointer cannot be null. An empty list
    // ends here, before a file is asked for or an existing one is opened for writing.
    if (GetSwatchList(list)->GetCount() == 0)
        return kResultOK;
    vCFRef chosen;
    if (file) {
        chosen = *file;
    } else if (!ChooseSwatchFile(0, &chosen, [list](CPX3SwatchManager& again) {
                   (void)again.ExportSwatches(list, nullptr); // always 0; failures are told
               })) {
        return kResultOK;
    }
    // The whole file is written aside and replaces the old one only when complete: no old tail stays.
    vCFile stream;
    if (stream.Open(&chosen, vCFile::kModeWrite)) {
        Report(kResultNotOpen, ResourceIds::kTextSwatchFileMissing);
        return kResultOK;
    }
    int32_t r = WriteSwatchFile(list, &stream, nullptr);
    // Closing can fail as well, so its result counts as part of the export.
    if (r)
        (void)stream.Abandon(); // the writer's failure is the one to report
    else
        r = stream.Close();
    if (r)
        Report(r, ResourceIds::kTextSwatchFileUnreadable);
    return r;
}

// Works in two steps. Without a file it remembers the command and has the collection pane shown;
// with a file it carries out the command passed in, not the remembered one, and clears the memory
// to -1. The import commands replace the list, the add commands append to it.
int32_t CPX3SwatchManager::CollectionCommand(uint32_t command, const vCFRef* file)
{
    if (!file) {
        m_pendingCollectionCommand = static_cast<int32_t>(command);
        if (CPX3UIManager* manager = GetManager())
            (void)manager->ExecuteCommand(ResourceIds::kParamShowSampleCollectionPane, 0, 0, this, 0); // reported by it
        return kResultOK;
    }
    switch (command) {
    case ResourceIds::kCmdImportSwatchFromCollection:
        (void)ImportSwatches(kGlobal, file, 1); // always 0: failures are told to the painter
        break;
    case ResourceIds::kCmdImportLocalSwatchFromCollection:
        (void)ImportSwatches(kLocal, file, 1);
        break;
    case ResourceIds::kCmdAddSwatchFromCollection:
        (void)ImportSwatches(kGlobal, file, 0);
        break;
    case ResourceIds::kCmdAddLocalSwatchFromCollection:
        (void)ImportSwatches(kLocal, file, 0);
        break;
    default:
        break;
    }
    m_pendingCollectionCommand = -1;
    return kResultOK;
}

// Wraps a complete swatch file, header included, in a settings chunk, because LoadGlobalSwatches
// hands the record to ReadSwatchStream, which insists on the header. An empty global list writes
// no record.
int32_t CPX3SwatchManager::WriteSettingsRecord(vCStream* settings)
{
    if (!settings || m_globalSwatches.GetCount() == 0)
        return kResultOK;
    vCMemFile file;
    if (int32_t r = WriteSwatchFile(kGlobal, &file, nullptr))
        return r;
    if (file.GetSize() == 0)
        return kResultOK;
    return WriteBytesChunk(settings, SettingsTag::kGlobalSwatches, file.Data(), static_cast<int32_t>(file.GetSize()));
}

int32_t CPX3SwatchManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    switch (id) {
    case ResourceIds::kMsgWriteSettings:
        // The writer's failure reaches the settings writer, which then keeps the old file.
        return WriteSettingsRecord(reinterpret_cast<vCStream*>(data));
    case ResourceIds::kMsgFindSwatch:
        // The data word points to at least three words: the first holds the wanted id, and the
        // third receives the swatch's address, or 0 when there is none. The swatch stays owned by
        // its list.
        if (data) {
            auto* words = reinterpret_cast<PXMsgWord*>(data);
            int32_t index = -1;
            vCArray<CPX3SwatchInfo*>* list = FindSwatch(static_cast<int32_t>(words[0]), &index);
            words[2] = list ? Word((*list)[index]) : 0;
        }
        return kResultOK;
    default:
        // Swatch collections (0xFF001065 among their messages) are not kept on this platform.
        return kResultOK;
    }
}
