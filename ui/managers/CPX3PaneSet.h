#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CPX3Pane;
class CPX3PaneFactory;
class CPX3PanelHideData;
class CPX3UIManager;
class vCCmdTarget;

// The interface manager's floating panes: found and created by id through the pane factory, shown and
// toggled for the panel commands, retired when they close and deleted at the next idle, hidden while a
// canvas touch lies in the rectangle they keep clear, and the resting places along the bottom edge.
// Threads: main thread only, no locks. Owned by its interface manager, which it reaches for the panel
// states, the main backdrop and the interface texts; it owns the panes listed here and their hide
// records.
class CPX3PaneSet {
public:
    // A pane's resting place along the bottom edge, in pixels.
    struct PaneAnchor {
        int32_t paneId;
        int32_t left, top, right, bottom;
    };

    explicit CPX3PaneSet(CPX3UIManager& manager);
    // The manager calls DeletePanes while its other managers still stand; nothing is left here then.
    ~CPX3PaneSet() = default;
    CPX3PaneSet(const CPX3PaneSet&) = delete;
    CPX3PaneSet& operator=(const CPX3PaneSet&) = delete;

    // The six pane ids the manager can create.
    static bool IsCreatablePaneId(int32_t paneId);
    // Whether ShowPane can make the pane: one of the six, with a pane factory that builds it.
    bool CanCreatePane(int32_t paneId) const;
    // Where panes are built; not owned (null: no pane can be created).
    void SetPaneFactory(CPX3PaneFactory* factory) { m_factory = factory; }
    // The open pane with that id; else, with create, CreatePane. Null when there is none.
    CPX3Pane* GetPane(int32_t paneId, vCCmdTarget* owner, int32_t create, int32_t createFlags);
    // The open pane with that id, or a new one of the six kinds (null when it cannot be made).
    CPX3Pane* CreatePane(int32_t paneId, vCCmdTarget* owner, int32_t createFlags);
    // Shows the pane (creating it), or with toggle hides a shown one; failures are told to the painter,
    // except for a pane this program cannot make, which is logged once and does nothing. The pane's
    // choices go to owner, or to the manager without one. 0.
    int32_t ShowPane(
        int32_t paneId, int32_t x, int32_t y, vCCmdTarget* owner, int32_t toggle, int32_t flag, int32_t createFlags);
    int32_t HidePendingPane(int32_t flag);
    void HideFocusPane();
    // Takes the pane out of the open panes; it is deleted at the next DeleteRetiredPaneList. 0.
    int32_t RetirePane(CPX3Pane* pane);
    int32_t DeleteRetiredPaneList();
    // Retires and deletes every pane (at shut-down).
    void DeletePanes();
    // Takes ownership of the record: a pane to hide while a canvas touch is in its rectangle. 0.
    int32_t QueuePaneHide(CPX3PanelHideData* record);
    int32_t HidePanesAtPoint(int32_t x, int32_t y);
    int32_t RestoreTouchHiddenPanes();
    void ClearPaneHideList();
    const vCArray<CPX3Pane*>& GetPanes() const { return m_panes; }
    int32_t GetRetiredPaneCount() const { return m_retired.GetCount(); }
    int32_t GetPaneHideCount() const { return m_hideList.GetCount(); }
    // "Toggle Canvas Pane" flips whether the painting screen's canvas panes are closed; the new state.
    bool ToggleCanvasPanesClosed() { return m_canvasUIClosed = !m_canvasUIClosed; }

    // The six pane anchors along the bottom of a view with these pixel bounds and screen scale.
    void BuildPaneAnchors(const vCRect& bounds, float scale);
    const vCArray<PaneAnchor>& GetPaneAnchors() const { return m_anchors; }

private:
    // A pane no part of this program makes: logged the first time its toggle is pressed.
    void LogMissingOnce(int32_t paneId);

    CPX3UIManager& m_manager;
    vCArray<PaneAnchor> m_anchors;
    CPX3PaneFactory* m_factory { nullptr };
    // The open panes (owned, in order of creation) and those retired (owned, deleted at the next idle).
    vCArray<CPX3Pane*> m_panes;
    vCArray<CPX3Pane*> m_retired;
    // The hide records (owned), and the panes a canvas touch hid (not owned).
    vCArray<CPX3PanelHideData*> m_hideList;
    vCArray<CPX3Pane*> m_touchHidden;
    int32_t m_pendingHideId { -1 };
    // The ids of panes this program cannot make that a toggle has already logged.
    vCArray<int32_t> m_loggedMissing;
    bool m_canvasUIClosed { false };
};
