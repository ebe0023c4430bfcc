/*
 * Saves a painting tool's settings, icon and colours as a run of tagged chunks, reads such a run
 * back, and applies it to the current tool. A chunk is a 32-bit tag, a 64-bit payload size and the
 * payload; the header and version chunks must come first, because reading checks them before it
 * loops over the rest. Writing takes its values from the live tool and the backbone, while reading
 * fills the members that applying later uses. Applying loads the file on first need, makes the
 * preset's tool current, hands it the settings and then sends out the notices.
 */
#include <ui/managers/CPX3ToolPreset.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/PresetText.h>

#include <array>

namespace {

// The colour values a preset keeps: three floats of the current colour and of the second colour, as
// the backbone hands them out and takes them back.
constexpr uint32_t kMsgColourA = ResourceIds::kMsgForegroundColour + 2;
constexpr uint32_t kMsgColourB = ResourceIds::kMsgForegroundColour + 7;

// Pairs a tool name found in stored presets with the command name that is looked up in its place.
struct OldName {
    const char16_t* stored;
    const char16_t* command;
};
constexpr std::array<OldName, 4> kOldNames { {
    { u"watercolour", u"Watercolor" },
    { u"fill tool", u"Fill" },
    { u"sticker gun", u"Sticker Spray" },
    { u"crayon", u"Pastel" },
} };

PXMsgWord Word(const void* p)
{
    return reinterpret_cast<PXMsgWord>(p);
}

// Compares lower-cased copies, so the arguments stay as they are. An empty string equals nothing,
// not even another empty one.
bool EqualNoCase(const vCString& a, const vCString& b)
{
    vCString x(a);
    vCString y(b);
    x.MakeLower();
    y.MakeLower();
    return !x.IsEmpty() && x.View() == y.View();
}

// Writes the values as they lie in memory, so T must be plain data. Three floats give a size field
// of 12 and 24 bytes in the stream, counting the 12-byte chunk header.
template<typename T> int32_t WriteValueChunk(vCStream* stream, uint32_t tag, const T* values, int32_t count)
{
    if (int32_t r = stream->WriteULong(tag))
        return r;
    if (int32_t r = stream->WriteInt64(static_cast<int64_t>(sizeof(T)) * count))
        return r;
    return stream->WriteBytes(values, static_cast<int32_t>(sizeof(T)) * count);
}

int32_t WriteMemoryChunk(vCStream* stream, uint32_t tag, vCMemFile& memory)
{
    // The size is checked before the tag goes out, so a block too big for the 32-bit count of
    // WriteBytes adds nothing to the stream. An empty block still gets its chunk header, with size
    // 0.
    int64_t size = memory.GetSize();
    if (size > INT32_MAX)
        return kResultBadArgument;
    if (int32_t r = stream->WriteULong(tag))
        return r;
    if (int32_t r = stream->WriteInt64(size))
        return r;
    return size > 0 ? stream->WriteBytes(memory.Data(), static_cast<int32_t>(size)) : kResultOK;
}

// The header of the next chunk; 16 when it cannot be read or its payload runs past the end.
int32_t NextChunk(vCStream* stream, uint32_t& tag, int64_t& size)
{
    int64_t at = stream->Tell();
    int64_t end = stream->GetSize();
    if (end - at < 12)
        return kResultEndOfData;
    if (stream->ReadULong(&tag) || stream->ReadInt64(&size))
        return kResultEndOfData;
    // Comparing with the bytes that remain avoids adding a size read from the file to a position,
    // which could overflow. With 32 bytes left, 12 go to the chunk header and a size of up to 20
    // passes.
    if (size < 0 || size > end - at - 12)
        return kResultEndOfData;
    return kResultOK;
}

// Checks the header and version chunks at the start: 0, 6 for another file, 16 for a damaged one.
int32_t ReadHead(vCStream* stream, bool checkVersion)
{
    uint32_t tag = 0;
    int64_t size = 0;
    if (NextChunk(stream, tag, size))
        return kResultEndOfData;
    if (tag != CPX3ToolPreset::kTagHeader)
        return kResultBadArgument;
    // The payload's end is fixed before the text is read, so the next chunk is found however much
    // ReadTextPayload consumes. The stream must already stand at its start: nothing here rewinds
    // it.
    int64_t next = stream->Tell() + size;
    vCString header;
    if (ReadTextPayload(stream, size, header))
        return kResultEndOfData;
    if (!(header.View() == std::u16string_view(CPX3ToolPreset::kHeader)))
        return kResultBadArgument;
    if (stream->Seek(next))
        return kResultEndOfData;
    if (!checkVersion)
        return kResultOK;
    if (NextChunk(stream, tag, size))
        return kResultEndOfData;
    if (tag != CPX3ToolPreset::kTagVersion)
        return kResultBadArgument;
    int32_t version = 0;
    if (size < 4 || stream->ReadLong(&version))
        return kResultEndOfData;
    if (version != CPX3ToolPreset::kVersion)
        return kResultBadArgument;
    // Here next is where the version chunk begins and size is now that chunk's payload size, so
    // the sum lands on the first chunk after it.
    return stream->Seek(next + 12 + size) ? kResultEndOfData : kResultOK;
}

// Falls back to the UI target; the result is null when that target is not a CPX3UIManager, so
// callers must test it.
CPX3UIManager* UIManagerOr(CPX3UIManager* ui)
{
    return ui ? ui : dynamic_cast<CPX3UIManager*>(GetUITarget());
}

// Null when nobody answers the query.
CToolBase* CurrentTool(vCCmdTarget& asker)
{
    CToolBase* tool = nullptr;
    (void)asker.QueryBackbone(ResourceIds::kMsgCurrentTool, Word(&asker), Word(&tool), 0); // the answer is in tool
    return tool;
}

} // namespace

