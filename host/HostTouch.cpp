#include <host/HostTouch.h>

#include <host/HostView.h>

namespace host {

Point Touch::LocationIn(const View* view) const
{
    // A null source view in ConvertPointFrom means screen points, which is how the touch stores
    // its locations.
    return view ? view->ConvertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::PreviousLocationIn(const View* view) const
{
    return view ? view->ConvertPointFrom(m_previous, nullptr) : m_previous;
}

TouchSet TouchEvent::TouchesForView(const View* view) const
{
    TouchSet result;
    // Matches keep the order they have in m_all; nothing is sorted here.
    for (const Touch* touch : m_all)
        if (touch->GetView() == view)
            result.push_back(touch);
    return result;
}

} // namespace host
