#pragma once

#include <canvas/CPaintCellMapOptions.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/PaintCell.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImageBase.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CImage16;
class CImNav16;
class CellRecordLayouts;
class CPaintCellNav;
class CRegion;
class CTransitTile;
class vCFRef;
class vCFile;
class vCStream;
class vCString;
struct LayerTransformRecord;
struct PaintingResizeRecord;

// A paint layer's cells in 128 x 128 tiles, created on first write and pageable to a scratch file,
// with a parallel grid of transit tiles holding the coverage of the stroke in progress.
// Grid: W x H cells in A x D tiles, A = (W >> 7) + 1, D = (H >> 7) + 1 (a side that is a multiple of
// 128 gets a spare column or row no cell reaches); cell (x, y) lies in tile (y >> 7) A + (x >> 7) at
// offset ((y & 127) << 7) + (x & 127). A missing tile stands for empty cells.
// States: unallocated until SetSize; then in memory (tile slots hold tiles) or paged out (the page
// file holds the tiles, m_aPageOffsets their offsets; the tile slots are all null).
// Threads: tile and transit slots are atomic (acquire loads, release stores), so navigators on any
// threads read and write cells at once while others create tiles; m_mutex guards the creation of
// tiles and transit tiles, paging and the navigator count. A paged-out map is paged in while any
// navigator is alive and paged out again when the last one ends. Sizing, clearing, moving, copying,
// the emptiness tests, the commits and the record readers and writers take no lock: no other thread
// may use the map while they run (the record coders split their own work into bands on the
// application's workers, see below).
// Owned by its CLayer; the map owns its tiles, transit tiles and page file.
class vCProgress;

// The part of a progress bar that one layer's cell records fill while they are read or written, so that
// a long open or save moves its bar through a large layer, not only between layers: the bar goes from
// `from` to `to` as the records advance (reads: as the stream goes from position `first` to `last`).
struct CellRecordProgress {
    vCProgress* progress { nullptr };
    float from { 0.0f };
    float to { 1.0f };
    int64_t first { 0 };
    int64_t last { 0 };
};

class CPaintCellMap : public vCBaseObject {
public:
    static constexpr int32_t kTileShift = 7;
    static constexpr int32_t kTileSize = 128;
    static constexpr int32_t kTileCells = kTileSize * kTileSize;
    static constexpr int32_t kTileBytes = kTileCells * static_cast<int32_t>(sizeof(PaintCell));
    // The largest side a map may have; records from files are bounded by it as well.
    static constexpr int32_t kMaxSide = 32000;
    // Chunk tags of the cell records inside a paint layer's record.
    static constexpr uint32_t kCellCountTag = 0xff003089u;
    static constexpr uint32_t kChannelRecordTag = 0xff00308au;
    static constexpr int32_t kChannelCount = 5;

    // A raster whose pixels are cells: 64 bits per pixel, packed rows (a row is width x 8 bytes). The
    // map's tiles are 128 x 128; tools also make tiles of any size as scratch cell buffers.
    class CPaintCellTile : public CImageBase {
    public:
        // No pixels.
        CPaintCellTile();
        // width x height empty cells; IsValid tells whether they were allocated.
        CPaintCellTile(int32_t width, int32_t height);
        ~CPaintCellTile() override;
        // Cell tiles are not kept in resource files: 10, nothing done.
        [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
        [[nodiscard]] int32_t GetFromResByName(
            const vCString& name, vCStream* stream, const vCResIndex* index) override;
        // The first cell (null without pixels); rows are Width() cells apart.
        PaintCell* Cells() { return reinterpret_cast<PaintCell*>(m_pPixels); }
        const PaintCell* Cells() const { return reinterpret_cast<const PaintCell*>(m_pPixels); }

        // A map tile: kTileSize x kTileSize cells whose memory comes from the tile arena and goes back to
        // it when the tile is deleted; *zeroed tells whether the cells are all empty, else they hold what
        // the memory's last tile left. Null when memory runs out. A map tile's pixels are never created
        // or freed again through the image calls.
        static CPaintCellTile* MakeMapTile(bool* zeroed);

    private:
        bool m_bArenaPixels { false };
    };

    // A navigator over a rectangle of a cell tile: first cell, width, height, row stride in cells.
    class CPaintCellTileNav : public CImNavBase {
    public:
        CPaintCellTileNav(CPaintCellTile* tile, const vCRect* rect = nullptr);
        ~CPaintCellTileNav() override;
        PaintCell* CellRow(int32_t y) const { return reinterpret_cast<PaintCell*>(RowAddress(y)); }
    };

