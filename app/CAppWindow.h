#pragma once

#include <app/CMacWindow.h>

// The application's window class: a CMacWindow under its own type, the one CAppBase::NewWindow makes
// (the main window among them).
// Threads and ownership: as CMacWindow.
class CAppWindow : public CMacWindow {
public:
    CAppWindow() = default;
    ~CAppWindow() override = default;
};
