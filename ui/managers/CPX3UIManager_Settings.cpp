// The interface manager's side of the settings file: its own records read once at start-up, and the
// writer that asks every manager for its records. A write is whole or nothing: the records go to a
// temporary file beside the settings file, which replaces it only when every record was written.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRBackdrop.h>
#include <app/CPenInput.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/RealColourMix.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/ColourModels.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3PersistencyManager.h>

#include <cstring>
#include <optional>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

float Clamp01(float value)
{
    return value <= 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Sets a colour from H, L, S, each kept in 0..1; a grey when S is 0 or L is 0 or 1.
void SetColourFromHLS(CColourFloats& colour, const float* hls)
{
    colour.H = Clamp01(hls[0]);
    colour.L = Clamp01(hls[1]);
    colour.S = Clamp01(hls[2]);
    if (colour.S == 0.0f || colour.L == 0.0f || colour.L == 1.0f)
        colour.R = colour.G = colour.B = colour.L;
    else
        HLSToRGB(colour.H, colour.L, colour.S, &colour.R, &colour.G, &colour.B);
}

int32_t WriteFloat3Record(vCStream* stream, uint32_t tag, const CColourFloats& colour)
{
    return WriteFloat3Chunk(stream, tag, C3RPoint { colour.H, colour.L, colour.S });
}

} // namespace

int32_t CPX3UIManager::ReadInterfaceSettings(const vCString& name)
{
    vCFRef file;
    if (name.IsEmpty()) {
        if (CPX3PersistencyManager::GetSettingsPath(&file, 0, 0))
            return kResultNotFound;
    } else {
        // A name from outside is one file name in the settings folder, never a path out of it.
        vCFolderRef folder;
        (void)GetAppSupportFolderPath(folder); // always 0: the folder's validity tells
        vCFRef* named = folder.IsValid() ? folder.NewFileRefForName(name) : nullptr;
        if (!named)
            return kResultNotFound;
        file = *named;
        PXDelete(named);
    }
    vCFile stream;
    if (stream.Open(&file, vCFile::kModeRead))
        return kResultNotFound;
    // The frame is checked whole first: a damaged file changes nothing, and the painter is told.
    SettingsRecordWalker check(&stream);
    uint32_t tag = 0;
    int64_t size = 0;
    int32_t walked;
    while ((walked = check.Next(tag, size)) == kResultOK) {
        if (size <= 0)
            break;
    }
    if (walked != kResultNotFound) {
        ReportFailure(kResultEndOfData, AppText(ResourceIds::kTextSettingsReadFailed));
        // The next write keeps the damaged file beside the new one: what it held may still be mended.
        if (name.IsEmpty())
            m_settings.damaged = true;
        return kResultEndOfData;
    }
    if (stream.Rewind())
        return kResultEndOfData;
    SColourRecord colour {};
    const bool haveColour = QueryBackbone(ResourceIds::kMsgColourRecord, Word(this), Word(&colour), 0) == kResultOK;
    bool colourRead = false;
    SettingsRecordWalker walker(&stream);
    while (walker.Next(tag, size) == kResultOK) {
        // A record whose payload does not fit its type is skipped; the defaults stay.
        (void)ReadInterfaceRecord(&stream, tag, size, colour, colourRead);
    }
    if (haveColour && colourRead)
        (void)NotifyBackbone(ResourceIds::kMsgColourRecord, Word(this), Word(&colour), 0); // announces it
    return kResultOK;
}

int32_t CPX3UIManager::ReadInterfaceRecord(
    vCStream* stream, uint32_t tag, int64_t size, SColourRecord& colour, bool& colourRead)
{
    if (std::optional<int32_t> read = m_options.ReadRecord(stream, tag, size))
        return *read;
    uint32_t word = 0;
    float value = 0.0f;
    switch (tag) {
    case SettingsTag::kCurrentTool:
        return SettingsRecordWalker::ReadPayload(stream, size, &m_currentToolId, 4);
    case SettingsTag::kCurrentColour:
    case SettingsTag::kForegroundHLS:
    case SettingsTag::kBackgroundHLS:
        return ReadColourRecord(stream, tag, size, colour, colourRead);
    case SettingsTag::kToolSettings:
        return ReadToolRecord(stream, size);
    case SettingsTag::kMetallic:
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &value, 4))
            return r;
        return NotifyBackbone(ResourceIds::kMsgMetallicValue, Word(this), Word(&value), 0);
    case SettingsTag::kStoredFlag:
    case SettingsTag::kWheelPans:
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        word = word ? 1 : 0;
        return NotifyBackbone(
            tag == SettingsTag::kStoredFlag ? ResourceIds::kMsgStoredFlag : ResourceIds::kMsgWheelPans, Word(this),
            Word(&word), 0);
    case SettingsTag::kRecentMaximum: {
        int32_t maximum = 0;
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &maximum, 4))
            return r;
        maximum = maximum < 0 ? 0 : (maximum > 100 ? 100 : maximum);
        return NotifyBackbone(ResourceIds::kMsgRecentMaximum, Word(this), Word(&maximum), 0);
    }
    case SettingsTag::kPressureCurve:
        // The pen's pressure curve keeps its second parameter in 0..1 itself.
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &value, 4))
            return r;
        SetPressureCurveB(value);
        return kResultOK;
    case SettingsTag::kRealColourMixing:
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        SetRealMixEnabled(&GetRealMixTable(), word ? 1 : 0);
        return kResultOK;
    default:
        // Every other record is the main backdrop's to read (its window state); it reads only its own.
        // The engine switch (0xFF0030A0) and the second and third option words have no owner that
        // keeps them: their records are read past.
        if (auto* backdrop = dynamic_cast<CHCRBackdrop*>(m_pBackdrop))
            return backdrop->ReadWindowState(tag, stream);
        return kResultOK;
    }
}

