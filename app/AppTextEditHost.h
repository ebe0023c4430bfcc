#pragma once

#include <widgets/CTxEdWidget.h>

#include <cstdint>

// The application layer as the text-edit fields see it: modifier keys, the left button and the pointer
// position, event pumping, the clipboard of the application object, and the pen input's text-focus
// flag. Every call goes to the global application object as it is when the call is made; without one
// (or without a pen input) no key is down, the pointer is up at (0, 0), the clipboard stores and gives
// nothing (2) and the flag is dropped.
// Threads: main thread only, like the fields.
// Ownership: one process-wide instance, made on first install and destroyed at exit.
class CAppTextEditHost : public CTextEditHost {
public:
    int32_t IsShiftDown() override;
    int32_t IsCommandDown() override;
    int32_t IsPointerDown() override;
    void PumpEvents() override;
    vCPoint GetPointerPosition() override;
    [[nodiscard]] int32_t SetClipboardText(const vCString& text) override;
    [[nodiscard]] int32_t GetClipboardText(vCString& out) override;
    void SetTextFocusFlag(int32_t value) override;
};

// Installs the application's host as the text-edit fields' host unless one is installed already; the
// installed host is returned. Process-wide by design: installed once at start-up (by the keyboard's
// first use) and kept to exit; the host holds no state of its own, every call reads the application.
CTextEditHost* InstallAppTextEditHost();
