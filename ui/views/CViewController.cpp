/*
 * Manages what a screen owns: a view made on demand and its bar buttons, where the edit button may
 * also be the left or right one. The setters and the destructor test for that overlap before
 * deleting. Title and button changes go through NotifyBar, which updates the bar only for the top
 * screen.
 */
#include <ui/views/CViewController.h>

#include <ui/views/CButton.h>
#include <ui/views/CNavigationController.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

namespace {

// Deletes a view this screen owns, taking it from whatever shows it first.
void DeleteOwned(CView* view)
{
    if (view)
        view->RemoveFromSuperview();
}

} // namespace

CViewController::CViewController() = default;

CViewController::~CViewController()
{
    // Deleted here only when it fills neither bar slot; otherwise the slot's own line below
    // deletes it, so it is not deleted twice.
    if (m_edit != m_left && m_edit != m_right)
        DeleteOwned(m_edit);
    DeleteOwned(m_left);
    if (m_right != m_left)
        DeleteOwned(m_right);
    DeleteOwned(m_view);
}

CView* CViewController::View()
{
    if (!m_view) {
        // m_view is set before ViewDidLoad runs, so an override can call View() without loading
        // again.
        m_view = LoadView();
        VERIFY(m_view && "LoadView must make a view");
        ViewDidLoad();
    }
    return m_view;
}

CView* CViewController::LoadView()
{
    return PXNew<CView>();
}

void CViewController::SetTitle(const vCString& title)
{
    m_title = title;
    NotifyBar();
}

void CViewController::SetLeftBarButton(CButton* button)
{
    // A replaced edit button is kept, since m_edit still points to it and EditButton returns it
    // again.
    if (m_left && m_left != m_edit)
        DeleteOwned(m_left);
    m_left = button;
    NotifyBar();
}

void CViewController::SetRightBarButton(CButton* button)
{
    if (m_right && m_right != m_edit)
        DeleteOwned(m_right);
    m_right = button;
    NotifyBar();
}

CButton* CViewController::EditButton()
{
    if (!m_edit) {
        m_edit = PXNew<CButton>();
        VERIFY(m_edit && "out of memory making an edit button");
        m_edit->SetTitle(m_editing ? u"Done" : u"Edit", ControlState::Normal);
        m_edit->AddAction(kControlTouchUpInside, [this](CControl&, uint32_t) { SetEditing(!m_editing, true); });
    }
    return m_edit;
}

void CViewController::SetEditing(bool editing, bool)
{
    m_editing = editing;
    if (m_edit)
        m_edit->SetTitle(editing ? u"Done" : u"Edit", ControlState::Normal);
}

void CViewController::NotifyBar()
{
    if (m_navigation && m_navigation->TopViewController() == this)
        m_navigation->UpdateBar();
}