// Present command names are tried first, and the old names only when that fails: "Crayon" is
// looked up again as "Pastel". The result is -1 when neither way gives a command.
int32_t ToolPresetCommandFromName(const vCString& name)
{
    int32_t command = CPX3UIManager::CommandIdFromName(name);
    if (command != -1)
        return command;
    for (const OldName& old : kOldNames) {
        if (EqualNoCase(name, vCString(old.stored)))
            return CPX3UIManager::CommandIdFromName(vCString(old.command));
    }
    return -1;
}

// The version is left unchecked, so a preset of another version still answers 1 here although
// ReadFromOpenStream refuses it. The stream is rewound before the check and again after it.
int32_t IsToolPresetStream(vCStream* stream)
{
    if (!stream || stream->Rewind())
        return 0;
    int32_t answer = ReadHead(stream, false) == kResultOK ? 1 : 0;
    (void)stream->Rewind(); // the answer stands whether or not the stream can go back
    return answer;
}

int32_t IsToolPresetFile(const vCFRef* file)
{
    if (!file)
        return 0;
    vCFile stream;
    if (stream.Open(file, vCFile::kModeRead))
        return 0;
    return IsToolPresetStream(&stream);
}

CPX3ToolPreset::CPX3ToolPreset() = default;

// The settings, the icon and the file reference are owned by the preset.
CPX3ToolPreset::~CPX3ToolPreset()
{
    PXDelete(m_pSettings);
    PXDelete(m_pIcon);
    PXDelete(m_pFile);
}

// Keeps its own copy of the image; null just removes the icon. The old icon is deleted before the
// copy is made, so image must not be m_pIcon itself, and after a failure the preset has no icon.
int32_t CPX3ToolPreset::SetIcon(CImage* image)
{
    PXDelete(m_pIcon);
    m_pIcon = nullptr;
    if (!image)
        return kResultOK;
    m_pIcon = PXNew<CImage>(image);
    // A constructor cannot return an error, so a copy whose width differs from the source is taken
    // as failed.
    if (!m_pIcon || m_pIcon->Width() != image->Width()) {
        PXDelete(m_pIcon);
        m_pIcon = nullptr;
        return kResultCreateFailure;
    }
    return kResultOK;
}

