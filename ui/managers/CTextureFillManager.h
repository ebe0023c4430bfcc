#pragma once

#include <foundation/vCCmdTarget.h>
#include <imaging/CGaussianPyramid.h>
#include <ui/managers/CTextureFillDef.h>

#include <cstdint>

class CScriptRecordHost;

// The texture-fill manager: keeps the current fill texture for the whole run and a pyramid of its
// halved copies for the fill tool. A supplier fills a record of its own (CTextureFillDef::SetImage) and
// hands it over with MsgCurrentTextureFill (set): the manager takes the picture and its temporary file,
// deletes the previous ones and rebuilds the pyramid. A query answers the address of the manager's own
// record. Every settings write carries the record; nothing reads it back, so each start has no texture.
// Threads: main thread only. Owned by whoever offers it the backbone's messages; destroying it deletes
// the last temporary file.
class CTextureFillManager : public vCCmdTarget {
public:
    CTextureFillManager() { m_current.Init(); }
    ~CTextureFillManager() override = default;
    CTextureFillManager(const CTextureFillManager&) = delete;
    CTextureFillManager& operator=(const CTextureFillManager&) = delete;

    [[nodiscard]] int32_t Initialise() { return 0; }
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // The recorder that gets each new texture while it records (null: none); not owned.
    void SetScriptRecorder(CScriptRecordHost* recorder) { m_pRecorder = recorder; }
    const CTextureFillDef& GetCurrent() const { return m_current; }
    const CGaussianPyramid& GetPyramid() const { return m_pyramid; }

private:
    [[nodiscard]] int32_t TakeTexture(CTextureFillDef& source);

    // Destroyed in reverse order: the pyramid first, then the record with its file.
    CTextureFillDef m_current;
    CGaussianPyramid m_pyramid;
    CScriptRecordHost* m_pRecorder { nullptr };
};
