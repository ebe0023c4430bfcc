/*
 * Answers questions about the widgets above a given one with a single loop, FindFirst, to which
 * the public searches hand a small predicate; the Has forms reduce the found pointer to 1 or 0.
 */
#include <widgets/CWidgetAncestors.h>

#include <foundation/vCString.h>
#include <widgets/CWidget.h>

template<typename Match> CWidget* CWidgetAncestors::FindFirst(Match match) const
{
    // The walk starts at the search parent, so the widget itself is not tested.
    for (CWidget* w = m_widget.GetSearchParent(); w; w = w->GetSearchParent()) {
        if (match(*w))
            return w;
    }
    return nullptr;
}

int32_t CWidgetAncestors::HasAncestorNamed(const vCString& name) const
{
    return FindAncestorByName(name) ? 1 : 0;
}

int32_t CWidgetAncestors::HasAncestorWithID(uint32_t id) const
{
    return FindAncestorByID(id) ? 1 : 0;
}

int32_t CWidgetAncestors::HasAncestor(const CWidget* widget) const
{
    return FindFirst([widget](const CWidget& w) { return &w == widget; }) ? 1 : 0;
}

CWidget* CWidgetAncestors::FindAncestorByName(const vCString& name) const
{
    return FindFirst([&name](const CWidget& w) { return w.GetName() == name; });
}

CWidget* CWidgetAncestors::FindAncestorByID(uint32_t id) const
{
    return FindFirst([id](const CWidget& w) { return w.GetID() == id; });
}
