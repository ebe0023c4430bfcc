/*
 * Serves two messages and answers every other id with kResultOK: one writes the current record to
 * a settings stream, the other hands out or replaces that record. A replacement takes the picture,
 * rebuilds the pyramid, sends the change notice and then feeds the script recorder. An error on
 * the way returns at once, so a failed pyramid build leaves the new picture in place without
 * notice or recording.
 */
#include <ui/managers/CTextureFillManager.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CScriptRecordHost.h>

int32_t CTextureFillManager::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (id == ResourceIds::kMsgWriteSettings)
        return m_current.WriteRecord(reinterpret_cast<vCStream*>(data));
    if (id != ResourceIds::kMsgCurrentTextureFill)
        return kResultOK;
    if (!data && !extra)
        return kResultBadArgument;
    auto** slot = reinterpret_cast<CTextureFillDef**>(data);
    if (!set) {
        if (slot)
            *slot = &m_current;
        return kResultOK;
    }
    if (!slot || !*slot)
        return kResultBadArgument;
    return TakeTexture(**slot);
}

int32_t CTextureFillManager::TakeTexture(CTextureFillDef& source)
{
    CImage* before = m_current.image;
    m_current.TakeOver(source);
    // The old address is only compared, never followed, because TakeOver lets go of that image.
    if (m_current.image != before || !m_current.image) {
        if (int32_t r = m_pyramid.Build(m_current.image))
            return r;
    }
    (void)NotifyBackbone(ResourceIds::kMsgTextureFillChanged, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&m_current), 0); // a notice: nobody answers it
    if (m_pRecorder && m_pRecorder->GetState() == CScriptRecordHost::State::Recording) {
        vCMemFile picture;
        // A failed WritePicture still records the texture's name, with a null picture.
        const bool hasPicture = m_current.image && m_current.WritePicture(picture) == kResultOK;
        // A picture that cannot be read again is told; the texture itself is set.
        if (int32_t r = m_pRecorder->RecordFillTexture(m_current.name, hasPicture ? &picture : nullptr))
            return r;
    }
    return kResultOK;
}
