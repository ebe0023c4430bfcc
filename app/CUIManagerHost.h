#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>

#include <cstdint>

class CBackdrop;

// What the application object and the main backdrop ask of the interface manager: commands, the
// screen size it keeps, its settings file, its start-up steps and its main backdrop. The interface
// manager is the global interface target; every message it receives goes on to its main backdrop.
// The interface manager (CPX3UIManager, in a library above this one) derives from this; start-up gets
// it from the start host.
// Threads: main thread. Owned by the application object.
class CUIManagerHost : public vCCmdTarget {
public:
    // Runs a command on behalf of sender: 0 when it ran, else a result code. A failure is reported by
    // the interface manager (logged, and shown to the painter in an alert); flag non-zero says the
    // caller reports a failure itself in its own words, so the manager only logs it.
    [[nodiscard]] virtual int32_t ExecuteCommand(
        uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender, int32_t flag)
        = 0;
    // Deletes the panes retired since the last call (once per heartbeat of the main backdrop).
    virtual void DeleteRetiredPanes() = 0;
    // The screen size (pixels) the interface lays its panes out for.
    virtual vCPoint GetScreenSize() const = 0;
    virtual void SetScreenSize(int32_t width, int32_t height) = 0;
    // Whether the settings store (the persistency manager) exists.
    virtual bool HasSettingsStore() const = 0;
    // The main backdrop: every message the interface manager receives goes on to it. Not owned.
    virtual void SetMainBackdrop(CBackdrop* backdrop) = 0;
    virtual CBackdrop* GetMainBackdrop() const = 0;
    // Start-up steps: 0 when done.
    [[nodiscard]] virtual int32_t Initialise() = 0;
    [[nodiscard]] virtual int32_t PostInitialise() = 0;
    [[nodiscard]] virtual int32_t AnnounceCurrentTool() = 0;
    // Finds the settings file (copying the default one when missing) and writes it; 0 or the code of
    // the step that failed.
    [[nodiscard]] virtual int32_t WriteSettingsFile(int32_t force) = 0;
    // The flag that lets the settings file be written once per session; cleared so it is written again.
    virtual void ClearSettingsWrittenOnce() = 0;
    virtual void Shutdown() = 0;
    // The resolution units of new paintings.
    virtual int32_t GetCurrentUnits() const = 0;
    virtual void NoteUserInteraction(int32_t) { }
    // The stencil object the interface keeps a place for; nothing in this program sets one (null).
    virtual void* GetStencilObject() const { return nullptr; }
    // The text of a command (or of another id of the command texts), field 0; the missing-text answer
    // when there is none.
    virtual void GetCommandText(uint32_t id, vCString& out) const;
};
