#pragma once

#include <ui/views/CViewController.h>

#include <foundation/vCString.h>

#include <cstdint>
#include <string>

class CScrollView;
class CView;
class vCStream;

// The layouts of the help screens and their pages are in this bundle file.
constexpr const char16_t* kHelpLayoutFile = u"Resources:Help.vrf";

// Loads the help layout named name from the bundle's help file; null when the file or the layout is
// missing (nothing is kept then).
CView* LoadHelpLayout(const vCString& name);

// Tells the painter of a help screen's failure: stderr and an alert.
void TellHelpProblem(int32_t code, const std::string& text);

// One help page: a scroll view (outlet "scrollView") that shows the page layout named by pageName at
// the layout's own size. An image view in the page shows the bundle picture its outlet names. A page
// name without a layout leaves the scroll view empty.
// Threads: main thread only. Ownership: the navigation stack it is pushed on.
class PXiPhone_HelpPage : public CViewController {
public:
    PXiPhone_HelpPage() = default;
    explicit PXiPhone_HelpPage(const vCString& pageName)
        : m_pageName(pageName)
    {
    }

    CScrollView* scrollView() const { return m_scrollView; }
    void setScrollView(CScrollView* view) { m_scrollView = view; }
    // The page's name is copied, so the page does not depend on the caller's text living on.
    const vCString& pageName() const { return m_pageName; }
    void setPageName(const vCString& name) { m_pageName = name; }
    // The page's content once shown (null before, or when the page has no layout).
    CView* PageContent() const { return m_content; }

    // Puts the page's content into the scroll view (once).
    void ViewWillAppear(bool animated) override;

protected:
    CView* LoadView() override;

private:
    CScrollView* m_scrollView { nullptr };
    CView* m_content { nullptr };
    vCString m_pageName;
};
