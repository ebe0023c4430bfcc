#pragma once

#include <ui/views/CControl.h>

#include <foundation/vCString.h>
#include <widgets/CWidgetFactory.h>

#include <functional>
#include <string>
#include <vector>

class CView;
class vCStream;

// Screen layouts: a screen's views are resource data compiled by pxrc, a widget tree of the view
// classes ('view', 'butn', 'labl', 'imgv', 'sldr', 'segc', 'pgct', 'scrl', 'txfd', 'spin', 'tabl') whose
// views may carry a tag ('vtag'), an outlet name ('outl'), actions ("event|name" in 'actn'), a background
// ('bgcl') and a text ('titl'). A screen class loads its layout by name and binds it: every outlet it
// asks for to a view of the right class, every action the layout names to a handler of that name.
// Events: touchDown, touchUpInside, touchUpOutside, valueChanged, editingDidBegin, editingChanged,
// editingDidEnd, editingDidEndOnExit.
// Threads: main thread only.

// Adds the view classes to the widget factory, so layouts can name them; once at start-up (again is
// harmless). 0 or the factory's result.
[[nodiscard]] int32_t RegisterViewClasses();

// Adds a view class of a library above this one (its kType) to the widget factory, so layouts can name
// it too. failMessage (a static text) is logged when a view of it cannot be made. 0 or the factory's
// result.
template<typename T> [[nodiscard]] int32_t RegisterLayoutClass(const char16_t* failMessage)
{
    return RegisterWidgetClass(
        T::kType,
        [](const vCString& name, vCStream* stream) -> CWidget* {
            return NewWidgetFromResByName<T>(name, stream, nullptr);
        },
        failMessage);
}

// Loads the layout named name from the stream (null: the application's resource file). Null when there
// is none or its root is not a view (nothing is kept then).
CView* LoadLayout(const vCString& name, vCStream* stream);

// The ControlEvent bit for an event name, or 0 for an unknown name.
uint32_t ControlEventNamed(const vCString& name);

// A screen's side of a layout: the outlets it needs and the actions it answers, by name.
class CLayoutBinding {
public:
    // slot receives the view with that outlet name, which must be a T.
    template<typename T> void Outlet(const char* name, T** slot)
    {
        m_outlets.push_back(OutletEntry { name, [slot](CView* view) {
                                             T* typed = dynamic_cast<T*>(view);
                                             if (typed)
                                                 *slot = typed;
                                             return typed != nullptr;
                                         } });
    }
    void Action(const char* name, CControl::Action action) { m_actions.push_back({ name, std::move(action) }); }

    // Binds the tree under root. 0; else 2 with problems listing every outlet the layout lacks or gives
    // with another class, every action it names that has no handler or sits on a view that is not a
    // control, and every unknown event; what could be bound is bound all the same.
    [[nodiscard]] int32_t Bind(CView* root, std::string* problems);

private:
    struct OutletEntry {
        std::string name;
        std::function<bool(CView*)> assign;
    };
    struct ActionEntry {
        std::string name;
        CControl::Action action;
    };
    std::vector<OutletEntry> m_outlets;
    std::vector<ActionEntry> m_actions;
};
