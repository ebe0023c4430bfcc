/*
 * Builds a fixed page with one message and one button that pops the page off the navigation stack.
 */
#include <screens/PXiPhone_GalleryPlaceholder.h>

#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CNavigationController.h>

CView* PXiPhone_GalleryPlaceholder::LoadView()
{
    CView* root = CViewController::LoadView();
    root->SetBackgroundColour(0xFF2B2F3Au);
    m_message = root->AddNewSubview<CLabel>();
    m_message->SetText(vCString(u"The gallery is not available in this version. Your painting was saved."));
    m_message->SetTextColour(0xFFFFFFFFu);
    m_message->SetAlignment(TextAlignment::Centre);
    m_message->SetFrame(MakeRect(0, 300, 1024, 44));
    m_back = root->AddNewSubview<CButton>();
    m_back->SetTitle(vCString(u"Back to the painting"), ControlState::Normal);
    // Centred on a width of 1024, as (1024 - 200) / 2 is 412, and 16 below the message, which ends
    // at 344.
    m_back->SetFrame(MakeRect(412, 360, 200, 44));
    m_back->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) {
        // Without a navigation controller the tap does nothing.
        if (CNavigationController* navigation = NavigationController())
            (void)navigation->Pop(NavigationAnimation::Flip); // refused only during a flip
    });
    return root;
}
