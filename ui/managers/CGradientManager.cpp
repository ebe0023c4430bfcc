/*
 * Holds the one current gradient and answers two backbone messages about it. The settings message
 * appends the gradient's record and then the collection's; the current-gradient message either
 * lends out the gradient's address or copies a new gradient in. A copy in is followed by a notice
 * and, while a recorder is recording, by a script entry. Both messages also work before Initialise
 * has made the collection.
 */
#include <ui/managers/CGradientManager.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFolderRef.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CScriptRecordHost.h>

namespace {
constexpr uint32_t kGradientLocation = FileLocation::kFirst + 25;
}

CGradientManager::CGradientManager()
{
    m_current.Init();
}

CGradientManager::~CGradientManager() = default;

int32_t CGradientManager::FilterGradientFile(vCStream* stream, CPX3ResourceCategory*)
{
    return IsGradientStream(stream);
}

int32_t CGradientManager::Initialise(CPX3UIManager* manager)
{
    // Built in a local and moved into m_pCollection only at the end, so a failure on the way
    // leaves the member as it was.
    auto collection = std::make_unique<CPX3ResourceCollection>();
    vCFolderRef builtIn;
    if (int32_t r = ResolveBuiltInContentFolder(kGradientLocation, &builtIn, 0))
        return r;
    vCFolderRef user;
    (void)ResolveContentFolder(kGradientLocation, &user, 1); // without a user folder only the built-in ones list
    collection->SetItemFilter(&CGradientManager::FilterGradientFile);
    if (int32_t r = collection->Initialise(0, this, &builtIn, &user, 0, kSettingsTag, manager))
        return r;
    m_pCollection = std::move(collection);
    return kResultOK;
}

int32_t CGradientManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (id == ResourceIds::kMsgWriteSettings) {
        auto* stream = reinterpret_cast<vCStream*>(data);
        if (int32_t r = m_current.WriteRecord(stream))
            return r;
        return m_pCollection ? m_pCollection->WriteSettingsRecord(stream) : kResultOK;
    }
    if (id != ResourceIds::kMsgCurrentGradient)
        return kResultOK;
    auto** slot = reinterpret_cast<CGradientDef**>(data);
    // A get lends the member itself, not a copy: its contents change with the next set.
    if (!set) {
        if (slot)
            *slot = &m_current;
        return kResultOK;
    }
    if (!slot || !*slot)
        return kResultBadArgument;
    // Copied before the notice and the recorder, so both get the new stops.
    m_current.Copy(**slot);
    (void)NotifyBackbone(ResourceIds::kMsgGradientChanged, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&m_current), 0); // a notice: nobody answers it
    if (m_pRecorder && m_pRecorder->GetState() == CScriptRecordHost::State::Recording)
        m_pRecorder->RecordGradientChange(m_current);
    return kResultOK;
}