    CPaintCellMap();
    virtual ~CPaintCellMap();
    CPaintCellMap(const CPaintCellMap&) = delete;
    CPaintCellMap& operator=(const CPaintCellMap&) = delete;

    // --- The record coders (CPaintCellMap_Records.cpp), virtual so a map kind may code otherwise. ---
    // The record readers and writers call them for bands of 128 rows (one row of tiles) at once on the
    // application's workers, each band with its own navigator and output: a coder touches only its
    // navigator, its output and the cells of its rows.
    // Appends rows [firstRow, firstRow + rows) of the navigator's area to out, raw or run-length coded.
    [[nodiscard]] virtual int32_t EncodeRows(vCStream* out, CPaintCellNav* nav, CImNav16* mask, int32_t firstRow,
        int32_t rows, int32_t channel, int32_t raw);
    // Writes rows raw values of the channel from block (rows x W values, little-endian) into the cells
    // of rows [firstRow, firstRow + rows). 0, or 5 when a tile cannot be made.
    [[nodiscard]] virtual int32_t DecodeRawRows(
        CPaintCellNav* nav, const uint8_t* block, int32_t firstRow, int32_t rows, int32_t channel);
    // Decodes whole run-length rows from block[0, size) starting at row *row with *cellsDone cells
    // written so far; advances *row and sets *used to the bytes of the whole rows decoded. A row the
    // block ends inside has the cells of its whole runs written. 0, 16 for runs that overflow a row or
    // the area, or 5 when a tile cannot be made.
    [[nodiscard]] virtual int32_t DecodeRunRows(CPaintCellNav* nav, const uint8_t* block, int64_t size, int32_t channel,
        int32_t* row, int64_t* cellsDone, int64_t* used);

    // --- Size and tiles. ---
    // Builds the grid for w x h cells (0..kMaxSide each). The same size again keeps everything; any
    // other size drops all paint and transit. 0; 5 when memory runs out (the map is then unallocated);
    // 6 for a side out of range.
    [[nodiscard]] int32_t SetSize(int32_t w, int32_t h);
    // Tile n; a missing one is made (empty) under the mutex unless dontCreate is set. Null when missing
    // and not made: dontCreate, out of memory, paged out, or n outside the grid.
    CPaintCellTile* GetTile(int32_t n, int32_t dontCreate);
    // Stores source's cells as tile n (min of the two byte sizes copied). 6 for n outside the grid; 0
    // for a null source or one without pixels; paged out, the block is written into the page file.
    [[nodiscard]] int32_t CopyTile(int32_t n, CPaintCellTile* source);
    // Tile n without creating it (acquire load); null when missing.
    CPaintCellTile* LoadTile(int32_t n) const;
    // Tile n for a writer that writes its cells itself: a missing tile is made (under the mutex) without
    // clearing its memory. *clear tells whether the cells the writer leaves alone are already right (an
    // existing tile, or new memory that is still zero); otherwise they hold what the memory's last tile
    // left and the writer must empty them. Null where GetTile would give null.
    CPaintCellTile* GetTileToFill(int32_t n, bool* clear);

    // --- Emptiness, bounds, region. ---
    // 1 when no cell holds paint; frees the empty tiles it meets (paged out: zeroes their offsets).
    int32_t IsEmpty();
    // 1 when tile n is missing or holds no paint, and frees it then.
    int32_t IsTileEmpty(int32_t n);
    // IsEmpty's answer without freeing or changing anything.
    int32_t HasNoPaint();
    // 1 when no cell has a non-zero second word (thickness, sheen byte, metal).
    int32_t IsFlat();
    // Removes all paint (tiles, or the page file); size, grid and transit tiles stay.
    void Clear();
    // Moves every tile (or the page file) into target, resized to this map's size first when it differs;
    // this map keeps its size without paint. 0, 6 for a null or unallocated target, or SetSize's code.
    [[nodiscard]] int32_t MoveTo(CPaintCellMap* target);
    // Makes this map a copy of source's paint (only tiles holding paint are copied); a paged-out map
    // stays paged out. 0, 5, 24 or a file code.
    [[nodiscard]] int32_t CopyFrom(CPaintCellMap* source);
    // Adds the 128 x 128 rectangle of every present tile (not clipped to the bounds). 0, or 5 when the
    // region runs out of memory (the tiles before that one are in it).
    [[nodiscard]] int32_t AddTileRects(CRegion& region);
    // Bounding rectangle of the painted cells; {-1, -1, -1, -1} when none. With a mask of the map's size,
    // cells whose mask value has the high byte 0xFF are ignored.
    void GetPaintBounds(vCRect* out, CImage16* mask);
    [[nodiscard]] int32_t NullOperation() { return kResultOK; }

