/*
 * Records both visibility flags before hiding the cursors, then looks the application up again on
 * destruction to restore from them.
 */
#include <foundation/AllCursorsHiddenGuard.h>

#include <foundation/vCAppServices.h>

AllCursorsHiddenGuard::AllCursorsHiddenGuard()
{
    if (vCAppServices* app = GetGlobalApp()) {
        m_cursorWasVisible = app->IsCursorVisible();
        m_widgetCursorWasVisible = app->IsWidgetCursorVisible();
        app->HideAllCursors();
    }
}

AllCursorsHiddenGuard::~AllCursorsHiddenGuard()
{
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return;
    // With both flags set only ShowCursor runs; with neither set nothing is shown.
    if (m_cursorWasVisible)
        app->ShowCursor();
    else if (m_widgetCursorWasVisible)
        app->ShowWidgetCursor();
}
