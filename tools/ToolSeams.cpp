/*
 * Keeps one process-wide float that threads can read and replace without tearing.
 */
#include <tools/ToolSeams.h>

#include <atomic>

namespace {

std::atomic<float> g_loadScaleFactor { 1.0f };

} // namespace

float GetLoadScaleFactor()
{
    return g_loadScaleFactor.load(std::memory_order_relaxed);
}

void SetLoadScaleFactor(float factor)
{
    // Relaxed order makes no other write visible along with the factor.
    g_loadScaleFactor.store(factor, std::memory_order_relaxed);
}