    // --- Paging (CPaintCellMap_Paging.cpp). ---
    // Writes every tile to a new page file in the private scratch folder and frees the tiles. While
    // navigators are alive the map is paged out when the last one ends instead. 0, 24, a file code, or
    // 16 when a tile cannot be written (the map then stays in memory and the file is removed).
    [[nodiscard]] int32_t PageOut();
    // Reads every tile back and removes the page file. 0, a file code, or 24 when a tile cannot be
    // made; on failure the map stays paged out (tiles read so far freed, offsets and file kept).
    [[nodiscard]] int32_t PageIn();
    bool IsPagedOut() const;
    // The page file's path while paged out; empty otherwise (for tests and diagnostics).
    void GetPageFilePath(vCString& out) const;

    // --- Navigators. A navigator registers for its lifetime; see the class comment. ---
    // Counts a user and pages the map in when it is paged out: 0 or PageIn's failure code.
    [[nodiscard]] int32_t BeginNavigation();
    // Ends a user; the last one pages the map out again when a navigator paged it in or a page-out was
    // asked for meanwhile.
    void EndNavigation();

    // --- Transit tiles and the stroke-end commits (CPaintCellMap_Commit.cpp). ---
    // Transit tile n; a missing one is made zeroed under the mutex unless noCreate is set, which marks
    // the map as holding transit tiles. Null when missing and not made or n is outside the grid.
    CTransitTile* GetTransitTile(int32_t n, int32_t noCreate);
    CTransitTile* LoadTransitTile(int32_t n) const;
    // Folds the transit coverage into the cells in colour (sheen target s, metal target m), with the
    // stroke's blend, opacity and curve, then frees the transit tiles. 0, or the page-in or tile
    // creation failure (5), after which the transit tiles are dropped all the same.
    [[nodiscard]] int32_t CommitTransitColour(uint32_t colour, uint8_t s, uint8_t m, int32_t keepAlpha);
    // The commit weight 0..256 of transit value t under the current opacity and curve (the compositor
    // shows the stroke in progress with the same weight).
    int32_t CommitWeight(uint32_t t) const;
    // Frees every transit tile and clears m_bHasTransit.
    void FreeTransitTiles();
    bool HasTransit() const { return m_bHasTransit.load(std::memory_order_acquire) != 0; }

    // The stroke's commit settings, set by the tool base at every stroke start.
    LayerBlendPair& Blend() { return m_Blend; }
    float CommitOpacity() const { return m_fCommitOpacity; }
    void SetCommitOpacity(float opacity) { m_fCommitOpacity = opacity; }
    int32_t CommitCurveOn() const { return m_fCommitCurve; }
    const float* CommitCurve() const { return m_aCommitCurve; }
    // on = 0 switches the curve off; curve holds c0..c4 (may be null when on is 0).
    void SetCommitCurve(int32_t on, const float* curve);

