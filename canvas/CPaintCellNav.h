#pragma once

#include <canvas/CPaintCellMap.h>
#include <canvas/CTransitTile.h>
#include <canvas/PaintCell.h>

#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

// The cursor that reads and writes the cells of a rectangle of a CPaintCellMap tile by tile. A row is
// walked by one seek (or positioning) at its first cell and one step per cell; a step stays inside the
// locked tile row for up to 128 cells (a run) and moves to the next tile by itself, so no cell costs a
// tile lookup. Reads of missing tiles give null cells and never create a tile; writes create a missing
// tile (under the map's mutex) only for a value that needs one (a non-empty cell), so empty writes into
// missing tiles are dropped.
// Run bookkeeping: m_nRun is the cells left in the current run minus one (127 - (x & 127) after
// positioning at x); a step first moves to the next tile when m_nRun < 0, then decrements it and hands
// out m_pCell (null where the tile is missing), which then advances.
// Paging: the constructor registers with the map (CPaintCellMap::BeginNavigation), which pages a
// paged-out map in; the destructor ends the registration, and the last navigator pages the map out
// again. When that page-in fails the navigator is failed (Failed()): every read gives null and every
// write is dropped, and the map stays consistently paged out.
// Threads: one navigator is used by one thread; several navigators over one map may run on different
// threads (compositor bands, tools' band jobs), since tile slots are atomic and creation goes through
// the map's mutex. Two threads must not write the same cell at once.
// Ownership: a local of the operation that uses it; it owns nothing. The map must outlive it and must
// not be sized, cleared, moved or copied while it lives.
class CPaintCellNav : public vCBaseObject {
public:
    // The map's bounds, intersected with rect when one is given (an empty or inverted intersection gives
    // a width or height <= 0, and every walk over it does nothing).
    CPaintCellNav(CPaintCellMap* map, const vCRect* rect);
    virtual ~CPaintCellNav();
    CPaintCellNav(const CPaintCellNav&) = delete;
    CPaintCellNav& operator=(const CPaintCellNav&) = delete;

    // Releases the held cell row and transit row; 0.
    [[nodiscard]] virtual int32_t Release();

    // --- Reading and writing steps. ---
    // Moves to cell (left + dx, top + dy) and returns it, or null where no tile exists; never creates.
    // A seek inside the tile already held moves the pointer without unlocking and relocking.
    PaintCell* SeekCell(int32_t dx, int32_t dy);
    // The current cell, then one step right; null where no tile exists. Unless readOnly, a missing tile
    // is made first.
    PaintCell* NextCell(int32_t readOnly)
    {
        // Inside a run over a held tile (or a read-only run over a missing one) a step is a decrement.
        if (m_nRun >= 0 && (m_pCell || readOnly)) {
            --m_nRun;
            PaintCell* cell = m_pCell;
            if (cell)
                ++m_pCell;
            return cell;
        }
        return NextCellSlow(readOnly);
    }
    // Stores the 8 bytes (zeros for null) into the current cell and steps right; a non-empty cell in a
    // missing tile makes the tile, an empty one is dropped.
    void WriteCell(const PaintCell* cell)
    {
        if (m_nRun >= 0 && m_pCell) {
            --m_nRun;
            *m_pCell++ = cell ? *cell : PaintCell {};
            return;
        }
        WriteCellSlow(cell);
    }
    // Whether writing value through channel needs a tile: any non-zero value except a colour word whose
    // alpha is 0 (what WriteChannel and WriteChannelRow make tiles for).
    static constexpr bool ChannelNeedsTile(uint32_t value, int32_t channel)
    {
        return value != 0 && (channel != 0 || value > 0xFFFFFFu);
    }
    // Writes one channel of the current cell and steps right: 0 colour word, 1 thickness (low 16 bits),
    // 2 flag (value & 1), 3 sheen (value & 0xFE, the flag kept), 4 metal (low 8 bits).
    void WriteChannel(uint32_t value, int32_t channel);
    // Writes values[0, count) through the channel into the cells from the current one on and steps past
    // them, with the outcome of count WriteChannel steps: a missing tile is made only at the first value
    // that needs one, so the values before it in that tile are dropped. 0, or 5 when a tile that a value
    // needs cannot be made (the values meant for it are dropped).
    [[nodiscard]] int32_t WriteChannelRow(const uint32_t* values, int32_t count, int32_t channel);
    // Writes the cell into every cell of the area.
    void FillRect(const PaintCell* cell);
    // Writes one cell at (left + dx, top + dy), leaving m_pCell at it.
    void WriteCellAt(int32_t dx, int32_t dy, const PaintCell* cell);
    // Positions at (dx, dy) without creating, for a following walk of WriteCell, WriteChannel or
    // NextCell steps.
    void Position(int32_t dx, int32_t dy);

