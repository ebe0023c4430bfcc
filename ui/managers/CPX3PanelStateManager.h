#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>
#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>

class CPX3Pane;
class vCStream;

// One panel's remembered state: whether it was showing, where it stood and a few values of its own.
// Item numbers in the settings record: 0 id, 1 first value, 2 second value, 3 shown, 4 x, 5 y,
// 6 default placement, 7 last value, 8 third flag. A loaded record starts from the "before its items"
// values below; a new one from the manager's defaults.
// Threads: main thread. Owned by the panel-state manager.
class CPX3PanelState : public vCBaseObject {
public:
    static constexpr uint32_t kRecordTag = 0xFF003E81u;

    // Reads the items of one record from its own stream: 0, 6 for a null, empty or too short stream,
    // 16 for a cut item header (or a value that fails when no item follows).
    [[nodiscard]] int32_t Read(vCStream* stream);
    // Writes the record as one chunk 0xFF003E81 of nine value chunks; 6 for a null stream.
    [[nodiscard]] int32_t Write(vCStream* stream) const;

    uint32_t m_id { 0 };
    float m_firstValue { 1.0f };
    float m_secondValue { 0.0f };
    int32_t m_shown { 0 };
    int32_t m_x { 0 };
    int32_t m_y { 0 };
    int32_t m_thirdFlag { 0 };
    int32_t m_defaultPlacement { 1 };
    int32_t m_lastValue { -1 };
};

// A pane and the rectangle (pixels, left, top, right, bottom) to keep clear while painting: a touch on
// the canvas inside it hides the pane until the touch ends.
// Threads: main thread. Owned by the interface manager's pane-hide list.
class CPX3PanelHideData : public vCBaseObject {
public:
    CPX3Pane* m_pPane { nullptr }; // not owned
    int32_t m_left { 0 };
    int32_t m_top { 0 };
    int32_t m_right { 0 };
    int32_t m_bottom { 0 };
};

// Remembers every floating panel's state across runs (settings record 0xFF003E99) and keeps the run-time
// lists of the panes: the focus stack that dims the panes below the newest, the panes hidden by solo
// mode, and the hide-all mode. Nothing but the records is saved: each run starts with hide-all off, no
// solo pane and an empty focus stack.
// Threads: main thread only, no locks. Owned by the interface manager.
class CPX3PanelStateManager : public CPX3UIBaseObject {
public:
    // The panel-state ids that always have a record after start-up.
    static constexpr uint32_t kStandardIds[] = { 0xFF003E84u, 0xFF003E85u, 0xFF003E86u, 0xFF003E87u, 0xFF003E8Bu,
        0xFF003E8Eu, 0xFF003E8Fu, 0xFF003E91u, 0xFF003E92u, 0xFF003E93u, 0xFF003E94u, 0xFF003E95u, 0xFF003E96u,
        0xFF003E98u, 0xFF003E9Au, 0xFF003E9Eu, 0xFF003EA2u, 0xFF003EA3u };

    explicit CPX3PanelStateManager(CPX3UIManager* manager);
    ~CPX3PanelStateManager() override;

    // Loads the saved records, then makes sure every standard id has one; 0.
    [[nodiscard]] int32_t Initialise();
    // 0, or 16 for a damaged record blob (the records read before the damage stay).
    [[nodiscard]] int32_t LoadPanelStates();
    // Writes all records as one chunk 0xFF003E99 (nothing without records); the chunk writer's result.
    [[nodiscard]] int32_t SavePanelStates(vCStream* stream);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // The first record with that id; with create, a new one when there is none. Null for id 0.
    CPX3PanelState* GetPanelState(uint32_t id, int32_t create);
    CPX3PanelState* CreatePanelState(uint32_t id);

    // The hide-all mode: nothing changes while a pane is solo, without a backdrop, or when the mode is
    // already so. 0.
    int32_t SetClearCanvas(int32_t on, int32_t redraw);
    // The scale and rotation of all panels are not kept on this platform: nothing changes. 0.
    int32_t SetGlobalPanelScale(float) { return 0; }
    int32_t SetGlobalPanelRotation(float) { return 0; }
    // Solo mode: the pane's content stays and every other shown pane's is made invisible; only the solo
    // pane ends it. 0.
    int32_t BeginSoloMode(CPX3Pane* pane, int32_t redraw);
    int32_t EndSoloMode(CPX3Pane* pane, int32_t redraw);
    void UnlistPane(CPX3Pane* pane);
    void UnlistClosedPane(CPX3Pane* pane);
    // The focus stack: a new top dims the entry below it to 0.75; ending a pane removes it with every
    // entry above it and brings the one beneath back to full opacity. 0.
    int32_t BeginPaneFocus(CPX3Pane* pane);
    int32_t EndPaneFocus(CPX3Pane* pane);
    void HideFocusPane();
    // Forgets a pane that goes: it leaves every list that does not own it.
    void ForgetPane(CPX3Pane* pane);

    const vCArray<CPX3PanelState*>& GetPanelStates() const { return m_panelStates; }
    const vCArray<CPX3Pane*>& GetFocusStack() const { return m_focusStack; }
    const vCArray<CPX3Pane*>& GetSoloHidden() const { return m_soloHidden; }
    CPX3Pane* GetSoloPane() const { return m_pSoloPane; }
    int32_t GetHideAll() const { return m_hideAll; }
    float GetFirstDefault() const { return m_firstDefault; }
    float GetSecondDefault() const { return m_secondDefault; }
    uint32_t GetThirdSetting() const { return m_thirdSetting; }
    int32_t GetFourthSetting() const { return m_fourthSetting; }
    void SetModalPane(CPX3Pane* pane) { m_pModalPane = pane; }

private:
    [[nodiscard]] int32_t ReadRecordsFrom(vCStream* payload);
    void ReadSingleValues();

    vCArray<CPX3PanelState*> m_panelStates; // owned
    float m_firstDefault { 1.0f };
    float m_secondDefault { 0.0f };
    int32_t m_hideAll { 0 };
    vCArray<CPX3Pane*> m_shownPanes;
    vCArray<CPX3Pane*> m_closedPanes;
    vCArray<CPX3Pane*> m_focusStack;
    CPX3Pane* m_pSoloPane { nullptr };
    vCArray<CPX3Pane*> m_soloHidden;
    uint32_t m_thirdSetting { 0 };
    int32_t m_fourthSetting { 0 };
    CPX3Pane* m_pModalPane { nullptr };
};
