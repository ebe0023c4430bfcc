/*
 * Walks a rectangle of a tiled cell map and reads or writes its cells, their single channels and
 * the transit values beside them. Positioning turns map coordinates into a tile index, a row
 * offset and a run counter, and the Take methods lock the tile and derive a pointer from those
 * three. The step methods then share that state: they move the pointer while the run lasts, and
 * release the row and take the next tile when it has gone negative. The fields must therefore be
 * set before a tile is taken. Each row needs its own positioning, because stepping only ever goes
 * right.
 */
#include <canvas/CPaintCellNav.h>

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>

#include <algorithm>
#include <cstring>

namespace {

// Stands in for a null cell, so writing null clears a cell in a tile that exists.
constexpr PaintCell kEmptyCell {};

inline void StoreChannel(PaintCell* cell, uint32_t value, int32_t channel)
{
    switch (channel) {
    case 0:
        cell->colour = value;
        break;
    case 1:
        // Keeps the low 16 bits, so 0x12345 is stored as 0x2345.
        cell->thickness = static_cast<uint16_t>(value);
        break;
    case 2:
        cell->SetFlag(value & 1u);
        break;
    case 3:
        // The flag shares this byte with the sheen, so its bit is taken from the old byte and a
        // sheen write leaves it alone.
        cell->sheen = static_cast<uint8_t>((value & PaintCell::kSheenMask) | (cell->sheen & PaintCell::kFlagBit));
        break;
    case 4:
        cell->metal = static_cast<uint8_t>(value);
        break;
    default:
        break;
    }
}

// StoreChannel over count cells, the channel chosen once for the whole run.
void StoreChannelRun(PaintCell* cells, const uint32_t* values, int32_t count, int32_t channel)
{
    switch (channel) {
    case 0:
        for (int32_t i = 0; i < count; ++i)
            cells[i].colour = values[i];
        break;
    case 1:
        for (int32_t i = 0; i < count; ++i)
            cells[i].thickness = static_cast<uint16_t>(values[i]);
        break;
    case 2:
        for (int32_t i = 0; i < count; ++i)
            cells[i].SetFlag(values[i] & 1u);
        break;
    case 3:
        for (int32_t i = 0; i < count; ++i)
            cells[i].sheen
                = static_cast<uint8_t>((values[i] & PaintCell::kSheenMask) | (cells[i].sheen & PaintCell::kFlagBit));
        break;
    case 4:
        for (int32_t i = 0; i < count; ++i)
            cells[i].metal = static_cast<uint8_t>(values[i]);
        break;
    default:
        break;
    }
}

} // namespace

CPaintCellNav::CPaintCellNav(CPaintCellMap* map, const vCRect* rect)
    : m_pMap(map)
{
    // The map is dereferenced on the next line and again in the destructor.
    VERIFY(map && "a cell navigator needs a map");
    m_rArea = map->Bounds();
    if (rect) {
        m_rArea.left = std::max(m_rArea.left, rect->left);
        m_rArea.top = std::max(m_rArea.top, rect->top);
        m_rArea.right = std::min(m_rArea.right, rect->right);
        m_rArea.bottom = std::min(m_rArea.bottom, rect->bottom);
    }
    m_nWidth = m_rArea.right - m_rArea.left;
    m_nHeight = m_rArea.bottom - m_rArea.top;
    // Kept rather than returned, since a constructor has no result; both Take methods test it and
    // then take nothing, which leaves the pointers null.
    m_nFailure = map->BeginNavigation();
}

CPaintCellNav::~CPaintCellNav()
{
    // Releasing cannot fail.
    (void)Release();
    // Comes after the release because ending the navigation may page the map out, and no tile may
    // still be locked by then.
    m_pMap->EndNavigation();
}

int32_t CPaintCellNav::Release()
{
    ReleaseCellRow();
    ReleaseTransitRow();
    return kResultOK;
}

void CPaintCellNav::ReleaseCellRow()
{
    if (m_pTile) {
        // Images in memory have nothing to undo on unlock.
        (void)m_pTile->UnlockPixels();
        m_pTile = nullptr;
    }
    m_pTileCells = nullptr;
    m_pCell = nullptr;
}

