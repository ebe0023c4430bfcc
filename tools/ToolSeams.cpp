#include <tools/ToolSeams.h>

#include <atomic>
#include <climits>

namespace {

std::atomic<CToolCanvasSeam*> g_canvasSeam { nullptr };
std::atomic<CToolScriptSeam*> g_scriptSeam { nullptr };
std::atomic<float> g_loadScaleFactor { 1.0f };

} // namespace

CToolCanvasSeam* CToolCanvasSeam::Get()
{
    return g_canvasSeam.load(std::memory_order_acquire);
}

void CToolCanvasSeam::Install(CToolCanvasSeam* seam)
{
    g_canvasSeam.store(seam, std::memory_order_release);
}

CToolScriptSeam* CToolScriptSeam::Get()
{
    return g_scriptSeam.load(std::memory_order_acquire);
}

void CToolScriptSeam::Install(CToolScriptSeam* seam)
{
    g_scriptSeam.store(seam, std::memory_order_release);
}

float GetLoadScaleFactor()
{
    return g_loadScaleFactor.load(std::memory_order_relaxed);
}

void SetLoadScaleFactor(float factor)
{
    g_loadScaleFactor.store(factor, std::memory_order_relaxed);
}

void CToolCanvasSeam::ResetDirtySpans(CCanvas* canvas)
{
    CDirtySpans* spans = GetDirtySpans(canvas);
    const int32_t height = GetHeight(canvas);
    if (!spans)
        return;
    for (int32_t y = 0; y < height; ++y) {
        spans->rowMin[y] = INT32_MAX;
        spans->rowMax[y] = -1;
    }
    spans->top = INT32_MAX;
    spans->bottom = -1;
    spans->left = INT32_MAX;
    spans->right = -1;
}
