/*
 * Shows a help page by placing one layout inside another: LoadView builds the frame and finds its
 * scroll view, and ViewWillAppear loads the layout named by the page name into it. Both layouts
 * come through LoadHelpLayout, which the other help screens share along with TellHelpProblem.
 */
#include <screens/PXiPhone_HelpPage.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <ui/views/CImageView.h>
#include <ui/views/CScrollView.h>
#include <ui/views/CViewLayout.h>
#include <ui/views/ViewImages.h>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_HelpPage";

// Gives every image view under view the bundle picture its outlet names.
void LoadPictures(CView* view)
{
    if (auto* image = dynamic_cast<CImageView*>(view); image && !view->LayoutOutlet().IsEmpty())
        image->SetImage(ViewImageNamed(view->LayoutOutlet().ToUTF8()));
    for (int32_t i = 0; i < view->SubviewCount(); ++i)
        LoadPictures(view->SubviewAt(i));
}

} // namespace

CView* LoadHelpLayout(const vCString& name)
{
    vCFile file;
    if (vCFile::OpenAppRelative(&file, vCString(kHelpLayoutFile), vCFile::kModeRead, 0) != kResultOK)
        return nullptr;
    return LoadLayout(name, &file);
}

void TellHelpProblem(int32_t code, const std::string& text)
{
    vCString message;
    (void)message.SetFromUTF8(text); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

CView* PXiPhone_HelpPage::LoadView()
{
    CView* root = LoadHelpLayout(kLayoutName);
    if (!root) {
        TellHelpProblem(kResultCreateFailure, "The help page's layout is missing from the bundle.");
        // The base class supplies the view instead, and m_scrollView stays null unless it was set
        // from outside, so ViewWillAppear then adds no content.
        return CViewController::LoadView();
    }
    CLayoutBinding binding;
    binding.Outlet("scrollView", &m_scrollView);
    std::string problems;
    // An incomplete layout is reported but still shown, which is why the scroll view is tested
    // before use.
    if (binding.Bind(root, &problems) != kResultOK)
        TellHelpProblem(kResultCreateFailure, "The help page's layout is incomplete: " + problems);
    return root;
}

void PXiPhone_HelpPage::ViewWillAppear(bool animated)
{
    (void)View();
    // The test of m_content keeps a second appearance from adding the page twice. A failed load
    // leaves it null, so the next appearance tries again.
    if (m_scrollView && !m_content && !m_pageName.IsEmpty()) {
        m_content = LoadHelpLayout(m_pageName);
        if (m_content) {
            LoadPictures(m_content);
            const vCRect frame = m_content->Frame();
            m_scrollView->SetContentSize(vCPoint { frame.Width(), frame.Height() });
            m_scrollView->ContentView()->AddSubview(m_content);
        }
    }
    CViewController::ViewWillAppear(animated);
}
