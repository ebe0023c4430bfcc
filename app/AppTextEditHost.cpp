/*
 * Answers the text-edit fields by looking up the application object in each method and forwarding
 * the request to it, with a fixed answer when there is none.
 */
#include <app/AppTextEditHost.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>

namespace {

CAppBase* App()
{
    // The cast gives null both for no global object and for one of another type, so callers need a
    // single test.
    return dynamic_cast<CAppBase*>(GetGlobalApp());
}

} // namespace

int32_t CAppTextEditHost::IsShiftDown()
{
    CAppBase* app = App();
    return app ? app->IsShiftDown() : 0;
}

int32_t CAppTextEditHost::IsCommandDown()
{
    CAppBase* app = App();
    return app ? app->IsCommandDown() : 0;
}

int32_t CAppTextEditHost::IsPointerDown()
{
    CAppBase* app = App();
    return app ? app->IsLeftButtonDown() : 0;
}

void CAppTextEditHost::PumpEvents()
{
    if (CAppBase* app = App()) {
        // The text editor's loop can only carry on: an idle failure goes to the error hook, as the
        // window's own entry points do with theirs.
        if (int32_t r = app->PumpEvents())
            ReportErrorCode(r);
    }
}

vCPoint CAppTextEditHost::GetPointerPosition()
{
    // Set before the lookup, so the origin is what the caller gets without an application.
    vCPoint where { 0, 0 };
    if (CAppBase* app = App())
        app->GetPointerPosition(where);
    return where;
}

int32_t CAppTextEditHost::SetClipboardText(const vCString& text)
{
    CAppBase* app = App();
    return app ? app->SetClipboardText(text) : kResultNotFound;
}

int32_t CAppTextEditHost::GetClipboardText(vCString& out)
{
    CAppBase* app = App();
    if (!app)
        return kResultNotFound;
    return app->GetClipboardText(out);
}

void CAppTextEditHost::SetTextFocusFlag(int32_t value)
{
    CAppBase* app = App();
    // One test covers both a missing application and one without pen input.
    if (CPenInput* input = app ? app->GetPenInput() : nullptr)
        input->SetTextFocusFlag(value);
}

CTextEditHost* InstallAppTextEditHost()
{
    static CAppTextEditHost host;
    // A host set earlier wins, so the returned pointer need not be the local one.
    if (!gTextEditHost)
        gTextEditHost = &host;
    return gTextEditHost;
}