    // --- Cell records of the painting document (CPaintCellMap_Records.cpp). ---
    // The exact payload length of channel c's record, and whether it is run-length coded (*runLength 1).
    int64_t EstimateChannelSize(CImNav16* mask, int32_t c, int32_t* runLength);
    // The payload of channel c's record: W, H, c, the coding, the rows. 0 or the stream's code.
    [[nodiscard]] int32_t WriteChannelRecord(vCStream* stream, CImNav16* mask, int32_t c, int32_t raw);
    // Reads one payload into the cells. With resize the map takes the record's size, else the size must
    // be the map's. 0, 16 for malformed data, or the stream's code.
    [[nodiscard]] int32_t ReadChannelRecord(vCStream* stream, int32_t c, int32_t resize);
    // Writes the count item and the five channel records (nothing when the map holds no paint, unless
    // evenWhenEmpty is set).
    [[nodiscard]] int32_t WriteCellRecords(vCStream* stream, CImNav16* mask, bool evenWhenEmpty = false);
    // The held limit the records are read and written with by default (CellRecordOptions).
    static constexpr int64_t kHeldLayerBytes = CellRecordOptions::kDefaultHeldBytes;
    // The settings the next record reads and writes go by (the defaults unless set). A read's scratch
    // map takes them from this one; moving or copying cells leaves them where they are.
    void SetRecordOptions(const CellRecordOptions& options) { m_recordOptions = options; }
    const CellRecordOptions& RecordOptions() const { return m_recordOptions; }
    // Reads the count item (its chunk header already read into countItem; its payload must be the 4-byte
    // count 5) and the five channel records after it, which must end within limit, into a scratch map;
    // only when all of them read whole does this map take the cells. W and H must lie within
    // 8..maxWidth and 8..maxHeight (at most kMaxSide). 0; 16 for malformed or cut-off data, leaving this
    // map unchanged; or a stream code. With layouts, records a check kept the layout of in the same
    // block are decoded without walking their rows again (the same cells).
    [[nodiscard]] int32_t ReadCellRecords(vCStream* stream, const ChunkHeader& countItem, int64_t limit,
        int32_t maxWidth, int32_t maxHeight, CellRecordLayouts* layouts = nullptr);
    // Checks the records as ReadCellRecords reads them, with the same answers, but makes no cells: this
    // map only takes the records' size (without paint). For a reader's checking pass. With tiles, the
    // number of tiles ReadCellRecords would make for them goes there (empty tiles are never made). With
    // layouts, records held in place in the layouts' block keep where their rows lie there.
    [[nodiscard]] int32_t CheckCellRecords(vCStream* stream, const ChunkHeader& countItem, int64_t limit,
        int32_t maxWidth, int32_t maxHeight, int64_t* tiles = nullptr, CellRecordLayouts* layouts = nullptr);
    // The bar the next record reads and writes report to (none by default). Reports only: the work is
    // not stopped halfway.
    void SetRecordProgress(const CellRecordProgress& progress) { m_recordProgress = progress; }
    // Reports a record read at stream position, or a write done to the given fraction (0..1).
    void ReportReadProgress(int64_t position) const;
    void ReportWriteProgress(double done) const;

    // --- Geometry (CPaintCellMap_Geometry.cpp). Each builds the new cells in a scratch map and takes
    // its tiles, so the old cells stay readable meanwhile; a paged-out map is paged in for the work and
    // out again after. ---
    // The painting resize: stretched (box-averaged or bilinear) or shifted by the offset. 0, 5, 6 for a
    // negative size, or a paging code.
    [[nodiscard]] int32_t Resize(const PaintingResizeRecord& record);
    // A quarter turn, clockwise when the flag is set; width and height swap. 0, 5 or a paging code.
    [[nodiscard]] int32_t Rotate90(int32_t clockwise);
    // Replaces the cells by the transformed cells at width x height (mask: always null here). 0, 5, 6
    // for a size out of range, or a paging code.
    [[nodiscard]] int32_t Transform(const LayerTransformRecord& record, int32_t width, int32_t height, CImage16* mask);

    // --- Geometry. ---
    int32_t Width() const { return m_rBounds.right - m_rBounds.left; }
    int32_t Height() const { return m_rBounds.bottom - m_rBounds.top; }
    const vCRect& Bounds() const { return m_rBounds; }
    bool IsAllocated() const { return m_bAllocated != 0; }
    int32_t TilesAcross() const { return m_nTilesAcross; }
    int32_t TileCount() const { return static_cast<int32_t>(m_aTiles.GetCount()); }
    // The page file's offset of tile n while paged out (0 = no tile); 0 otherwise.
    int64_t PageOffset(int32_t n) const;

private:
    friend class CPaintCellNav;