int32_t CPX3UIManager::ReadColourRecord(
    vCStream* stream, uint32_t tag, int64_t size, SColourRecord& colour, bool& colourRead)
{
    if (tag == SettingsTag::kCurrentColour) {
        uint32_t word = 0;
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &word, 4))
            return r;
        const float rgb[3] = { static_cast<float>((word >> 16) & 0xFF) / 255.0f,
            static_cast<float>((word >> 8) & 0xFF) / 255.0f, static_cast<float>(word & 0xFF) / 255.0f };
        colour.Foreground.R = rgb[0];
        colour.Foreground.G = rgb[1];
        colour.Foreground.B = rgb[2];
        RGBToHLS(rgb[0], rgb[1], rgb[2], &colour.Foreground.H, &colour.Foreground.L, &colour.Foreground.S);
    } else {
        float hls[3] = {};
        if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, hls, 12))
            return r;
        SetColourFromHLS(tag == SettingsTag::kForegroundHLS ? colour.Foreground : colour.Second, hls);
    }
    colourRead = true;
    return kResultOK;
}

int32_t CPX3UIManager::ReadToolRecord(vCStream* stream, int64_t size)
{
    int32_t toolId = 0;
    if (int32_t r = SettingsRecordWalker::ReadPayload(stream, size, &toolId, 4))
        return r;
    const vCArray<CToolBase*>* tools = nullptr;
    if (QueryBackbone(ResourceIds::kMsgToolList, Word(this), Word(&tools), 0) || !tools)
        return kResultOK;
    for (CToolBase* tool : *tools) {
        if (!tool || tool->GetToolID() != toolId)
            continue;
        // The tool reads from a copy of exactly this record, so it cannot read past it.
        vCMemFile record;
        const int64_t start = stream->Tell() - 4;
        if (record.WriteFromStream(stream, start, size) || record.Rewind())
            return kResultEndOfData;
        return tool->ReadSettings(&record, 1);
    }
    return kResultOK;
}

int32_t CPX3UIManager::WriteSettingsFile(int32_t full)
{
    vCFRef file;
    if (!m_managers.persistency || CPX3PersistencyManager::GetSettingsPath(&file, 1, 0))
        return kResultNotFound;
    return WriteSettingsFile(&file, full);
}

int32_t CPX3UIManager::WriteSettingsFile(const vCFRef* file, int32_t full)
{
    if (!file)
        return kResultBadArgument;
    if (m_managers.persistency && !m_managers.persistency->IsEnabled()) {
        m_settings.written = 1;
        return kResultOK;
    }
    if (full && m_settings.written)
        return kResultOK;
    if (m_settings.damaged) {
        if (int32_t r = KeepDamagedSettings(*file))
            return r;
    }
    vCFile target;
    if (int32_t r = target.Open(file, vCFile::kModeWrite))
        return r;
    int32_t result = WriteSettingsTo(WrapSettingsStream(&target), full);
    // The new file replaces the old one only when it is whole; any failure leaves the old one as it was.
    if (result)
        (void)target.Abandon(); // the failure is the one to report
    else
        result = target.Close();
    // The mark is set only by a write that reached the file, so a failed one can be tried again.
    if (result == kResultOK && full)
        m_settings.written = 1;
    return result;
}

