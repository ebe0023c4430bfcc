/*
 * Records the cursor's visibility at construction, so destruction undoes only its own ShowCursor.
 */
#include <foundation/CursorShownGuard.h>

#include <foundation/vCAppServices.h>

CursorShownGuard::CursorShownGuard()
{
    // Without an application m_wasVisible stays 1.
    if (vCAppServices* app = GetGlobalApp()) {
        m_wasVisible = app->IsCursorVisible();
        if (!m_wasVisible)
            app->ShowCursor();
    }
}

CursorShownGuard::~CursorShownGuard()
{
    vCAppServices* app = GetGlobalApp();
    if (app && !m_wasVisible)
        app->HideCursor();
}
