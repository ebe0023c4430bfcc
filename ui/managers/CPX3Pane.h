#pragma once

#include <ui/managers/CPX3UIBaseObject.h>

#include <cstdint>

class CWidget;

// What the interface manager asks of a floating pane: its id, its owner (the target that receives its
// choices), its creation, showing and hiding, and its content widget. Each pane lives in a palette
// window of its own; the pane classes fill this in.
// Threads: main thread only. Owned by the interface manager once it is listed there (deleted through
// its virtual destructor when retired panes are swept or the manager goes).
class CPX3Pane : public CPX3UIBaseObject {
public:
    explicit CPX3Pane(CPX3UIManager* manager)
        : CPX3UIBaseObject(manager)
    {
    }

    virtual int32_t GetPaneID() const = 0;
    vCCmdTarget* GetOwner() const { return m_pOwner; }
    void SetOwner(vCCmdTarget* owner) { m_pOwner = owner; }
    // Builds the pane's widgets: 0 on success.
    [[nodiscard]] virtual int32_t CreatePane(vCCmdTarget* owner, int32_t createFlags, int32_t a, int32_t b) = 0;
    virtual int32_t IsShown() const = 0;
    // Shows the pane at x, y for owner (first argument 1, flag the caller's); 0 on success.
    [[nodiscard]] virtual int32_t ShowPane(int32_t a, int32_t flag, int32_t x, int32_t y, vCCmdTarget* owner) = 0;
    // Hides it (two flags, then x, y); 0 on success.
    [[nodiscard]] virtual int32_t HidePane(int32_t a, int32_t b, int32_t x, int32_t y) = 0;
    // The pane's content widget; null before it is built.
    virtual CWidget* GetPaneWidget() = 0;
    // Fades the pane to the opacity (0..1); at once when immediate is set.
    virtual void StartFade(float opacity, int32_t tag, int32_t immediate) = 0;

private:
    vCCmdTarget* m_pOwner { nullptr };
};

// Builds the panes the interface manager creates by id.
// Threads: main thread only. Not owned by the interface manager.
class CPX3PaneFactory {
public:
    virtual ~CPX3PaneFactory() = default;
    // A new pane of that id registered with manager, or null when this factory does not build it.
    virtual CPX3Pane* NewPane(int32_t paneId, CPX3UIManager* manager) = 0;
};
