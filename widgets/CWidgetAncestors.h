#pragma once

#include <cstdint>

class CWidget;
class vCString;

// The searches up a widget's tree, the nearest ancestor first: by name, by resource id or for one
// widget. Each step goes from a widget to its search parent (CWidget::GetSearchParent): the parent,
// except that a transform widget's content container goes to the transform widget that owns it, so a
// search from inside transformed content goes on through the widgets around it.
// Threads: main thread only, as its widget. A view made by CWidget::Ancestors(): it holds the widget
// and must not outlive it.
class CWidgetAncestors {
public:
    explicit CWidgetAncestors(const CWidget& widget)
        : m_widget(widget)
    {
    }

    // 1 when an ancestor's name equals name, else 0.
    int32_t HasAncestorNamed(const vCString& name) const;
    // 1 when an ancestor has the resource id, else 0.
    int32_t HasAncestorWithID(uint32_t id) const;
    // 1 when widget is an ancestor, else 0 (also for null).
    int32_t HasAncestor(const CWidget* widget) const;
    // The nearest ancestor with the name or the resource id, or null.
    CWidget* FindAncestorByName(const vCString& name) const;
    CWidget* FindAncestorByID(uint32_t id) const;

private:
    // The nearest ancestor for which match answers true, or null.
    template<typename Match> CWidget* FindFirst(Match match) const;

    const CWidget& m_widget;
};
