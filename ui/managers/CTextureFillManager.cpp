#include <ui/managers/CTextureFillManager.h>

#include <foundation/ResultCode.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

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
    if (m_current.image != before || !m_current.image) {
        if (int32_t r = m_pyramid.Build(m_current.image))
            return r;
    }
    (void)NotifyBackbone(ResourceIds::kMsgTextureFillChanged, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&m_current), 0); // a notice: nobody answers it
    // FIXME: recording the current texture into a running script: the recorder writes the event, but the
    // interface manager's recorder seam does not carry it yet.
    return kResultOK;
}
