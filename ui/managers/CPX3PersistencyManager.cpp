#include <ui/managers/CPX3PersistencyManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstring>
#include <vector>

namespace {

// Each header is a u32 tag and an i64 size.
constexpr int64_t kHeaderSize = 12;
// A string record longer than this is no name or folder of ours: it is refused unread.
constexpr int64_t kMaxStringBytes = 1 << 16;

enum class RecordType { Unknown, Bool, U32, Float, Point, Bytes8, String, Blob };

RecordType TypeOfTag(uint32_t tag)
{
    switch (tag) {
    case 0xFF003021u:
    case 0xFF003022u:
    case 0xFF003202u:
    case 0xFF003EA0u:
    case 0xFF003F83u:
    case 0xFF003F84u:
    case 0xFF003F8Au:
    case 0xFF003F8Bu:
    case 0xFF003F8Eu:
    case 0xFF003F93u:
    case 0xFF003F97u:
    case 0xFF004200u:
    case 0xFF004503u:
        return RecordType::Bool;
    case 0xFF0030A1u:
    case 0xFF003E9Fu:
    case 0xFF003F82u:
    case 0xFF003F85u:
    case 0xFF003F96u:
    case 0xFF004202u:
        return RecordType::U32;
    case 0xFF003F8Cu:
    case 0xFF003F8Du:
    case 0xFF003F95u:
        return RecordType::Float;
    case 0xFF003F86u:
    case 0xFF003F87u:
        return RecordType::Point;
    case 0xFF003280u:
        return RecordType::Bytes8;
    case 0xFF003281u:
    case 0xFF004201u:
        return RecordType::String;
    case 0xFF003E82u:
    case 0xFF003F88u:
    case 0xFF003F89u:
    case 0xFF003F8Fu:
    case 0xFF003F94u:
    case 0xFF003F98u:
    case 0xFF004100u:
    case 0xFF004501u:
        return RecordType::Blob;
    default:
        break;
    }
    if ((tag >= 0xFF003701u && tag <= 0xFF003708u) || (tag >= 0xFF003E84u && tag <= 0xFF003E9Eu)
        || (tag >= 0xFF003EA1u && tag <= 0xFF003EA3u))
        return RecordType::Blob;
    return RecordType::Unknown;
}

// Reads exactly n bytes of a payload of size bytes into destination: 16 when the payload is shorter.
int32_t ReadFixed(vCStream* stream, int64_t size, void* destination, int32_t n)
{
    if (size < n)
        return kResultEndOfData;
    return stream->ReadExact(destination, n) ? kResultCreateFailure : kResultOK;
}

// A UTF-16 text up to its line break (or the payload's end), trimmed of tab, space, CR and LF.
int32_t ReadStringPayload(vCStream* stream, int64_t size, vCString& out)
{
    if (size > kMaxStringBytes)
        return kResultEndOfData;
    std::vector<char16_t> units(static_cast<size_t>(size / 2) + 1, u'\0');
    if (size > 0 && stream->ReadExact(units.data(), static_cast<int32_t>(size / 2 * 2)))
        return kResultCreateFailure;
    size_t length = 0;
    while (length < units.size() - 1 && units[length] != u'\r' && units[length] != u'\n' && units[length] != 0)
        ++length;
    units[length] = 0;
    vCString text(units.data());
    text.Trim(vCString(u"\t \n\r"));
    out = text;
    return kResultOK;
}

} // namespace

SettingsRecordWalker::SettingsRecordWalker(vCStream* stream)
    : m_pStream(stream)
    , m_next(stream ? stream->Tell() : 0)
    , m_end(stream ? stream->GetSize() : 0)
{
}

int32_t SettingsRecordWalker::ReadPayload(vCStream* stream, int64_t size, void* value, int32_t width)
{
    return size < width ? kResultEndOfData : stream->ReadExact(value, width);
}

