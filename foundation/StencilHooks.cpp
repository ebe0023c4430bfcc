/*
 * Does no work: the void calls return at once and the others report success, so callers carry on.
 */
#include <foundation/StencilHooks.h>

#include <foundation/ResultCode.h>

void StencilReleaseStub() { }

void SymmetryBeginStrokeStub() { }

int32_t SymmetryPointsStub()
{
    return kResultOK;
}

int32_t StencilSetVisibilityStub(void*, const vCString&, int32_t)
{
    return kResultOK;
}

int32_t StencilScriptHookStub()
{
    return kResultOK;
}
