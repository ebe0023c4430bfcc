#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CBackdrop;

// What the application object and the main backdrop ask of the interface manager: commands, the
// screen size it keeps, its settings file, its start-up steps and its main backdrop. The interface
// manager is the global interface target; every message it receives goes on to its main backdrop.
// FIXME: the interface manager (with its persistency, menus, panes and presets) arrives later and
// derives from this; until then start-up makes a CUIManagerStandIn, whose every step does nothing.
// Threads: main thread. Owned by the application object.
class CUIManagerSeam : public vCCmdTarget {
public:
    // Command ids the application and the backdrop run.
    static constexpr uint32_t kCmdUndo = 0xB2DFA09Cu;
    static constexpr uint32_t kCmdRedo = 0xB2DFA09Du;
    static constexpr uint32_t kCmdShowSavePrompt = 0xB2DFA18Fu;

    // Runs a command on behalf of sender: 0 when it ran, else a result code.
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
};

// The interface manager's place holder until the real one exists: it keeps the screen size and the
// main backdrop and hands every message on to that backdrop; it has no settings store, so the
// settings write refuses (10), and the panes do nothing (FIXME: the interface manager). Of the commands it runs only
// "Undo" and "Redo", as the backbone's undo and redo notices, so that the three-finger swipes work; every other command
// answers 2 (not done). Announcing the current tool selects the oil brush (there is no stored choice yet). Threads:
// main thread. Owned by the application object.
class CUIManagerStandIn : public CUIManagerSeam {
public:
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t ExecuteCommand(
        uint32_t command, PXMsgWord a, PXMsgWord b, vCCmdTarget* sender, int32_t flag) override;
    void DeleteRetiredPanes() override { }
    vCPoint GetScreenSize() const override { return m_screenSize; }
    void SetScreenSize(int32_t width, int32_t height) override { m_screenSize = { width, height }; }
    bool HasSettingsStore() const override { return false; }
    void SetMainBackdrop(CBackdrop* backdrop) override { m_pMainBackdrop = backdrop; }
    CBackdrop* GetMainBackdrop() const override { return m_pMainBackdrop; }
    [[nodiscard]] int32_t Initialise() override { return kResultOK; }
    [[nodiscard]] int32_t PostInitialise() override { return kResultOK; }
    [[nodiscard]] int32_t AnnounceCurrentTool() override;
    // There is no settings file yet: the write refuses (10) and writes nothing. Callers ask
    // HasSettingsStore first, so that a session without one does not alert at every quit.
    [[nodiscard]] int32_t WriteSettingsFile(int32_t) override { return kResultBadFormat; }
    void ClearSettingsWrittenOnce() override { }
    void Shutdown() override { }
    int32_t GetCurrentUnits() const override { return 0; }

private:
    vCPoint m_screenSize;
    CBackdrop* m_pMainBackdrop { nullptr };
};
