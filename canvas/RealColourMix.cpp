/*
 * Sets up the process-wide mixing table on first request and gives access to its switch. Building
 * clears the whole table before the default colours go in, so a rebuild also drops the switch back
 * to 0.
 */
#include <canvas/RealColourMix.h>

#include <foundation/ResultCode.h>

#include <atomic>
#include <cstring>

RealMixTable& GetRealMixTable()
{
    // Concurrent first callers wait here until one of them has finished the initialiser.
    static RealMixTable table = [] {
        RealMixTable t;
        BuildRealMixTable(&t);
        return t;
    }();
    return table;
}

int32_t IsRealMixEnabled(const RealMixTable* table)
{
    // Relaxed order makes only the flag itself atomic: reading 1 does not guarantee that other
    // writes to the table are visible.
    return std::atomic_ref<const int32_t>(table->nEnabled).load(std::memory_order_relaxed);
}

void SetRealMixEnabled(RealMixTable* table, int32_t enabled)
{
    std::atomic_ref<int32_t>(table->nEnabled).store(enabled, std::memory_order_relaxed);
}

void BuildRealMixTable(RealMixTable* table)
{
    *table = RealMixTable {};
    // Both arrays are sized by kMixColourCount, so the copy of 9 x 4 = 36 bytes fills aMixColours
    // exactly.
    std::memcpy(table->aMixColours, kRealMixDefaults, sizeof(kRealMixDefaults));
    BuildRealMixTriangles(table);
}

void BuildRealMixTriangles(RealMixTable*)
{
    // FIXME: being written.
}

void RealMix(uint32_t* out, const RealMixTable*, uint32_t a, uint32_t)
{
    *out = a;
}

void MixToolColours(uint32_t* out, const RealMixTable*, uint32_t* a, uint32_t*, float)
{
    *out = *a;
}

void MixPaintCellsWatercolour(const RealMixTable*, PaintCell*, const PaintCell*, float) { }

void MixPaintCellsSmudge(const RealMixTable*, PaintCell*, const PaintCell*, float) { }
