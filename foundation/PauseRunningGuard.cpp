/*
 * Stops the application's running state and later restores it, reading the old state before
 * StopRunning overwrites it.
 */
#include <foundation/PauseRunningGuard.h>

#include <foundation/vCAppServices.h>

PauseRunningGuard::PauseRunningGuard()
{
    if (vCAppServices* app = GetGlobalApp()) {
        m_wasRunning = app->IsRunning();
        app->StopRunning();
    }
}

PauseRunningGuard::~PauseRunningGuard()
{
    vCAppServices* app = GetGlobalApp();
    if (app && m_wasRunning)
        app->StartRunning();
}