void CPaintCellNav::ReleaseTransitRow()
{
    if (m_pTransitTile) {
        // Images in memory have nothing to undo on unlock.
        (void)m_pTransitTile->UnlockPixels();
        m_pTransitTile = nullptr;
    }
    m_pTransit = nullptr;
    m_pTransitValues = nullptr;
}

int32_t CPaintCellNav::TileIndexAt(int32_t x, int32_t y) const
{
    // Tested before the shifts: a negative coordinate would otherwise give an index that looks
    // like a real tile's.
    if (x < 0 || y < 0 || x >= m_pMap->Width() || y >= m_pMap->Height())
        return -1;
    // Indices run row by row, so adding 1 gives the tile to the right. With a shift of 7 and 4
    // tiles across, cell (300, 130) lies in tile 1 * 4 + 2 = 6.
    return (y >> CPaintCellMap::kTileShift) * m_pMap->TilesAcross() + (x >> CPaintCellMap::kTileShift);
}

void CPaintCellNav::TakeCellTile(bool create)
{
    // A tile already held is kept, so callers may ask again without checking. After a failed
    // attempt nothing is held, and a later call tries afresh.
    if (m_nFailure || m_bOffMap || m_pTile)
        return;
    CPaintCellMap::CPaintCellTile* tile = m_pMap->GetTile(m_nTile, create ? 0 : 1);
    if (!tile)
        return;
    void* pixels = nullptr;
    if (tile->LockPixels(&pixels) != 0 || !pixels)
        return;
    m_pTile = tile;
    m_pTileCells = static_cast<PaintCell*>(pixels);
    // The index comes from the run counter, so a tile taken in mid-run starts at the current cell,
    // not at the row's first one.
    m_pCell = m_pTileCells + CellIndex();
}

void CPaintCellNav::TakeTransitTile(bool create)
{
    if (m_nFailure || m_bOffMap || m_pTransitTile)
        return;
    CTransitTile* tile = m_pMap->GetTransitTile(m_nTile, create ? 0 : 1);
    if (!tile)
        return;
    void* pixels = nullptr;
    if (tile->LockPixels(&pixels) != 0 || !pixels)
        return;
    m_pTransitTile = tile;
    m_pTransitValues = static_cast<uint16_t*>(pixels);
    m_pTransit = m_pTransitValues + CellIndex();
}

void CPaintCellNav::PositionAt(int32_t x, int32_t y, bool withTransit)
{
    // Releasing cannot fail.
    (void)Release();
    int32_t tile = TileIndexAt(x, y);
    m_bOffMap = tile < 0;
    m_nTile = tile;
    // For cell (130, 5) the run is 127 - 2 = 125 and the row offset 5 * 128 = 640, so CellIndex
    // gives 640 + 127 - 125 = 642.
    m_nRun = 127 - (x & 127);
    m_nRowOffset = (y & 127) << 7;
    TakeCellTile(false);
    if (withTransit)
        TakeTransitTile(false);
}

void CPaintCellNav::Position(int32_t dx, int32_t dy)
{
    PositionAt(m_rArea.left + dx, m_rArea.top + dy, false);
}

PaintCell* CPaintCellNav::SeekCell(int32_t dx, int32_t dy)
{
    int32_t x = m_rArea.left + dx;
    int32_t y = m_rArea.top + dy;
    int32_t tile = TileIndexAt(x, y);
    // The tile must be held as well as equal: the index also stays set when the tile was found
    // missing, and another look may find it made since.
    if (tile >= 0 && tile == m_nTile && !m_bOffMap && m_pTile) {
        // Same tile: move the pointer only.
        m_nRun = 127 - (x & 127);
        m_nRowOffset = (y & 127) << 7;
        m_pCell = m_pTileCells + CellIndex();
        return m_pCell;
    }
    ReleaseCellRow();
    m_bOffMap = tile < 0;
    m_nTile = tile;
    m_nRun = 127 - (x & 127);
    m_nRowOffset = (y & 127) << 7;
    TakeCellTile(false);
    return m_pCell;
}

