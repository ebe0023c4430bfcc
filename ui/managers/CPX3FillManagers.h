#pragma once

#include <backbone/CBackboneFillHost.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CTextureFillManager.h>

#include <cstdint>

class CPX3UIManager;
class CScriptRecordHost;

// The fill tool's gradient and texture for the whole run: the gradient manager and the texture-fill
// manager, owned together, and the link through which the backbone offers them its messages and its
// canvas host reads them. The interface manager owns one and hands it to the backbone.
// Threads: main thread; the gradient the fill reads is only read by its band jobs while the fill runs.
class CPX3FillManagers final : public CBackboneFillHost {
public:
    CPX3FillManagers() = default;
    ~CPX3FillManagers() override = default;
    CPX3FillManagers(const CPX3FillManagers&) = delete;
    CPX3FillManagers& operator=(const CPX3FillManagers&) = delete;

    // The managers' start-up steps: the gradient collection over the gradient folders (without those
    // folders no gradient files are listed and the current gradient still works). Always 0.
    [[nodiscard]] int32_t Initialise(CPX3UIManager* manager);
    // Both managers record each new current gradient and texture into it while it records (null: none).
    void SetScriptRecorder(CScriptRecordHost* recorder);

    CGradientManager& Gradients() { return m_gradients; }
    CTextureFillManager& Textures() { return m_textures; }

    // --- CBackboneFillHost. ---
    [[nodiscard]] int32_t OnFillMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    const CFillGradient* GetFillGradient(const CColourFloats& fore, const CColourFloats& back) override;
    SFillTexture GetFillTexture() override;
    [[nodiscard]] int32_t SetFillTexture(CImage* image, const vCString& name) override;
    [[nodiscard]] int32_t ClearFillGradient() override;

private:
    CGradientManager m_gradients;
    CTextureFillManager m_textures;
};
