// Transit tiles and the stroke-end commit: the coverage a stroke gathered in transit tiles is folded
// into the cells in the stroke's colour with the stroke's blend, opacity and commit curve.

#include <canvas/CPaintCellMap.h>

#include <canvas/CTransitTile.h>
#include <foundation/Verify.h>

#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

#include <cstring>

namespace {

// Round half away from zero (the values here are never negative).
inline int32_t RoundWeight(double v)
{
    return static_cast<int32_t>(v + 0.5);
}

// A cell's eight bytes as one word, to compare and copy whole cells.
inline uint64_t CellBits(const PaintCell& cell)
{
    uint64_t bits;
    std::memcpy(&bits, &cell, sizeof(bits));
    return bits;
}

} // namespace

CTransitTile* CPaintCellMap::LoadTransitTile(int32_t n) const
{
    if (n < 0 || n >= TileCount())
        return nullptr;
    return TransitSlot(n).load(std::memory_order_acquire);
}

CTransitTile* CPaintCellMap::GetTransitTile(int32_t n, int32_t noCreate)
{
    if (n < 0 || n >= TileCount())
        return nullptr;
    CTransitTile* tile = TransitSlot(n).load(std::memory_order_acquire);
    if (tile || noCreate)
        return tile;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tile = TransitSlot(n).load(std::memory_order_relaxed);
        if (!tile) {
            tile = CTransitTile::Take();
            if (!tile)
                return nullptr;
            TransitSlot(n).store(tile, std::memory_order_release);
        }
    }
    m_bHasTransit.store(1, std::memory_order_release);
    return tile;
}

void CPaintCellMap::FreeTransitTiles()
{
    for (int32_t n = 0; n < TileCount(); ++n)
        CTransitTile::Give(TransitSlot(n).exchange(nullptr, std::memory_order_acq_rel), false);
    m_bHasTransit.store(0, std::memory_order_release);
}

void CPaintCellMap::SetCommitCurve(int32_t on, const float* curve)
{
    m_fCommitCurve = on;
    for (int32_t i = 0; i < 5; ++i)
        m_aCommitCurve[i] = curve ? curve[i] : 0.0f;
}

int32_t CPaintCellMap::CommitWeight(uint32_t t) const
{
    double opacity = m_fCommitOpacity;
    if (!m_fCommitCurve)
        return RoundWeight(t * opacity / 255.99609375);
    // The coverage u = t / 65535 shaped by the curve c0..c4: nothing up to c0, a rise to 1 until p1, a
    // plateau at 1 until p2, a fall to c4 over d, then c4.
    double c0 = m_aCommitCurve[0];
    double c1 = m_aCommitCurve[1];
    double c2 = m_aCommitCurve[2];
    double c3 = m_aCommitCurve[3];
    double c4 = m_aCommitCurve[4];
    double u = t / 65535.0;
    if (u <= c0)
        return 0;
    double p1 = c0 + (1.0 - c0) * c1;
    double p2 = p1 + (1.0 - p1) * c2;
    double d = (1.0 - p2) * c3;
    double v;
    if (u < p1)
        v = (u - c0) / ((1.0 - c0) * c1);
    else if (u < p2)
        v = 1.0;
    else if (u < p2 + d)
        v = 1.0 - ((u - p2) / d) * (1.0 - c4);
    else
        v = c4;
    return RoundWeight(v * 256.0 * opacity);
}

int32_t CPaintCellMap::CommitTransitColour(uint32_t colour, uint8_t s, uint8_t m, int32_t keepAlpha)
{
    VERIFY(m_Blend.blend && "select the stroke's blend function (InitLayerBlendPair) before committing");
    int32_t result = kResultOK;
    if (m_fCommitOpacity > 0.0f) {
        result = PageIn();
        for (int32_t i = 0; i < TileCount() && result == kResultOK; ++i) {
            CTransitTile* transit = LoadTransitTile(i);
            if (!transit)
                continue;
            CPaintCellTile* tile = GetTile(i, 0);
            if (!tile) {
                result = kResultOutOfMemory;
                break;
            }
            void* values = nullptr;
            // A transit tile is only ever made with its buffer, so the lock cannot fail.
            (void)transit->LockPixels(&values);
            CommitTile(static_cast<const uint16_t*>(values), tile->Cells(), i, colour, s, m, keepAlpha);
            // Zeroed while its values are still in the caches, the tile waits for the next stroke.
            std::memset(values, 0, sizeof(uint16_t) * kTileCells);
            // Images in memory have nothing to undo on unlock.
            (void)transit->UnlockPixels();
            CTransitTile::Give(TransitSlot(i).exchange(nullptr, std::memory_order_acq_rel), true);
        }
    }
    // Whatever happened, this stroke's coverage is gone: it must never be committed later in the next
    // stroke's colour.
    FreeTransitTiles();
    return result;
}