    std::atomic_ref<CPaintCellTile*> TileSlot(int32_t n) const;
    std::atomic_ref<CTransitTile*> TransitSlot(int32_t n) const;
    // A new empty 128 x 128 tile, or null when memory runs out.
    static CPaintCellTile* MakeTile();
    template<typename Visit> int32_t VisitTiles(Visit&& visit);
    // Drops tile n: frees it in memory, zeroes its offset when paged out.
    void ForgetTile(int32_t n);
    // Frees every tile (in memory) and clears the slots.
    void FreeTiles();
    // Drops the paint: the page file and offsets when paged out, else the tiles.
    void DropPaint();
    // Deletes the page file, frees its reference and clears the offsets and the paged-out state.
    void DiscardPageFile();
    [[nodiscard]] int32_t PageOutLocked();
    // Page-file writes and reads of all tiles at once (little-endian machines, whose cells lie in memory
    // as in the file): the count and every present tile in one gathered write, setting the offsets; and
    // every block into new tiles in one scattered read, or 22 (nothing read) when the blocks do not lie
    // in one run in entry order. 0 or a file code.
    [[nodiscard]] int32_t WriteTilesGathered(vCFile* file, int32_t count);
    [[nodiscard]] int32_t ReadTilesScattered(vCFile* file);
    [[nodiscard]] int32_t PageInLocked();
    // Reads tile n of the paged-out map into scratch (kTileBytes): 0 or the file's code.
    [[nodiscard]] int32_t ReadPagedTile(vCFile* file, int32_t n, CPaintCellTile* scratch);
    // Opens the page file for reading into file: 0 or a file code.
    [[nodiscard]] int32_t OpenPageFile(vCFile* file, int32_t mode);
    // Folds one transit tile's values into one cell tile (CommitTransitColour).
    void CommitTile(const uint16_t* values, PaintCell* cells, int32_t tileIndex, uint32_t colour, uint8_t s, uint8_t m,
        int32_t keepAlpha);
    // ReadCellRecords, or CheckCellRecords when makeCells is 0.
    [[nodiscard]] int32_t ReadCellRecordsAs(vCStream* stream, const ChunkHeader& countItem, int64_t limit,
        int32_t maxWidth, int32_t maxHeight, int32_t makeCells, int64_t* tiles, CellRecordLayouts* layouts);
    [[nodiscard]] int32_t ReadRecordsInto(vCStream* stream, int64_t limit, int32_t maxWidth, int32_t maxHeight,
        int32_t makeCells, int64_t* tiles, CellRecordLayouts* layouts);

    CMemBlockT<CPaintCellTile*> m_aTiles;
    CMemBlockT<CTransitTile*> m_aTransit;
    // Offsets into the page file while paged out, one per tile slot; 0 = no tile.
    CMemBlockT<int64_t> m_aPageOffsets;
    std::atomic<int32_t> m_bHasTransit { 0 };
    LayerBlendPair m_Blend;
    float m_fCommitOpacity { 1.0f };
    int32_t m_fCommitCurve { 0 };
    float m_aCommitCurve[5] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    int32_t m_bAllocated { 0 };
    vCRect m_rBounds;
    int32_t m_nTilesAcross { 0 };
    mutable std::mutex m_mutex;
    // The page file while paged out (guarded by m_mutex while navigators may run), else null.
    vCFRef* m_pPageFile { nullptr };
    // Navigators alive, and whether the last one ending pages the map out (guarded by m_mutex).
    int32_t m_nUsers { 0 };
    int32_t m_bPageOutWhenIdle { 0 };
    CellRecordProgress m_recordProgress;
    CellRecordOptions m_recordOptions;
};

// Writes the cell into every cell of the navigator's rectangle.
void FillPaintCellImage(CPaintCellMap::CPaintCellTileNav* nav, const PaintCell* cell);
// Bilinear colour of the navigator's cells at (x, y) in 16.16 (cells outside the rectangle are
// transparent, so samples fade out over the last cell at every edge); 0 outside -1 <= ix < width,
// -1 <= iy < height.
void SamplePaintCellImage(uint32_t* out, CPaintCellMap::CPaintCellTileNav* nav, int32_t x, int32_t y);

// The run measures shared by the record estimate and the encoder, over one row of channel values:
// the number of values from start equal to values[start] (1 at the last), and the length of the literal
// run from start (1 at the last; else up to and including the first value of the next equal pair, or
// the rest of the row).
int32_t CountRepeatedCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel);
int32_t CountDistinctCells(const uint32_t* values, int32_t start, int32_t width, int32_t channel);

// Resamples the source navigator's cells onto the destination's size: box averaging when a source step
// is 2 cells or more, else bilinear (linear fractions when linear is set, smoothstep otherwise). 0.
[[nodiscard]] int32_t ResampleCells(CPaintCellNav* dst, CPaintCellNav* src, int32_t linear);
// Whether a transform record (which may come from a recording or an undo file) maps cells soundly: a
// known mode, every float a finite number of sane size, in the normal mode scales neither zero nor
// vanishingly small, in the quad modes a destination quadrilateral and a source rectangle with area.
bool IsSoundTransform(const LayerTransformRecord& record);
// Fills the destination with the source cells under the transform record, the two areas centred on each
// other (mask: always null here). 0, or 16 for a record that is not sound (nothing written).
[[nodiscard]] int32_t TransformCells(
    CPaintCellNav* dst, CPaintCellNav* src, const LayerTransformRecord& record, CImage16* mask);
