/*
 * Recycles coverage tiles through a mutex-guarded stack: Give pushes a tile cleared, Take pops the
 * newest or allocates one once the lock is released.
 */
#include <canvas/CTransitTile.h>

#include <foundation/vCMemory.h>

#include <cstring>
#include <mutex>
#include <new>

namespace {

// The kept tiles. Built in static storage and never destroyed, since maps of static objects may give
// their tiles back during exit.
struct KeptTiles {
    std::mutex mutex;
    CTransitTile* tiles[CTransitTile::kKeptTiles] {};
    int32_t count { 0 };
};

KeptTiles& Kept()
{
    alignas(KeptTiles) static unsigned char storage[sizeof(KeptTiles)];
    // Initialisation of a local static runs once even when threads race here, so all callers share
    // one mutex and stack.
    static KeptTiles* const kept = ::new (static_cast<void*>(storage)) KeptTiles();
    return *kept;
}

constexpr size_t kTileValueBytes = sizeof(uint16_t) * CTransitTile::kSide * CTransitTile::kSide;

} // namespace

CTransitTile::CTransitTile()
    : CImage16(kSide, kSide)
{
}

CTransitTile::~CTransitTile() = default;

CTransitTile* CTransitTile::Take()
{
    {
        KeptTiles& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        // Slots 0 to count - 1 hold the kept tiles: at count 3 this returns tiles[2] and leaves 2.
        if (kept.count > 0)
            return kept.tiles[--kept.count];
    }
    CTransitTile* tile = PXNew<CTransitTile>();
    if (tile && !tile->HasBuffer()) {
        PXDelete(tile);
        tile = nullptr;
    }
    return tile;
}

void CTransitTile::Give(CTransitTile* tile, bool zeroed)
{
    if (!tile)
        return;
    {
        KeptTiles& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.count < kKeptTiles) {
            // Take does not clear kept tiles, so a wrong zeroed = true would carry old coverage
            // into a later stroke.
            if (!zeroed)
                std::memset(tile->Values(), 0, kTileValueBytes);
            kept.tiles[kept.count++] = tile;
            return;
        }
    }
    PXDelete(tile);
}

int32_t CTransitTile::KeptCount()
{
    KeptTiles& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.count;
}