void CPaintCellMap::CommitTile(const uint16_t* values, PaintCell* cells, int32_t tileIndex, uint32_t colour, uint8_t s,
    uint8_t m, int32_t keepAlpha)
{
    // Each cell blends at its own position y x width + x, which only dissolve reads.
    const int32_t tileX = (tileIndex % m_nTilesAcross) * kTileSize;
    const int32_t tileY = (tileIndex / m_nTilesAcross) * kTileSize;
    const GammaTables* tables = &GetGammaTables();
    uint32_t colourAlpha = colour >> 24;
    // Per cell with transit value t > 0 and weight w = CommitWeight (t) > 0:
    //   thickness = min(thickness x cell alpha / w, thickness)     (the alpha before this commit)
    //   colour    = blend (cell colour, colour at alpha ((w x colour alpha) >> 8) & 0xFF); keepAlpha keeps
    //               the cell's alpha
    //   metal, sheen = move8 toward m, s by w (sheen & 0xFE); the flag cleared when w > 128.
    // A fill commits long stretches of one coverage over one cell: for every mode but dissolve, which
    // reads the position, the new cell is a pure function of the old cell and t, so the last cell
    // worked out is kept with what it was worked out from and copied while both repeat. Otherwise the
    // last weight and the last blend are kept with what they were worked out from.
    const bool positionFree = m_Blend.mode != kLayerBlendDissolveMode;
    uint32_t lastT = 0;
    int32_t lastW = 0;
    uint32_t lastBottom = 0, lastDeposit = 0, lastBlended = 0;
    bool haveBlend = false;
    uint32_t lastUw = 0, deposit = 0;
    uint32_t memoT = 0; // 0: nothing kept (t = 0 is never committed)
    uint64_t memoIn = 0, memoOut = 0;
    for (int32_t i = 0; i < kTileCells; ++i) {
        uint32_t t = values[i];
        if (t == 0)
            continue;
        PaintCell& cell = cells[i];
        const uint64_t in = CellBits(cell);
        if (t == memoT && in == memoIn) {
            std::memcpy(&cell, &memoOut, sizeof(cell));
            continue;
        }
        if (t != lastT) {
            lastT = t;
            lastW = CommitWeight(t);
        }
        const int32_t w = lastW;
        if (w <= 0)
            continue;
        uint32_t uw = static_cast<uint32_t>(w);
        if (cell.thickness != 0) {
            const uint32_t thinned = (static_cast<uint32_t>(cell.thickness) * cell.Alpha()) / uw;
            if (thinned < cell.thickness)
                cell.thickness = static_cast<uint16_t>(thinned);
        }
        if (uw != lastUw) {
            lastUw = uw;
            deposit = (colour & CPixel::kColourMask) | ((((uw * colourAlpha) >> 8) & 0xFFu) << 24);
        }
        uint32_t bottom = cell.colour;
        uint32_t blended = bottom;
        if (positionFree && haveBlend && bottom == lastBottom && deposit == lastDeposit) {
            blended = lastBlended;
        } else {
            const uint32_t position = static_cast<uint32_t>(tileY + i / kTileSize) * static_cast<uint32_t>(Width())
                + static_cast<uint32_t>(tileX + i % kTileSize);
            LayerBlendPixel(&m_Blend, &blended, &bottom, &deposit, tables, position);
            lastBottom = bottom;
            lastDeposit = deposit;
            lastBlended = blended;
            haveBlend = true;
        }
        cell.colour = keepAlpha ? (blended & CPixel::kColourMask) | (bottom & 0xFF000000u) : blended;
        cell.metal = static_cast<uint8_t>(CellMove8(cell.metal, m, uw));
        uint32_t flag = uw > 128 ? 0u : cell.Flag();
        cell.sheen = static_cast<uint8_t>((CellMove8(cell.Sheen(), s, uw) & PaintCell::kSheenMask) | flag);
        if (positionFree) {
            memoT = t;
            memoIn = in;
            memoOut = CellBits(cell);
        }
    }
}
