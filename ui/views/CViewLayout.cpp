/*
 * Turns a named layout into a view tree and connects that tree to a screen. RegisterViewClasses
 * gives the widget factory a creator for each listed view type, which LoadLayout relies on to
 * build them. Bind then flattens the tree, hands views to the outlet slots and attaches handlers
 * to controls. It gathers problems as text and carries on, so one call reports them together.
 */
#include <ui/views/CViewLayout.h>

#include <ui/views/CActivityIndicator.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CPageControl.h>
#include <ui/views/CScrollView.h>
#include <ui/views/CSegmentedControl.h>
#include <ui/views/CSlider.h>
#include <ui/views/CTableView.h>
#include <ui/views/CTextField.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <widgets/CWidgetFactory.h>

#include <set>

namespace {

template<typename T> CWidget* Create(const vCString& name, vCStream* stream)
{
    return NewWidgetFromResByName<T>(name, stream, nullptr);
}

// Every view of the tree, depth first.
void Collect(CView* view, std::vector<CView*>& views)
{
    // A parent comes before its subviews, and these run front to back, so when two views share an
    // outlet name Bind takes the first in this order.
    views.push_back(view);
    for (int32_t i = 0; i < view->SubviewCount(); ++i)
        Collect(view->SubviewAt(i), views);
}

} // namespace

int32_t RegisterViewClasses()
{
    struct Entry {
        uint32_t type;
        WidgetCreateByNameProc create;
    };
    const Entry entries[] = {
        { CView::kType, &Create<CView> },
        { CButton::kType, &Create<CButton> },
        { CLabel::kType, &Create<CLabel> },
        { CImageView::kType, &Create<CImageView> },
        { CSlider::kType, &Create<CSlider> },
        { CSegmentedControl::kType, &Create<CSegmentedControl> },
        { CPageControl::kType, &Create<CPageControl> },
        { CScrollView::kType, &Create<CScrollView> },
        { CTextField::kType, &Create<CTextField> },
        { CActivityIndicator::kType, &Create<CActivityIndicator> },
        { CTableView::kType, &Create<CTableView> },
    };
    for (const Entry& entry : entries) {
        // The first failure ends the loop; nothing here takes back the classes registered before
        // it.
        if (int32_t result = RegisterWidgetClass(entry.type, entry.create, u"A view of a layout could not be made."))
            return result;
    }
    return kResultOK;
}

CView* LoadLayout(const vCString& name, vCStream* stream)
{
    CWidget* widget = CreateWidgetByName(name, stream);
    auto* view = dynamic_cast<CView*>(widget);
    // The cast also gives null for a root that is some other widget. That widget is deleted here
    // because the caller gets only null and could not free it.
    if (!view)
        PXDelete(widget);
    return view;
}

uint32_t ControlEventNamed(const vCString& name)
{
    struct Entry {
        const char16_t* name;
        uint32_t event;
    };
    static constexpr Entry kEvents[] = {
        { u"touchDown", kControlTouchDown },
        { u"touchUpInside", kControlTouchUpInside },
        { u"touchUpOutside", kControlTouchUpOutside },
        { u"valueChanged", kControlValueChanged },
        { u"editingDidBegin", kControlEditingDidBegin },
        { u"editingChanged", kControlEditingChanged },
        { u"editingDidEnd", kControlEditingDidEnd },
        { u"editingDidEndOnExit", kControlEditingDidEndOnExit },
    };
    for (const Entry& entry : kEvents) {
        // The match is exact, case included: "touchdown" finds nothing and gives 0, which Bind
        // reports as an unknown event.
        if (name.View() == entry.name)
            return entry.event;
    }
    return 0;
}

int32_t CLayoutBinding::Bind(CView* root, std::string* problems)
{
    std::string found;
    auto complain = [&found](const std::string& problem) { found += (found.empty() ? "" : "; ") + problem; };
    std::vector<CView*> views;
    if (root)
        Collect(root, views);
    for (const OutletEntry& outlet : m_outlets) {
        bool bound = false;
        for (CView* view : views) {
            if (view->LayoutOutlet().ToUTF8() != outlet.name)
                continue;
            bound = outlet.assign(view);
            if (!bound)
                complain("outlet " + outlet.name + " is of another class");
            break;
        }
        // Stops a second message for an outlet found with the wrong class: for "list" the text
        // already holds "outlet list ". The trailing space keeps a complaint about "listing" from
        // counting as one about "list".
        if (!bound && found.find("outlet " + outlet.name + " ") == std::string::npos)
            complain("outlet " + outlet.name + " is not in the layout");
    }
    for (CView* view : views) {
        for (const auto& [eventName, actionName] : view->LayoutActions()) {
            const std::string name = actionName.ToUTF8();
            const uint32_t event = ControlEventNamed(eventName);
            auto* control = dynamic_cast<CControl*>(view);
            const ActionEntry* handler = nullptr;
            // The loop runs to the end, so of several handlers with one name the last added wins.
            for (const ActionEntry& entry : m_actions)
                handler = entry.name == name ? &entry : handler;
            // Each action gets one message at most, tested in this order: an unknown event hides a
            // missing handler.
            if (!event)
                complain("event " + eventName.ToUTF8() + " is unknown");
            else if (!control)
                complain("action " + name + " is on a view that is no control");
            else if (!handler)
                complain("action " + name + " has no handler");
            else
                control->AddAction(event, handler->action);
        }
    }
    // Written on success too, which clears any text the caller's string held.
    if (problems)
        *problems = found;
    return found.empty() ? kResultOK : kResultNotFound;
}
