/*
 * Keeps the process-wide application pointer and the main thread's token, and builds pool
 * searches, cursor refresh, screen rectangles and base-folder copies on the application's virtual
 * methods. The free functions load the pointer once per call and work on that copy, treating null
 * as a normal case. SetGlobalApp and MarkMainThread fill the two shared values, which the rest of
 * the code only reads.
 */
#include <foundation/vCAppServices.h>

#include <foundation/CResourcePool.h>
#include <foundation/Rounding.h>
#include <foundation/vCString.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constinit std::atomic<vCAppServices*> gApp { nullptr };

// Every thread draws a distinct non-zero token the first time it asks; the main thread's token is kept.
constinit std::atomic<uint64_t> gNextThreadToken { 1 };
constinit std::atomic<uint64_t> gMainThreadToken { 0 };

uint64_t ThreadToken()
{
    // The initialiser runs once per thread, on its first call here. Relaxed order is enough
    // because only the uniqueness of the number matters, not its order against other memory.
    thread_local uint64_t token = gNextThreadToken.fetch_add(1, std::memory_order_relaxed);
    return token;
}

} // namespace

vCResourceObject* vCAppServices::FindResourceByName(int32_t pool, const vCString& name)
{
    if (pool == -1) {
        // The first hit wins, so a name present in pools 1 and 3 is answered from pool 1.
        for (int32_t i = 0; i < kResourcePoolCount - 1; ++i) {
            if (vCResourceObject* found = FindResourceByName(i, name))
                return found;
        }
        return nullptr;
    }
    CResourcePool* resources = GetResourcePool(pool);
    return resources ? resources->FindByName(name) : nullptr;
}

vCResourceObject* vCAppServices::FindResource(int32_t pool, uint32_t id)
{
    if (pool == -1) {
        for (int32_t i = 0; i < kResourcePoolCount - 1; ++i) {
            if (vCResourceObject* found = FindResource(i, id))
                return found;
        }
        return nullptr;
    }
    CResourcePool* resources = GetResourcePool(pool);
    return resources ? resources->FindByID(id) : nullptr;
}

vCAppServices* GetGlobalApp()
{
    return gApp.load(std::memory_order_acquire);
}

void SetGlobalApp(vCAppServices* app)
{
    gApp.store(app, std::memory_order_release);
}

void MarkMainThread()
{
    gMainThreadToken.store(ThreadToken(), std::memory_order_release);
}

bool IsMainThread()
{
    // Before MarkMainThread the stored token is 0, which no thread draws since numbering starts at
    // 1.
    return gMainThreadToken.load(std::memory_order_acquire) == ThreadToken();
}

int32_t RefreshCursor()
{
    vCAppServices* app = GetGlobalApp();
    if (app && !app->IsCursorVisible()) {
        app->ShowCursor();
        app->HideCursor();
    }
    return 0;
}

void GetScreenRect(vCRect& out, int32_t)
{
    // Cleared first, so that the early return leaves zeros and not the caller's old values.
    out = vCRect {};
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return;
    vCRRect bounds = app->GetMainScreenBounds();
    float scale = app->GetScreenScale();
    // Truncation comes before scaling: a bound of 101.9 at scale 1.5 becomes 101, then 151.5, then
    // 152, where scaling 101.9 directly would give 153.
    out.left = RoundHalfAway(static_cast<float>(TruncateToInt32(bounds.left)) * scale);
    out.top = RoundHalfAway(static_cast<float>(TruncateToInt32(bounds.top)) * scale);
    out.right = RoundHalfAway(static_cast<float>(TruncateToInt32(bounds.right)) * scale);
    out.bottom = RoundHalfAway(static_cast<float>(TruncateToInt32(bounds.bottom)) * scale);
    // A negative scale or size would turn the rectangle inside out.
    if (out.left > out.right)
        std::swap(out.left, out.right);
    if (out.top > out.bottom)
        std::swap(out.top, out.bottom);
}

void GetScreenWorkRect(vCRect& out, int32_t display)
{
    GetScreenRect(out, display);
}

void GetDesktopRect(vCRect& out)
{
    GetScreenRect(out, 0);
}

void GetAppBaseFolder(vCString& out)
{
    vCAppServices* app = GetGlobalApp();
    // Both branches assign out, so a folder left from an earlier call cannot survive.
    if (app)
        out = app->GetBaseFolder();
    else
        out = vCString();
}

void GetAppAltBaseFolder(vCString& out)
{
    vCAppServices* app = GetGlobalApp();
    if (app)
        out = app->GetAltBaseFolder();
    else
        out = vCString();
}
