#pragma once

#include <app/CAppWindow.h>

// A window for a floating pane: its own view over the main view (Create) or a view that the pane shows
// in a popover (CreatePlain), with a see-through root backdrop. Keys its widgets do not take go on to the
// main window.
// Threads: main thread only.
// Ownership: constructed by the pane that owns it, which ends it with Close or Delete; it owns the
// controller and view that creation makes, and its root.
class CPaletteWindow : public CAppWindow {
public:
    CPaletteWindow() = default;
    ~CPaletteWindow() override = default;

    // With a root, dispatch as every window does; a key the root did not take (or any key without a
    // root) goes to the main window when there is one.
    [[nodiscard]] int32_t OnKeyDown(int32_t key) override;
    [[nodiscard]] int32_t OnKeyUp(int32_t key) override;

    // Creation around a pixel rectangle {left, top, right, bottom}: the running state is off meanwhile;
    // the view (placed over the main view, with a shadow when asked) and its link; a new root backdrop
    // made see-through and sized to the rectangle. 1, or 0 when the backdrop cannot be made: the window
    // is then deleted. Without a registered main view controller the window has no view but is still
    // created.
    virtual int32_t Create(const vCRect* rect, int32_t style, int32_t shadow);
    // The same for a pane shown in a popover: no style, no shadow, and the view added nowhere.
    int32_t CreatePlain(const vCRect* rect);
    // Width and height from the rectangle; sizes the root and, with a view, places it there. 0.
    [[nodiscard]] int32_t SetBounds(const vCRect* rect);

    int32_t GetStyle() const { return m_style; }

private:
    enum class KeyEdge { Down, Up };
    // The root's key dispatch, then the main window's handler when the root left the key.
    [[nodiscard]] int32_t ForwardKey(int32_t key, KeyEdge edge);
    int32_t Build(const vCRect* rect, int32_t style, int32_t shadow, bool popover);

    int32_t m_style { 0 };
};
