#include <tools/ToolSeams.h>

#include <atomic>

namespace {

std::atomic<CToolSymmetrySeam*> g_symmetrySeam { nullptr };
std::atomic<CToolScriptSeam*> g_scriptSeam { nullptr };
std::atomic<float> g_loadScaleFactor { 1.0f };

} // namespace

CToolSymmetrySeam* CToolSymmetrySeam::Get()
{
    return g_symmetrySeam.load(std::memory_order_acquire);
}

void CToolSymmetrySeam::Install(CToolSymmetrySeam* seam)
{
    g_symmetrySeam.store(seam, std::memory_order_release);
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