// The copy is made before the old reference is deleted, so running out of memory leaves the
// previous file in place. Null clears it.
int32_t CPX3ToolPreset::SetFile(const vCFRef* file)
{
    vCFRef* copy = file ? PXNew<vCFRef>(*file) : nullptr;
    if (file && !copy)
        return kResultCreateFailure;
    PXDelete(m_pFile);
    m_pFile = copy;
    return kResultOK;
}

// Writes the state of the given tool, or of the current one when null, and the backbone's present
// colours, not the settings and colours this object read earlier. Only the icon and the two apply
// flags come from the members. A failure returns at once and leaves the chunks already written in
// the stream.
int32_t CPX3ToolPreset::WriteToStream(vCStream* stream, CToolBase* tool)
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t r = WriteTextRecord(stream, kTagHeader, vCString(kHeader)))
        return r;
    const int32_t version = kVersion;
    if (int32_t r = WriteValueChunk(stream, kTagVersion, &version, 1))
        return r;
    if (m_pIcon) {
        vCMemFile png;
        // An icon that cannot be encoded is left out; the preset is whole without it.
        if (WriteImageToStream(&png, m_pIcon, vCString(u"PNG"), nullptr) == kResultOK) {
            if (int32_t r = WriteMemoryChunk(stream, kTagIcon, png))
                return r;
        }
    }
    if (!tool)
        tool = CurrentTool(*this);
    if (!tool)
        return kResultCreateFailure;
    // The settings come from this tool, so the name is its own.
    vCString name
        = CPX3UIManager::GetCommandName(static_cast<uint32_t>(CPX3UIManager::CommandFromToolType(tool->GetToolID())));
    if (int32_t r = WriteTextRecord(stream, kTagToolName, name))
        return r;
    vCMemFile settings;
    // Settings the tool cannot write are left out without an error; a fresh preset read from such
    // a stream has no settings, and Apply then returns kResultBadArgument.
    if (tool->WriteSettings(&settings) == kResultOK) {
        if (int32_t r = WriteMemoryChunk(stream, kTagSettings, settings))
            return r;
    }
    if (int32_t r = WriteValueChunk(stream, kTagApplySize, &m_applySize, 1))
        return r;
    if (int32_t r = WriteValueChunk(stream, kTagApplyColour, &m_applyColour, 1))
        return r;
    // Values that no answer fills in are written as -1.
    float colourA[3] { -1.0f, -1.0f, -1.0f };
    float colourB[3] { -1.0f, -1.0f, -1.0f };
    float metallic = -1.0f;
    (void)QueryBackbone(kMsgColourA, Word(this), Word(colourA), 0); // the answers are in the arrays
    (void)QueryBackbone(kMsgColourB, Word(this), Word(colourB), 0);
    (void)QueryBackbone(ResourceIds::kMsgMetallicValue, Word(this), Word(&metallic), 0);
    if (int32_t r = WriteValueChunk(stream, kTagColourA, colourA, 3))
        return r;
    if (int32_t r = WriteValueChunk(stream, kTagColourB, colourB, 3))
        return r;
    return WriteValueChunk(stream, kTagMetallic, &metallic, 1);
}

int32_t CPX3ToolPreset::ReadFromStream(const vCFRef* file, int32_t skipSettings)
{
    if (!file)
        return kResultBadArgument;
    // Apply passes m_pFile itself, which needs no new copy. A new file is remembered before it is
    // opened, so it stays set even when opening or reading fails.
    if (file != m_pFile) {
        if (int32_t r = SetFile(file))
            return r;
    }
    vCFile stream;
    if (int32_t r = stream.Open(file, vCFile::kModeRead))
        return r;
    return ReadFromOpenStream(&stream, skipSettings);
}