int32_t SettingsRecordWalker::Next(uint32_t& tag, int64_t& size)
{
    if (!m_pStream || m_end - m_next <= 4)
        return kResultNotFound;
    if (m_end - m_next < kHeaderSize)
        return kResultEndOfData;
    if (m_pStream->Seek(m_next) || m_pStream->ReadULong(&tag) || m_pStream->ReadInt64(&size))
        return kResultEndOfData;
    // Every size is checked against what remains before it is used.
    const int64_t remaining = m_end - m_next - kHeaderSize;
    if (size < 0 || size > remaining)
        return kResultEndOfData;
    m_next += kHeaderSize + size;
    return kResultOK;
}

CPX3PersistencyManager::CPX3PersistencyManager(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3PersistencyManager::~CPX3PersistencyManager() = default;

int32_t CPX3PersistencyManager::GetSettingsPath(vCFRef* file, int32_t assume, int32_t copyDefault)
{
    if (!file)
        return kResultBadArgument;
    vCFolderRef folder;
    (void)GetAppSupportFolderPath(folder); // always 0: the folder's validity tells
    if (!folder.IsValid())
        return kResultNotFound;
    vCFRef candidate;
    folder.MakeFileRef(vCString(kFileName), candidate);
    if (assume || candidate.Exists()) {
        *file = candidate;
        return kResultOK;
    }
    if (!copyDefault)
        return kResultNotFound;
    vCFile source;
    if (vCFile::OpenAppRelative(&source, vCString(kDefaultFile), vCFile::kModeRead, 0))
        return kResultNotFound;
    // The copy is whole or absent: the file stream writes a temporary file and renames it at Close.
    vCFile target;
    vCString path;
    candidate.GetPath(path);
    if (target.Open(path, vCFile::kModeWrite))
        return kResultNotFound;
    if (CopyStream(&source, &target)) {
        (void)target.Abandon(); // the copy failed: nothing may take the settings file's place
        return kResultNotFound;
    }
    if (target.Close() || !candidate.Exists())
        return kResultNotFound;
    *file = candidate;
    return kResultOK;
}

int32_t CPX3PersistencyManager::Initialise()
{
    vCFRef found;
    if (GetSettingsPath(&found, 0, 1))
        return kResultOK;
    m_pPath = std::make_unique<vCFRef>(found);
    return kResultOK;
}

int32_t CPX3PersistencyManager::ReadRecord(uint32_t tag, void* destination, void* second)
{
    if (!m_enabled || !m_pPath)
        return kResultNotFound;
    vCFile file;
    if (file.Open(m_pPath.get(), vCFile::kModeRead))
        return kResultNotFound;
    SettingsRecordWalker walker(&file);
    uint32_t recordTag = 0;
    int64_t size = 0;
    // A frame that cannot be read ends the search as "not found": the managers keep their defaults,
    // and the interface manager's own reader has told the painter already.
    while (walker.Next(recordTag, size) == kResultOK) {
        if (recordTag == tag)
            return ReadRecordValue(&file, tag, size, destination, second);
    }
    return kResultNotFound;
}

int32_t CPX3PersistencyManager::ReadRecordValue(
    vCStream* stream, uint32_t tag, int64_t size, void* destination, void* second)
{
    if (!m_enabled)
        return kResultNotFound;
    if (!stream || (!destination && !second) || size < 0 || size > stream->GetSize() - stream->Tell())
        return kResultBadArgument;
    if (!destination)
        return kResultBadArgument;
    switch (TypeOfTag(tag)) {
    case RecordType::Bool: {
        int32_t value = 0;
        if (int32_t r = ReadFixed(stream, size, &value, 4))
            return r;
        *static_cast<int32_t*>(destination) = value != 0 ? 1 : 0;
        return kResultOK;
    }
    case RecordType::U32:
    case RecordType::Float:
        return ReadFixed(stream, size, destination, 4);
    case RecordType::Point:
    case RecordType::Bytes8:
        return ReadFixed(stream, size, destination, 8);
    case RecordType::String:
        return ReadStringPayload(stream, size, *static_cast<vCString*>(destination));
    case RecordType::Blob: {
        auto* target = static_cast<vCStream*>(destination);
        if (target->WriteFromStream(stream, stream->Tell(), size))
            return kResultCreateFailure;
        return target->Rewind() ? kResultCreateFailure : kResultOK;
    }
    case RecordType::Unknown:
        break;
    }
    return kResultNotFound;
}
