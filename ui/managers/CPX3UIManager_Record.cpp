// Parameter commands write themselves into a running script recording after they have run: a command
// event of the command's name, the value's type name and the value's text.
#include <ui/managers/CPX3UIManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandText.h>
#include <ui/managers/PresetText.h>

#include <cstdio>
#include <initializer_list>

void CPX3UIManager::Record(uint32_t command, const char16_t* type, const vCString& value)
{
    // The name of an id without a row is empty; the event is written all the same.
    m_scripts.recorder->RecordCommand(GetCommandName(command), vCString(type), value);
}

namespace {

bool IsRecording(const CScriptRecordHost* recorder)
{
    return recorder && recorder->GetState() == CScriptRecordHost::State::Recording;
}

} // namespace

CScriptRecordHost* CPX3UIManager::GetRecordingScript() const
{
    return IsRecording(m_scripts.recorder) ? m_scripts.recorder : nullptr;
}

void CPX3UIManager::RecordCommandUInt32(uint32_t command, uint32_t value)
{
    if (IsRecording(m_scripts.recorder))
        Record(command, u"uint32", CommandText::ConcatUInt(vCString(), value));
}

void CPX3UIManager::RecordCommandInt32(uint32_t command, int32_t value)
{
    if (IsRecording(m_scripts.recorder))
        Record(command, u"int32", CommandText::ConcatInt(vCString(), value));
}

void CPX3UIManager::RecordCommandReal(uint32_t command, float value)
{
    if (IsRecording(m_scripts.recorder))
        Record(command, u"real", CommandText::ConcatFloat(vCString(), value));
}

void CPX3UIManager::RecordCommandFlag(uint32_t command, int32_t value)
{
    if (IsRecording(m_scripts.recorder))
        Record(command, u"flag", vCString(value ? u"true" : u"false"));
}

void CPX3UIManager::RecordCommandPixel(uint32_t command, const uint32_t* colour)
{
    // A missing colour records nothing: there is no value to replay.
    if (IsRecording(m_scripts.recorder) && colour)
        Record(command, u"Pixel", CommandText::FormatColourHexText(*colour));
}

void CPX3UIManager::RecordCommandLayerTwoOp(uint32_t command, uint32_t a, uint32_t b)
{
    if (!IsRecording(m_scripts.recorder))
        return;
    vCString value = CommandText::ConcatUInt(vCString(), a);
    (void)value.AppendChars(u", ");
    Record(command, u"LayerTwoOp", CommandText::ConcatUInt(value, b));
}

void CPX3UIManager::RecordCommandLayerProp(uint32_t command, uint32_t layer, float value)
{
    if (!IsRecording(m_scripts.recorder))
        return;
    vCString text = CommandText::ConcatUInt(vCString(), layer);
    (void)text.AppendChars(u", ");
    Record(command, u"LayerProp", CommandText::ConcatFloat(text, value));
}

// --- Ending a recording or a playback. ---

namespace {

bool HasRecording(const CScriptRecordHost* recorder)
{
    if (!recorder)
        return false;
    const CScriptRecordHost::State state = recorder->GetState();
    return state == CScriptRecordHost::State::Recording || state == CScriptRecordHost::State::Paused;
}

// The text's fields with the values between them: field 0, value 0, field 1, value 1, ...
vCString Filled(uint32_t text, std::initializer_list<vCString> values)
{
    vCString out = InterfaceTextField(text, 0);
    int32_t field = 1;
    for (const vCString& value : values) {
        out += value;
        out += InterfaceTextField(text, field++);
    }
    return out;
}

} // namespace

bool CPX3UIManager::IsScriptRunning() const
{
    return HasRecording(m_scripts.recorder) || (m_scripts.player && m_scripts.player->IsPlaying());
}

int32_t CPX3UIManager::StopScript()
{
    if (m_scripts.player && m_scripts.player->IsPlaying())
        m_scripts.player->StopPlaying();
    if (!HasRecording(m_scripts.recorder)) {
        if (m_scripts.recorder)
            m_scripts.recorder->StopAll();
        return kResultOK;
    }
    // The recording goes to the scripts folder, where "Load Script" offers it; the scratch file it was
    // written to goes with the session.
    const vCString scratch = m_scripts.recorder->GetRecordingFile();
    vCFolderRef folder;
    int32_t result = ResolveContentFolder(FileLocation::kScripts, &folder, 1);
    vCString name;
    vCString path;
    if (result == kResultOK) {
        vCString wanted = AppText(ResourceIds::kTextRecordingName);
        wanted += vCString(u".txt");
        name = MakeUniqueFileName(folder, wanted);
        if (vCFRef* file = name.IsEmpty() ? nullptr : folder.NewFileRefForName(name)) {
            file->GetFullPath(path);
            PXDelete(file);
        }
        result = path.IsEmpty() ? kResultBadArgument : m_scripts.recorder->StopAndKeepRecording(path);
    }
    // Whatever kept it from the folder, the recording ends.
    if (HasRecording(m_scripts.recorder))
        m_scripts.recorder->StopAll();
    if (result != kResultOK) {
        TellScriptOutcome(AppText(ResourceIds::kTextRecordingKeptTitle),
            Filled(ResourceIds::kTextRecordingNotKept, { scratch }), result);
        return result;
    }
    TellScriptOutcome(AppText(ResourceIds::kTextRecordingKeptTitle),
        Filled(ResourceIds::kTextRecordingKept, { name, path }), kResultOK);
    return kResultOK;
}

void CPX3UIManager::TellScriptOutcome(const vCString& title, const vCString& text, int32_t code) const
{
    if (m_scripts.player && m_scripts.player->Tell(title, text, code))
        return;
    if (code != kResultOK) {
        ReportFailure(code, text);
        return;
    }
    std::fprintf(stderr, "pinxora: %s: %s\n", title.ToUTF8().c_str(), text.ToUTF8().c_str());
    ShowMessageBox(text, title);
}