int32_t CPX3UIManager::KeepDamagedSettings(const vCFRef& file)
{
    // Renamed to "<name>.damaged" (numbered when that is taken), never over another file.
    const vCString path = file.GetStoredPath();
    if (!FileExistsAtPath(path)) {
        m_settings.damaged = false;
        return kResultOK;
    }
    for (int32_t n = 1; n <= kMaxDamagedCopies; ++n) {
        vCString kept = vCString::Concat(path, vCString(u".damaged"));
        if (n > 1) {
            (void)kept.AppendChars(u"-"); // as with +=: short of memory the name stays shorter
            kept.AppendInteger(n);
        }
        if (FileExistsAtPath(kept))
            continue;
        if (!MoveFileAtPath(path, kept))
            break;
        m_settings.damaged = false;
        return kResultOK;
    }
    ReportFailure(kResultCreateFailure,
        vCString::Concat(vCString(u"The damaged settings file could not be kept, so it is not replaced: "), path));
    return kResultCreateFailure;
}

int32_t CPX3UIManager::WriteSettingsTo(vCStream* stream, int32_t full)
{
    if (!stream)
        return kResultBadArgument;
    if (full) {
        if (int32_t r = BroadcastSettingsWrite(stream))
            return r;
        if (int32_t r = m_options.WriteRecords(stream))
            return r;
        // The backdrop's background colour record (0xFF0030A1) is not written: the backdrop keeps no
        // such colour and no reader takes the record.
    }
    int32_t tool = m_currentToolId;
    if (int32_t r = QueryBackbone(ResourceIds::kMsgCurrentToolId, Word(this), Word(&tool), 0))
        return r;
    if (int32_t r = WriteLongChunk(stream, SettingsTag::kCurrentTool, tool))
        return r;
    if (int32_t r = WriteToolRecords(stream))
        return r;
    uint32_t packed = 0;
    if (int32_t r = QueryBackbone(ResourceIds::kMsgForegroundColour + 4, Word(this), Word(&packed), 0))
        return r;
    if (int32_t r = WriteULongChunk(stream, SettingsTag::kCurrentColour, packed | 0xFF000000u))
        return r;
    SColourRecord colour {};
    if (int32_t r = QueryBackbone(ResourceIds::kMsgColourRecord, Word(this), Word(&colour), 0))
        return r;
    if (int32_t r = WriteFloatChunk(stream, SettingsTag::kMetallic, colour.fMetallic))
        return r;
    if (int32_t r = WriteFloat3Record(stream, SettingsTag::kForegroundHLS, colour.Foreground))
        return r;
    // The threading switch, the scratch folder and the backup count (0xFF004200 to 0xFF004202) are not
    // written: no reader takes them back, so they would only grow the file.
    return WriteFloat3Record(stream, SettingsTag::kBackgroundHLS, colour.Second);
}

int32_t CPX3UIManager::WriteToolRecords(vCStream* stream)
{
    const vCArray<CToolBase*>* tools = nullptr;
    if (int32_t r = QueryBackbone(ResourceIds::kMsgToolList, Word(this), Word(&tools), 0))
        return r;
    if (!tools)
        return kResultOK;
    for (CToolBase* tool : *tools) {
        if (!tool)
            continue;
        vCMemFile record;
        if (int32_t r = tool->WriteSettings(&record))
            return r;
        const int64_t length = record.GetSize();
        if (length > INT32_MAX)
            return kResultEndOfData;
        if (int32_t r
            = WriteBytesChunk(stream, SettingsTag::kToolSettings, record.Data(), static_cast<int32_t>(length)))
            return r;
    }
    return kResultOK;
}

int32_t CPX3UIManager::BroadcastSettingsWrite(vCStream* stream)
{
    // The backbone offers the notice to its own members and relays it to the interface, whose handler
    // lets every interface object append its records (OnSettingsWriteMessage). A backbone that relays
    // nothing leaves the broadcast to be done here, so every manager writes exactly once.
    m_settings.stream = stream;
    m_settings.broadcastDone = false;
    m_settings.writeResult = kResultOK;
    int32_t result = NotifyBackbone(ResourceIds::kMsgWriteSettings, Word(this), Word(stream), 0);
    if (!m_settings.broadcastDone)
        OnSettingsWriteMessage(Word(stream));
    if (result == kResultOK)
        result = m_settings.writeResult;
    m_settings.stream = nullptr;
    return result;
}

void CPX3UIManager::OnSettingsWriteMessage(PXMsgWord data)
{
    if (!m_settings.stream || data != Word(m_settings.stream) || m_settings.broadcastDone)
        return;
    m_settings.broadcastDone = true;
    // Every object appends its records, last registered first; the first failure is the write's result.
    m_uiObjects.WalkNewestFirst([&](CPX3UIBaseObject* object) {
        const int32_t r = object->OnMessage(ResourceIds::kMsgWriteSettings, Word(this), data, 0, 1);
        if (r != kResultOK && r != 2 && m_settings.writeResult == kResultOK)
            m_settings.writeResult = r;
        return false;
    });
}