// Reads chunks in whatever order they come after the head. Members whose chunk is missing keep
// their value, except m_applySize, and a failure part way does not undo the chunks already taken
// in.
int32_t CPX3ToolPreset::ReadFromOpenStream(vCStream* stream, int32_t skipSettings)
{
    if (!stream || stream->Rewind())
        return kResultBadArgument;
    if (int32_t r = ReadHead(stream, true))
        return r;
    // A stream without this chunk applies the size.
    m_applySize = 1;
    const int64_t end = stream->GetSize();
    while (stream->Tell() < end) {
        uint32_t tag = 0;
        int64_t size = 0;
        if (NextChunk(stream, tag, size))
            return kResultEndOfData;
        int64_t next = stream->Tell() + size;
        if (int32_t r = ReadChunk(stream, tag, size, skipSettings))
            return r;
        // Going to the computed end skips unknown chunks, payloads that were not read and surplus
        // bytes alike.
        if (stream->Seek(next))
            return kResultEndOfData;
    }
    // A read that skipped the settings does not count as loaded, so a later Apply reads the file
    // again in full.
    if (!skipSettings)
        m_loaded = 1;
    return kResultOK;
}

int32_t CPX3ToolPreset::ReadChunk(vCStream* stream, uint32_t tag, int64_t size, int32_t skipSettings)
{
    auto readFloats = [&](float* values, int32_t count) {
        if (size < 4 * count)
            return kResultEndOfData;
        // Reading into a local array first keeps the old values when the read fails. It holds
        // three floats, so count must not exceed 3.
        float read[3] {};
        if (stream->ReadExact(read, 4 * count))
            return kResultEndOfData;
        for (int32_t i = 0; i < count; ++i)
            values[i] = read[i];
        return kResultOK;
    };
    switch (tag) {
    case kTagIcon: {
        if (size > vCMemFile::kMaxSize)
            return kResultEndOfData;
        // The payload is copied out so that the decoder works on the icon's bytes alone, from
        // position 0.
        vCMemFile png;
        if (png.WriteFromStream(stream, stream->Tell(), size) || png.GetSize() != size || png.Rewind())
            return kResultCreateFailure;
        CImage decoded;
        if (ReadImageFromStream(&png, &decoded) == kResultOK)
            return SetIcon(&decoded);
        return kResultOK; // an icon that does not decode leaves the icon as it was
    }
    case kTagToolName: {
        vCString name;
        if (ReadTextPayload(stream, size, name))
            return kResultEndOfData;
        // An unknown name does not fail the read: it stores -1, and Apply then returns kResultOK
        // without changing a tool.
        m_tool = ToolPresetCommandFromName(name);
        return kResultOK;
    }
    case kTagSettings: {
        if (skipSettings)
            return kResultOK;
        if (size > vCMemFile::kMaxSize)
            return kResultEndOfData;
        auto* settings = PXNew<vCMemFile>();
        if (!settings)
            return kResultCreateFailure;
        if (settings->WriteFromStream(stream, stream->Tell(), size) || settings->GetSize() != size) {
            PXDelete(settings);
            return kResultEndOfData;
        }
        // The old settings go only once the new block has been read in full.
        PXDelete(m_pSettings);
        m_pSettings = settings;
        return kResultOK;
    }
    case kTagApplySize:
    case kTagApplyColour: {
        int32_t value = 0;
        if (size < 4 || stream->ReadLong(&value))
            return kResultEndOfData;
        (tag == kTagApplySize ? m_applySize : m_applyColour) = value;
        return kResultOK;
    }
    case kTagColourA:
        return readFloats(m_colourA, 3);
    case kTagColourB:
        return readFloats(m_colourB, 3);
    case kTagMetallic:
        return readFloats(&m_metallic, 1);
    // Unknown tags are accepted, and the caller's seek steps over their payload.
    default:
        return kResultOK;
    }
}

