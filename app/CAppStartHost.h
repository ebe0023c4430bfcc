#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>

#include <cstdint>

class CBackboneBase;
class CUIManagerHost;

// What start-up and the restart painting need of the libraries above the application's: the interface
// manager, the backbone (made and initialised), the compositor's suspension during start-up, and the document messages
// that carry a document description (new painting, open, save), whose record lives with the documents. The program
// installs the backbone's implementation (CHCRApp::SetStartHost); without one start-up fails at the backbone step as it
// does without memory. Threads: main thread. Owned by whoever installs it; it must outlive the application's start-up
// and every restart save.
class CAppStartHost {
public:
    virtual ~CAppStartHost() = default;
    // A new interface manager (null without memory, or when the installer makes none: start-up then
    // fails at the interface step); the application takes ownership.
    virtual CUIManagerHost* CreateUIManager() { return nullptr; }
    // A new backbone (null without memory); the application takes ownership.
    virtual CBackboneBase* CreateBackbone() = 0;
    // The backbone's own initialisation (canvas, compositor, tools); its result.
    [[nodiscard]] virtual int32_t InitBackbone(CBackboneBase* backbone) = 0;
    // Sets or clears the compositor's suspended flag.
    virtual void SetCompositorSuspended(CBackboneBase* backbone, int32_t suspended) = 0;
    // Notice 0xFF000002 with a new description: the size, the name, the resolution units and the
    // current canvas preset's settings. The backbone's answer.
    [[nodiscard]] virtual int32_t NewPainting(
        vCCmdTarget* sender, int32_t width, int32_t height, const vCString& name, int32_t units)
        = 0;
    // Notice 0xFF000004 with a description holding the path and the name. The backbone's answer.
    [[nodiscard]] virtual int32_t OpenPainting(vCCmdTarget* sender, const vCString& path, const vCString& name) = 0;
    // Saves the current painting to path (notice 0xFF000003 with a description holding the path and
    // its base name); the gallery's saved flag stays as it was. 0 or the save's result.
    [[nodiscard]] virtual int32_t SavePainting(vCCmdTarget* sender, const vCString& path) = 0;
    // Writes the marker that tells the gallery its list was saved. 0 or a result code.
    [[nodiscard]] virtual int32_t WriteGallerySavedMarker() = 0;
    // The current painting's name from the document description (query 0xFF000005); false when the
    // backbone gives no description.
    virtual bool GetDocumentName(vCCmdTarget* sender, vCString& out) = 0;
};