PaintCell* CPaintCellNav::NextCellSlow(int32_t readOnly)
{
    if (m_nRun < 0) {
        ReleaseCellRow();
        ++m_nTile;
        m_nRun = 127;
        TakeCellTile(!readOnly);
    } else if (!readOnly && !m_pCell) {
        // Reached in mid-run over a missing tile; the run counter is left alone so that the new
        // pointer lands on the current cell.
        TakeCellTile(true);
    }
    // Counts down even without a tile, so the position stays right across a gap. It must follow
    // the take, which reads the counter.
    --m_nRun;
    PaintCell* cell = m_pCell;
    if (m_pCell)
        ++m_pCell;
    return cell;
}

void CPaintCellNav::WriteCellSlow(const PaintCell* cell)
{
    // Decides only whether a missing tile is made; in an existing tile an empty cell is still
    // written and erases what was there.
    bool needsTile = cell && cell->HasPaint();
    if (m_nRun < 0) {
        ReleaseCellRow();
        ++m_nTile;
        m_nRun = 127;
        TakeCellTile(needsTile);
    } else if (!m_pCell && needsTile) {
        TakeCellTile(true);
    }
    --m_nRun;
    if (m_pCell) {
        *m_pCell = cell ? *cell : kEmptyCell;
        ++m_pCell;
    }
}

void CPaintCellNav::WriteChannel(uint32_t value, int32_t channel)
{
    if (m_nRun >= 0 && m_pCell) {
        StoreChannel(m_pCell, value, channel);
        ++m_pCell;
        --m_nRun;
        return;
    }
    bool needsTile = ChannelNeedsTile(value, channel);
    if (m_nRun < 0) {
        ReleaseCellRow();
        ++m_nTile;
        m_nRun = 127;
        TakeCellTile(needsTile);
    } else if (needsTile) {
        TakeCellTile(true);
    }
    --m_nRun;
    if (m_pCell) {
        StoreChannel(m_pCell, value, channel);
        ++m_pCell;
    }
}

int32_t CPaintCellNav::WriteChannelRow(const uint32_t* values, int32_t count, int32_t channel)
{
    int32_t result = 0;
    for (int32_t i = 0; i < count;) {
        if (m_nRun < 0) {
            ReleaseCellRow();
            ++m_nTile;
            m_nRun = 127;
            TakeCellTile(false);
        }
        // The cells of this run that the values reach: n of them, from values[i].
        const int32_t n = std::min(count - i, m_nRun + 1);
        int32_t k = 0;
        if (!m_pCell) {
            // Values that need no tile are dropped over a missing one, up to the first that does.
            while (k < n && !ChannelNeedsTile(values[i + k], channel))
                ++k;
            // The skipped cells must be counted off before the tile is taken, or its pointer would
            // land k cells too far left.
            m_nRun -= k;
            if (k < n) {
                TakeCellTile(true);
                // Off the map or on a failed navigator, dropping values is expected and no error.
                // Otherwise the error is kept while the loop goes on, so later tiles still get
                // their values.
                if (!m_pCell && !m_nFailure && !m_bOffMap)
                    result = kResultOutOfMemory;
            }
        }
        if (m_pCell) {
            StoreChannelRun(m_pCell, values + i + k, n - k, channel);
            m_pCell += n - k;
        }
        // Also counts off cells whose tile could not be made, so the next pass starts in the right
        // tile.
        m_nRun -= n - k;
        i += n;
    }
    return result;
}

void CPaintCellNav::FillRect(const PaintCell* cell)
{
    // Every row is positioned anew, since a step past the right edge goes on to the right and not
    // down.
    for (int32_t r = 0; r < m_nHeight; ++r) {
        ReleaseCellRow();
        Position(0, r);
        for (int32_t c = 0; c < m_nWidth; ++c)
            WriteCell(cell);
    }
}

void CPaintCellNav::WriteCellAt(int32_t dx, int32_t dy, const PaintCell* cell)
{
    int32_t x = m_rArea.left + dx;
    int32_t y = m_rArea.top + dy;
    m_nRun = 127 - (x & 127);
    m_nRowOffset = (y & 127) << 7;
    int32_t tile = TileIndexAt(x, y);
    bool needsTile = cell && cell->HasPaint();
    // The negative test is needed because m_nTile is itself -1 before the first positioning and
    // after one off the map, so equality alone would pass for a held tile.
    if (tile != m_nTile || tile < 0) {
        ReleaseCellRow();
        m_nTile = tile;
        m_bOffMap = tile < 0;
        TakeCellTile(needsTile);
        if (!m_pCell)
            return;
    } else if (!m_pTile) {
        if (!needsTile)
            return;
        TakeCellTile(true);
        if (!m_pCell)
            return;
    }
    // Worked out from the tile's start because the held pointer may be at any earlier cell. There
    // is no step, so the run counter still matches this cell.
    m_pCell = m_pTileCells + m_nRowOffset + (x & 127);
    *m_pCell = cell ? *cell : kEmptyCell;
}

