#pragma once

#include <app/CAppStartHost.h>

class CPaintingStickers;
struct CCanvasPresetInfo;

// The backbone's side of the application's start-up: it makes the backbone, runs its initialisation
// (which hands the canvas its host), suspends its compositor, and sends the document messages with a
// document description.
// Threads: main thread. Owned by the program (a local of the entry point), which installs it in the
// application object (CHCRApp::SetStartHost) before start-up.
class CHCRStartHost : public CAppStartHost {
public:
    CHCRStartHost() = default;
    ~CHCRStartHost() override = default;
    CHCRStartHost(const CHCRStartHost&) = delete;
    CHCRStartHost& operator=(const CHCRStartHost&) = delete;

    CBackboneBase* CreateBackbone() override;
    [[nodiscard]] int32_t InitBackbone(CBackboneBase* backbone) override;
    void SetCompositorSuspended(CBackboneBase* backbone, int32_t suspended) override;
    [[nodiscard]] int32_t NewPainting(
        vCCmdTarget* sender, int32_t width, int32_t height, const vCString& name, int32_t units) override;
    [[nodiscard]] int32_t OpenPainting(vCCmdTarget* sender, const vCString& path, const vCString& name) override;
    [[nodiscard]] int32_t SavePainting(vCCmdTarget* sender, const vCString& path) override;
    [[nodiscard]] int32_t WriteGallerySavedMarker() override;
    bool GetDocumentName(vCCmdTarget* sender, vCString& out) override;
    // The stickers' part of the painting that CreateBackbone hands to the backbone (null: none).
    void SetPaintingStickers(CPaintingStickers* stickers) { m_pStickers = stickers; }

protected:
    // The paper a new painting of NewPainting takes: the interface's current canvas preset, null for the
    // default paper (the backbone alone has no presets).
    virtual CCanvasPresetInfo* CurrentCanvasSettings() { return nullptr; }

private:
    CPaintingStickers* m_pStickers { nullptr };
};
