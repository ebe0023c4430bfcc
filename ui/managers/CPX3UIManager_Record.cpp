// "Stop Script": ending a playback, or a recording, which is kept in the scripts folder.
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

namespace {

// A paused recording counts, since it still has to be ended and kept; Idle and Playing do not. A
// null recorder answers false, so a true answer also lets the caller use the pointer unchecked.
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
    // The text needs one field more than there are values: with { name, path } the result is field
    // 0, name, field 1, path, field 2.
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
    return HasRecording(m_recording.GetRecorder()) || (m_scripts.player && m_scripts.player->IsPlaying());
}

int32_t CPX3UIManager::StopScript()
{
    // Playback ends first and by itself, so one call can end both a playing script and a
    // recording.
    if (m_scripts.player && m_scripts.player->IsPlaying())
        m_scripts.player->StopPlaying();
    if (!HasRecording(m_recording.GetRecorder())) {
        // With nothing to keep, the recorder is still told to stop, which ends a playback of its
        // own.
        if (m_recording.GetRecorder())
            m_recording.GetRecorder()->StopAll();
        return kResultOK;
    }
    // The recording goes to the scripts folder, where "Load Script" offers it; the scratch file it was
    // written to goes with the session.
    const vCString scratch = m_recording.GetRecorder()->GetRecordingFile();
    vCFolderRef folder;
    int32_t result = ResolveContentFolder(FileLocation::kScripts, &folder, 1);
    vCString name;
    vCString path;
    if (result == kResultOK) {
        vCString wanted = AppText(ResourceIds::kTextRecordingName);
        wanted += vCString(u".txt");
        name = MakeUniqueFileName(folder, wanted);
        // An empty name gives no file reference, which leaves path empty and becomes
        // kResultBadArgument below. The reference is ours to delete once its path has been taken.
        if (vCFRef* file = name.IsEmpty() ? nullptr : folder.NewFileRefForName(name)) {
            file->GetFullPath(path);
            PXDelete(file);
        }
        result = path.IsEmpty() ? kResultBadArgument : m_recording.GetRecorder()->StopAndKeepRecording(path);
    }
    // Whatever kept it from the folder, the recording ends.
    if (HasRecording(m_recording.GetRecorder()))
        m_recording.GetRecorder()->StopAll();
    // The failure text names the scratch file, where the recording can still be found. Its path
    // was fetched before the stop because a recorder without a recording gives an empty one.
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
    // Tell answers false when there is no window to tell in; only then is the outcome told here, a
    // failure through ReportFailure and a success on stderr and in a message box.
    if (m_scripts.player && m_scripts.player->Tell(title, text, code))
        return;
    if (code != kResultOK) {
        ReportFailure(code, text);
        return;
    }
    std::fprintf(stderr, "pinxora: %s: %s\n", title.ToUTF8().c_str(), text.ToUTF8().c_str());
    ShowMessageBox(text, title);
}