// Any failure to load becomes kResultCreateFailure. kResultOK does not prove that the settings
// were applied: it is also returned for an unknown tool and for a switch that left another tool
// current.
int32_t CPX3ToolPreset::Apply(CPX3UIManager* ui)
{
    if (!m_loaded && m_pFile) {
        if (ReadFromStream(m_pFile, 0) != kResultOK)
            return kResultCreateFailure;
    }
    if (!m_pSettings)
        return kResultBadArgument;
    if (m_tool == -1)
        return kResultOK;
    const int32_t wantedTool = CPX3UIManager::ToolTypeFromCommand(static_cast<uint32_t>(m_tool));
    CToolBase* tool = CurrentTool(*this);
    if (tool && tool->GetToolID() != wantedTool) {
        // Switch first, through the command when the dispatcher runs it, else as the command would;
        // then the settings go to the tool just made current, in the same call.
        ui = UIManagerOr(ui);
        if (!ui || ui->ExecuteCommand(static_cast<uint32_t>(m_tool), 0, 0, this, 1) != kResultOK)
            (void)NotifyBackbone(ResourceIds::kMsgSelectTool, Word(this), wantedTool, 0); // checked below
        // The current tool must be asked for again, since the earlier pointer is the tool being
        // switched away from. A null answer passes this test and fails below.
        tool = CurrentTool(*this);
        if (tool && tool->GetToolID() != wantedTool)
            return kResultOK; // the tool could not be made current: nothing is applied
    }
    if (!tool)
        return kResultCreateFailure;
    return ApplySettings(tool, UIManagerOr(ui));
}

int32_t CPX3ToolPreset::ApplySettings(CToolBase* tool, CPX3UIManager* ui)
{
    // The same memory file serves repeated applies, so each must start from its beginning.
    if (int32_t r = m_pSettings->Rewind())
        return r;
    // The reset has to come before the read, or it would undo the settings just read. If the read
    // fails, the tool stays reset and no colours, notices or script record follow.
    tool->ResetToDefaults();
    if (int32_t r = tool->ReadSettings(m_pSettings, m_applySize))
        return r;
    if (m_applyColour) {
        (void)NotifyBackbone(kMsgColourA, Word(this), Word(m_colourA), 0); // notices: nobody answers them
        (void)NotifyBackbone(kMsgColourB, Word(this), Word(m_colourB), 0);
        (void)NotifyBackbone(ResourceIds::kMsgMetallicValue, Word(this), Word(&m_metallic), 0);
    }
    (void)NotifyBackbone(ResourceIds::kMsgAfterPresetOrTransformMode, Word(this), 0, 0); // as above
    (void)NotifyUI(ResourceIds::kMsgToolSettingsChanged, Word(this), 0, 0);
    // Without a manager or a running recording this is null and the step is skipped.
    if (CScriptRecordHost* recorder = ui ? ui->Recording().GetRecordingScript() : nullptr) {
        // The tool's whole settings after the apply, so that playback ends in the same state whatever the
        // preset left as it was (the size, unless the preset applies it).
        vCMemFile settings;
        if (tool->WriteSettings(&settings) == kResultOK)
            recorder->RecordPresetApplied(tool->GetToolID(), &settings);
    }
    return kResultOK;
}

// Fetches the icon's encoded bytes without decoding them or building a preset. A file under 12
// bytes or without an icon returns kResultOK and leaves block as it was, so the caller must look
// at block itself. With several icon chunks the last one wins.
int32_t CPX3ToolPreset::LoadIconFromFile(std::vector<uint8_t>& block, const vCFRef* file)
{
    if (!file)
        return kResultBadArgument;
    vCFile stream;
    if (stream.Open(file, vCFile::kModeRead))
        return kResultEndOfData;
    if (stream.GetSize() < 12)
        return kResultOK;
    // The version is not checked, so its chunk passes through the loop below like any other.
    if (int32_t r = ReadHead(&stream, false))
        return r;
    const int64_t end = stream.GetSize();
    while (stream.Tell() < end) {
        uint32_t tag = 0;
        int64_t size = 0;
        if (NextChunk(&stream, tag, size))
            return kResultEndOfData;
        int64_t next = stream.Tell() + size;
        if (tag == kTagIcon) {
            if (size > INT32_MAX)
                return kResultCreateFailure;
            // NextChunk has already held size to the bytes left in the file, so a false size
            // cannot cause a larger allocation. The swap comes after a complete read, so a failed
            // one leaves block unchanged.
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            if (size > 0 && stream.ReadExact(bytes.data(), static_cast<int32_t>(size)))
                return kResultCreateFailure;
            block.swap(bytes);
        }
        if (stream.Seek(next))
            return kResultEndOfData;
    }
    return kResultOK;
}