void CPaintCellNav::SeekCellAndTransit(int32_t dx, int32_t dy)
{
    PositionAt(m_rArea.left + dx, m_rArea.top + dy, true);
}

uint16_t* CPaintCellNav::StepCellAndTransit(PaintCell** outCell)
{
    // Each pointer advances only if it is set, so a missing tile of one kind does not hold up the
    // other.
    --m_nRun;
    *outCell = m_pCell;
    if (m_pCell)
        ++m_pCell;
    uint16_t* transit = m_pTransit;
    if (m_pTransit)
        ++m_pTransit;
    return transit;
}

uint16_t* CPaintCellNav::NextCellAndTransit(PaintCell** outCell, int32_t readOnly)
{
    if (m_nRun < 0) {
        // Releasing cannot fail.
        (void)Release();
        ++m_nTile;
        m_nRun = 127;
        TakeCellTile(!readOnly);
        TakeTransitTile(!readOnly);
    } else if (!readOnly && !(m_pCell && m_pTransit)) {
        // One of the two may already be held; its take then returns at once, and the other starts
        // at the same cell index.
        TakeCellTile(true);
        TakeTransitTile(true);
    }
    return StepCellAndTransit(outCell);
}

uint16_t* CPaintCellNav::NextTransitSlow(PaintCell** outCell, int32_t dontCreate)
{
    if (m_nRun < 0) {
        // Releasing cannot fail.
        (void)Release();
        ++m_nTile;
        m_nRun = 127;
        // The transit tile comes first because its value at this cell decides whether a missing
        // cell tile is made.
        TakeTransitTile(false);
        TakeCellTile(!dontCreate && m_pTransit && *m_pTransit != 0);
    } else if (!dontCreate && !m_pCell && m_pTransit && *m_pTransit != 0) {
        // A tile entered at a zero value may have no cells yet; they are made here, at the first
        // non-zero value met later in the run.
        TakeCellTile(true);
    }
    return StepCellAndTransit(outCell);
}

uint16_t CPaintCellNav::SeekTransit(int32_t dx, int32_t dy)
{
    const int32_t x = m_rArea.left + dx;
    const int32_t y = m_rArea.top + dy;
    const int32_t tile = TileIndexAt(x, y);
    if (tile < 0 || tile != m_nTile || m_bOffMap) {
        // Releasing cannot fail.
        (void)Release();
        m_nTile = tile;
        m_bOffMap = tile < 0;
    }
    // Set before the pointers below, which are worked out from both.
    m_nRun = 127 - (x & 127);
    m_nRowOffset = (y & 127) << 7;
    // A held cell row follows the position, so that cell steps after the seek stay in step.
    if (m_pTile)
        m_pCell = m_pTileCells + CellIndex();
    if (m_pTransitTile)
        m_pTransit = m_pTransitValues + CellIndex();
    else
        TakeTransitTile(false); // another navigator may have made it since this one last looked
    return m_pTransit ? *m_pTransit : 0;
}

int32_t CPaintCellNav::WriteTransitNext(uint16_t value)
{
    if (m_nRun < 0) {
        // Releasing cannot fail.
        (void)Release();
        ++m_nTile;
        m_nRun = 127;
    }
    if (!m_pTransit) {
        // Looks for an existing tile first, so a zero makes none but still overwrites the old
        // value where one is found.
        TakeTransitTile(false);
        if (!m_pTransit && value != 0)
            TakeTransitTile(true);
    }
    int32_t result = kResultOK;
    if (m_pTransit)
        *m_pTransit++ = value;
    else if (value != 0 && !m_bOffMap)
        result = kResultOutOfMemory;
    --m_nRun;
    // Moves a held cell pointer along, so that cells and transit values stay at the same column.
    if (m_pCell)
        ++m_pCell;
    return result;
}
