#pragma once

#include <ui/views/CViewController.h>

#include <cstdint>

class CControl;

// The quick-start page: a few lines about the program and a toolbar whose buttons open further help
// pages; the button's tag chooses the page (100 gallery, 104 tracing, 105 layers, 200 tools, 201 colour).
// Threads: main thread only. Ownership: the navigation stack it is pushed on.
class PXiPhone_HelpQuickstart : public CViewController {
public:
    // The page a toolbar tag opens, or null for any other tag.
    static const char16_t* PageForTag(int32_t tag);

    // Pushes the page that sender's tag chooses, animated; another tag opens nothing.
    void doToolbarHelpPage(const CControl& sender);

protected:
    CView* LoadView() override;
};
