/*
 * Keeps one screen together with the pointer that registered it, in a single record: setting
 * replaces both at once, and clearing empties it only for a matching owner.
 */
#include <host/HostScreen.h>

namespace host {

namespace {
    struct MainScreenRecord {
        std::optional<Screen> screen;
        const void* owner { nullptr };
    };

    MainScreenRecord& Record()
    {
        static MainScreenRecord record;
        return record;
    }
}

void SetMainScreen(const Screen& screen, const void* owner)
{
    Record() = { screen, owner };
}

void ClearMainScreen(const void* owner)
{
    if (Record().owner == owner)
        Record() = {};
}

std::optional<Screen> MainScreen()
{
    return Record().screen;
}

} // namespace host