    // --- Cells with transit values. ---
    // Positions at (left + dx, top + dy) over the cell tile and its transit tile, creating neither.
    void SeekCellAndTransit(int32_t dx, int32_t dy);
    // The current transit value (null when none) with the cell in *outCell (null when none), then one
    // step right; unless readOnly, missing cell and transit tiles are made.
    uint16_t* NextCellAndTransit(PaintCell** outCell, int32_t readOnly);
    // One step over cells and transit values together; transit tiles are never made here, and a cell
    // tile only where the transit value is non-zero and dontCreate is clear.
    uint16_t* NextTransit(PaintCell** outCell, int32_t dontCreate)
    {
        // Inside a run, unless a cell tile is to be made for a covered cell, a step moves the pointers.
        if (m_nRun >= 0 && (dontCreate || m_pCell || !m_pTransit || *m_pTransit == 0)) {
            --m_nRun;
            *outCell = m_pCell;
            if (m_pCell)
                ++m_pCell;
            uint16_t* transit = m_pTransit;
            if (transit)
                ++m_pTransit;
            return transit;
        }
        return NextTransitSlow(outCell, dontCreate);
    }
    // The transit value at (left + dx, top + dy), 0 where no transit tile exists there (none is made),
    // leaving the navigator at that cell for WriteTransitNext. Inside the tile already held only the
    // pointers move.
    uint16_t SeekTransit(int32_t dx, int32_t dy);
    // Stores value as the current transit value and steps one cell right (into the next tile past a
    // tile's last column). A missing transit tile is made for a non-zero value; a zero value is not
    // stored. 0, or 5 when the tile a non-zero value needs cannot be made (the value is dropped).
    [[nodiscard]] int32_t WriteTransitNext(uint16_t value);

    int32_t Left() const { return m_rArea.left; }
    int32_t Top() const { return m_rArea.top; }
    const vCRect& Area() const { return m_rArea; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    CPaintCellMap* Map() const { return m_pMap; }
    // Non-zero when the map could not be paged in: reads give null, writes are dropped.
    [[nodiscard]] int32_t Failed() const { return m_nFailure; }

private:
    // The steps at the end of a run or without a held tile.
    PaintCell* NextCellSlow(int32_t readOnly);
    uint16_t* NextTransitSlow(PaintCell** outCell, int32_t dontCreate);
    void WriteCellSlow(const PaintCell* cell);
    // Positions at map cell (x, y): releases the held rows and sets run, tile and row offset; then
    // takes the existing cell tile (and transit tile when withTransit is set).
    void PositionAt(int32_t x, int32_t y, bool withTransit);
    void ReleaseCellRow();
    void ReleaseTransitRow();
    // Takes tile m_nTile (made when create is set), locks it and points m_pCell at the current cell.
    void TakeCellTile(bool create);
    // Takes transit tile m_nTile (made when create is set), locks it and points m_pTransit.
    void TakeTransitTile(bool create);
    // Hands out the current cell and transit pointers (null where a tile is missing) and steps both
    // one cell on: the common end of NextCellAndTransit and NextTransit.
    uint16_t* StepCellAndTransit(PaintCell** outCell);
    // Index of the current cell inside the tile: row offset + 127 - m_nRun.
    int32_t CellIndex() const { return m_nRowOffset + 127 - m_nRun; }
    // The tile index of map cell (x, y), or -1 when it lies outside the map.
    int32_t TileIndexAt(int32_t x, int32_t y) const;

    vCRect m_rArea;
    int32_t m_nWidth { 0 };
    int32_t m_nHeight { 0 };
    int32_t m_nRun { 0 };
    int32_t m_nTile { -1 };
    int32_t m_nRowOffset { 0 };
    CPaintCellMap* m_pMap { nullptr };
    CPaintCellMap::CPaintCellTile* m_pTile { nullptr };
    PaintCell* m_pCell { nullptr };
    // The first cell of the held tile (null when none is held).
    PaintCell* m_pTileCells { nullptr };
    CTransitTile* m_pTransitTile { nullptr };
    uint16_t* m_pTransit { nullptr };
    // The first value of the held transit tile (null when none is held).
    uint16_t* m_pTransitValues { nullptr };
    // Set while the current position lies outside the map: the run yields no tile.
    int32_t m_bOffMap { 0 };
    int32_t m_nFailure { 0 };
};
