/*
 * Builds the quick-start screen from its layout and turns a tap on a toolbar button into a pushed
 * help page. LoadView binds the layout's action to doToolbarHelpPage, which looks up the sender's
 * tag with PageForTag and pushes a PXiPhone_HelpPage for the name it finds.
 */
#include <screens/PXiPhone_HelpQuickstart.h>

#include <screens/PXiPhone_HelpPage.h>

#include <foundation/ResultCode.h>
#include <ui/views/CControl.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewLayout.h>

#include <memory>
#include <string>

namespace {

constexpr const char16_t* kLayoutName = u"PXiPhone_HelpQuickstart";

struct TagPage {
    int32_t tag;
    const char16_t* page;
};

constexpr TagPage kToolbarPages[] = {
    { 100, u"PXiPhone_HelpGallery" },
    { 104, u"PXiPhone_HelpTrace" },
    { 105, u"PXiPhone_HelpLayers" },
    { 200, u"PXiPhone_HelpTools" },
    { 201, u"PXiPhone_HelpColor" },
};

} // namespace

const char16_t* PXiPhone_HelpQuickstart::PageForTag(int32_t tag)
{
    for (const TagPage& entry : kToolbarPages) {
        if (entry.tag == tag)
            return entry.page;
    }
    return nullptr;
}

void PXiPhone_HelpQuickstart::doToolbarHelpPage(const CControl& sender)
{
    // Tag 104 gives PXiPhone_HelpTrace, while 103 has no entry and gives null, so the tap ends at
    // the test below.
    const char16_t* page = PageForTag(sender.Tag());
    CNavigationController* navigation = NavigationController();
    if (!page || !navigation)
        return;
    navigation->Push(std::make_unique<PXiPhone_HelpPage>(vCString(page)), NavigationAnimation::Flip);
}

CView* PXiPhone_HelpQuickstart::LoadView()
{
    CView* root = LoadHelpLayout(kLayoutName);
    if (!root) {
        TellHelpProblem(kResultCreateFailure, "The quick-start page's layout is missing from the bundle.");
        return CViewController::LoadView();
    }
    CLayoutBinding binding;
    // The action holds a bare this, so it must not fire once the screen is gone.
    binding.Action("doToolbarHelpPage", [this](CControl& sender, uint32_t) { doToolbarHelpPage(sender); });
    std::string problems;
    if (binding.Bind(root, &problems) != kResultOK)
        TellHelpProblem(kResultCreateFailure, "The quick-start page's layout is incomplete: " + problems);
    return root;
}
