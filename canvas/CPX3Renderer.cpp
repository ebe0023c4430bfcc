#include <canvas/CPX3Renderer.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CellTileRows.h>
#include <canvas/CompositeCellRows.h>
#include <canvas/LayerBlendModeNumbers.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/ReliefLightRow.h>
#include <canvas/ReliefPaperRows.h>

#include <foundation/CJobCounter.h>
#include <foundation/CPixel.h>
#include <foundation/CThreadPool.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemory.h>
#include <imaging/CDistortion.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <foundation/WideLaneWarnings.h>

namespace {

constexpr int32_t kNoSpan = 0x7FFFFFFF;
// The rows a band job takes at a time from the bands of a threaded composite (BandRows).
constexpr int32_t kShareRows = 8;

uint32_t UnitToByte(float v, float scale)
{
    if (!(v > 0.0f))
        return 0;
    if (v > 1.0f)
        v = 1.0f;
    return static_cast<uint32_t>(RoundHalfAway(v * scale));
}

// The paper's scale curve: 2 s^2 + 0.5 below 0.5, else 4 (s^2 - 0.25) + 1.
float PaperScaleCurve(float s)
{
    return s < 0.5f ? 2.0f * s * s + 0.5f : 4.0f * (s * s - 0.25f) + 1.0f;
}

int32_t PositiveModulo(int64_t v, int64_t m)
{
    int64_t r = v % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

int32_t* HeightRow(CImNav& nav, int32_t ringRow)
{
    return reinterpret_cast<int32_t*>(nav.PixelRow(ringRow));
}

// The ring row that holds canvas row r (rows are gathered in order, three kept).
int32_t RingIndex(int32_t r)
{
    return PositiveModulo(r, 3);
}

// The rows of one band not composited yet, [front, back) in one word: the band's own job takes them
// from the front, in order, so that its rows run on without a break; a job whose band is done takes
// them from the back. Each row is taken once.
class BandRows {
public:
    void Reset(int32_t first, int32_t last) { m_rows.store(Pack(first, last + 1), std::memory_order_relaxed); }
    // Rows from .. last (at most count of them) when from is the front and rows are left.
    bool TakeFront(int32_t from, int32_t count, int32_t* last)
    {
        uint64_t rows = m_rows.load(std::memory_order_relaxed);
        for (;;) {
            const int32_t front = Front(rows), back = Back(rows);
            if (front != from || front >= back)
                return false;
            const int32_t end = std::min(front + count, back);
            if (m_rows.compare_exchange_weak(rows, Pack(end, back), std::memory_order_relaxed)) {
                *last = end - 1;
                return true;
            }
        }
    }
    // The last rows left, first .. last (at most count of them); false when none is left.
    bool TakeBack(int32_t count, int32_t* first, int32_t* last)
    {
        uint64_t rows = m_rows.load(std::memory_order_relaxed);
        for (;;) {
            const int32_t front = Front(rows), back = Back(rows);
            if (front >= back)
                return false;
            const int32_t start = std::max(back - count, front);
            if (m_rows.compare_exchange_weak(rows, Pack(front, start), std::memory_order_relaxed)) {
                *first = start;
                *last = back - 1;
                return true;
            }
        }
    }
    int32_t Left() const
    {
        const uint64_t rows = m_rows.load(std::memory_order_relaxed);
        return std::max(Back(rows) - Front(rows), 0);
    }

private:
    static uint64_t Pack(int32_t front, int32_t back)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(front))
            | (static_cast<uint64_t>(static_cast<uint32_t>(back)) << 32);
    }
    static int32_t Front(uint64_t rows) { return static_cast<int32_t>(static_cast<uint32_t>(rows)); }
    static int32_t Back(uint64_t rows) { return static_cast<int32_t>(static_cast<uint32_t>(rows >> 32)); }

    std::atomic<uint64_t> m_rows { 0 };
};

} // namespace

// What one composite reads of the canvas and its layer stack, taken on the calling thread before any
// band starts so that band jobs read no manager state of their own.
struct CPX3Renderer::SFrame {
    std::vector<CLayerBase*> layers;
    uint32_t paperColour { 0 };
    float paperShine { 0 }, paperDepth { 0 }, paperReflect { 0 }, paperScale { 0 }, paperOpacity { 0 };
    CImage8* relief { nullptr };
    vCRPoint reliefOffset { 0, 0 };
    CImage* grain { nullptr };
    float grainScale { 0.5f };
    vCRPoint grainOffset { 0, 0 };
    float grainStrength { 1.0f };
    CImage* scaledGrain { nullptr };
    uint32_t brushColour { 0 };
    uint32_t brushAlpha { 0 };
    uint32_t metal { 0 };
    uint32_t metalShine { 0 };
    // A threaded composite's bands (count 0 on one thread): each band's rows and those not taken yet.
    // A job lays its own band's rows, then rows of the bands with the most left, so that the jobs end
    // together however the workers were shared out (a band waiting for a worker no longer holds up
    // the composite by a whole band's time).
    int32_t bandCount { 0 };
    int32_t bandFirst[kMaxBands] {}, bandLast[kMaxBands] {};
    BandRows bandRows[kMaxBands];
};

CPX3Renderer::CPX3Renderer()
    : m_pFrame(new SFrame)
{
    ResetTransform();
}

CPX3Renderer::~CPX3Renderer()
{
    DropLightMap();
    for (SBandData* band : m_aBands)
        delete band;
    m_aBands.Truncate(0);
    delete m_pDistortion;
    delete m_pFrame;
}

void CPX3Renderer::DropLightMap()
{
    if (m_bOwnsLightMap)
        PXDelete(m_pLightMap);
    m_pLightMap = nullptr;
}

void CPX3Renderer::SetLightMap(CImage8* map)
{
    DropLightMap();
    m_pLightMap = map;
    m_bOwnsLightMap = 0;
}

int32_t CPX3Renderer::Init()
{
    static constexpr SLight kLights[2] = {
        { 0xFFFFFFFFu, { -0.2842741f, 0.2842741f, 0.9156290f }, { -0.5205792f, 0.5205792f, 0.6767529f }, 208, 144,
            208.0f, 36.0f },
        { 0xB0FFFFFFu, { 0.5257311f, 0.0f, 0.8506508f }, { 0.8944272f, 0.0f, 0.4472136f }, 255, 88, 255.0f, 22.0f },
    };
    m_aLights.Truncate(0);
    for (const SLight& light : kLights) {
        if (m_aLights.Add(light))
            return kResultOutOfMemory;
    }
    m_nLightMapWord = 0x00FFFFFFu;
    DropLightMap();
    // The light map belongs to the resource pool; without it the lighting runs without reflection.
    m_pLightMap = CImage8::FindOrLoadFromRes(kLightMapResource);
    m_bOwnsLightMap = 0;
    return kResultOK;
}

void CPX3Renderer::ResetTransform()
{
    m_Transform = STransformState {};
}

int32_t CPX3Renderer::EnsureBands(int32_t count)
{
    VERIFY(count >= 0 && count <= kMaxBands && "the compositor splits rows into at most kMaxBands bands");
    int32_t present = m_aBands.GetCount();
    if (count > present) {
        if (m_aBands.SetSize(count))
            return kResultOutOfMemory;
        for (int32_t i = present; i < count; ++i) {
            m_aBands[i] = new (std::nothrow) SBandData;
            if (!m_aBands[i]) {
                for (int32_t j = present; j < i; ++j)
                    delete m_aBands[j];
                m_aBands.Truncate(present);
                return kResultOutOfMemory;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i)
        m_aBands[i]->nBand = i;
    return kResultOK;
}

void CPX3Renderer::TrimBands(int32_t count)
{
    for (int32_t i = count; i < m_aBands.GetCount(); ++i)
        delete m_aBands[i];
    if (m_aBands.GetCount() > count)
        m_aBands.Truncate(count);
}

int32_t CPX3Renderer::ReadFrame(CCanvas* canvas)
{
    SFrame& frame = *m_pFrame;
    CLayerManager* manager = canvas->GetLayerManager();
    const LayerArray& layers = manager->GetLayers();
    frame.layers.assign(layers.begin(), layers.end());
    SPaper paper;
    ReadPaper(canvas, &paper);
    frame.paperColour = paper.nColour;
    frame.paperShine = paper.fShine;
    frame.paperDepth = paper.fDepth;
    frame.paperReflect = paper.fReflect;
    frame.paperScale = paper.fScale;
    frame.paperOpacity = paper.fOpacity;
    frame.relief = paper.pRelief;
    frame.reliefOffset = paper.ptReliefOffset;
    frame.grain = paper.pGrain;
    frame.grainScale = paper.fGrainScale;
    frame.grainOffset = paper.ptGrainOffset;
    frame.grainStrength = paper.fGrainStrength;
    frame.scaledGrain = paper.pScaledGrain;

    // The brush of a stroke in progress: colour bytes round(channel x 255), metal round(value x 254),
    // metal shine (150 + (metal x 105 >> 8)) & 0xFE. Asked here, on the calling thread.
    float colour[7] = { 0, 0, 0, 0, 0, 0, 0 };
    float metallic = 0.0f;
    QueryBackbone(
        ResourceIds::kMsgForegroundColour, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(colour), 0);
    QueryBackbone(
        ResourceIds::kMsgMetallicValue, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&metallic), 0);
    frame.brushColour
        = (UnitToByte(colour[0], 255.0f) << 16) | (UnitToByte(colour[1], 255.0f) << 8) | UnitToByte(colour[2], 255.0f);
    frame.brushAlpha = UnitToByte(colour[6], 255.0f);
    frame.metal = UnitToByte(metallic, 254.0f);
    frame.metalShine = (150 + ((frame.metal * 105) >> 8)) & 0xFEu;
    return kResultOK;
}

void CPX3Renderer::ReadPaper(CCanvas* canvas, SPaper* paper)
{
    CLayerManager* manager = canvas->GetLayerManager();
    paper->nColour = manager->GetPaperColour();
    paper->fShine = manager->GetPaperShine();
    paper->fDepth = manager->GetPaperDepth();
    paper->fReflect = manager->GetPaperReflect();
    paper->fScale = manager->GetPaperScale();
    paper->fOpacity = manager->GetPaperOpacity();
    paper->pRelief = manager->GetPaperGrain();
    paper->ptReliefOffset = manager->GetGrainOffset();
    CColouredPaperInfo info {};
    manager->AccessPaperSettings(&info, false, false);
    paper->pGrain = info.pGrain;
    paper->fGrainScale = info.fScale;
    paper->ptGrainOffset = info.ptOffset;
    paper->fGrainStrength = info.fStrength;
    paper->pScaledGrain = manager->GetScaledGrain();
}

int32_t CPX3Renderer::PrepareLayers(int32_t bands, int32_t layerSelect, int32_t includeBelow)
{
    const std::vector<CLayerBase*>& layers = m_pFrame->layers;
    const int32_t n = static_cast<int32_t>(layers.size());
    const bool isolate = layerSelect > 0 && layerSelect < n;
    int32_t first = 0;
    int32_t top = n - 1;
    if (isolate) {
        top = layerSelect;
        first = includeBelow ? 0 : top;
    } else if (layerSelect == 0) {
        top = 0;
    }
    int32_t result = kResultOK;
    for (int32_t i = std::max(first, 0); i <= top; ++i) {
        CLayerBase* layer = layers[static_cast<size_t>(i)];
        if (!layer)
            continue;
        // Paged-out cells (hidden layers are paged out) come in here, before any band reads them.
        if (!layer->IsPagedIn()) {
            int32_t paged = layer->PageInCells();
            if (paged && !result)
                result = paged;
        }
        int32_t type = layer->GetType();
        if ((type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed)
            && layer->GetBlendMode() != kBlendPassThrough) {
            if (layer->EnsureBandRecords(bands))
                return kResultOutOfMemory;
        }
    }
    // A failed page-in ends the bands that reach that layer; the composite goes on.
    (void)result;
    return kResultOK;
}

int32_t CPX3Renderer::Composite(CImage* image, CCanvas* canvas, int32_t whole, int32_t opaquePaper, int32_t layerSelect,
    PaintCell* sampleOut, int32_t includeBelow)
{
    if (m_bSuspended)
        return kResultOK;
    if (!image || !canvas)
        return kResultBadArgument;
    CImNav nav(image);
    if (!nav.IsLocked() || nav.BytesPerPixel() != 4)
        return kResultOutOfMemory;
    int32_t y0 = 0;
    int32_t y1 = image->Height() - 1;
    if (!whole) {
        y0 = std::max(canvas->GetDirtyFirstRow(), 0);
        y1 = canvas->GetDirtyLastRow();
    }
    // Rows exist in both the image and the canvas (whose spans describe them).
    y1 = std::min({ y1, image->Height() - 1, canvas->GetHeight() - 1 });
    if (y1 < y0)
        return kResultOK;
    // Reading the frame cannot fail.
    (void)ReadFrame(canvas);

    const int32_t workers = BandWorkers(canvas, whole, y0, y1, image->Width());
    if (g_fThreading.load(std::memory_order_relaxed) && workers >= 2 && y1 - y0 > 7) {
        // J bands of R = max(8, rows / (J - 1) + 1) whole rows; normally J - 1 of them cover the rows.
        const int32_t bandCount = std::min(2 * workers + 1, kMaxBands);
        if (EnsureBands(std::max(bandCount, m_aBands.GetCount())) || m_aJobs.SetSize(bandCount))
            return kResultOutOfMemory;
        if (PrepareLayers(bandCount, layerSelect, includeBelow))
            return kResultOutOfMemory;
        int32_t firstRows[kMaxBands];
        int32_t rowCounts[kMaxBands];
        const int32_t bands = SplitRows(y0, y1, workers, firstRows, rowCounts);
        // Every band's rows are set out before the first job can look for rows to take.
        SFrame& frame = *m_pFrame;
        for (int32_t i = 0; i < bands; ++i) {
            frame.bandFirst[i] = firstRows[i];
            frame.bandLast[i] = firstRows[i] + rowCounts[i] - 1;
            frame.bandRows[i].Reset(frame.bandFirst[i], frame.bandLast[i]);
        }
        frame.bandCount = bands;
        CJobCounter counter;
        for (int32_t i = 0; i < bands; ++i) {
            SBandJob& job = m_aJobs[i];
            job = SBandJob { m_aBands[i], canvas, &nav, whole, firstRows[i], firstRows[i] + rowCounts[i] - 1,
                opaquePaper, layerSelect, sampleOut, includeBelow, 0 };
            // A job that cannot be posted runs here, taking rows as the posted ones do.
            if (counter.RunHandler(&CPX3Renderer::CompositeBandJob, this, reinterpret_cast<uintptr_t>(&job)))
                CompositeBandJob(this, reinterpret_cast<uintptr_t>(&job));
        }
        counter.WaitAll();
        frame.bandCount = 0;
        return kResultOK;
    }
    if (EnsureBands(1))
        return kResultOutOfMemory;
    TrimBands(1);
    if (PrepareLayers(1, layerSelect, includeBelow))
        return kResultOutOfMemory;
    return CompositeBand(m_aBands[0], canvas, &nav, y0, y1, whole, opaquePaper, layerSelect, sampleOut, includeBelow);
}

int32_t CPX3Renderer::BandWorkers(CCanvas* canvas, int32_t whole, int32_t y0, int32_t y1, int32_t width)
{
    const int32_t workers = g_nWorkerCount.load(std::memory_order_relaxed);
    // The dirty area bounds the work: a stroke's small area is composited at once on this thread, as
    // a band handed to a worker costs more than its pixels; a large one takes a worker per
    // kPixelsPerWorker pixels at most.
    int64_t columns = width;
    if (!whole && canvas->GetDirtyLastColumn() >= canvas->GetDirtyFirstColumn())
        columns
            = std::min<int64_t>(columns, int64_t { canvas->GetDirtyLastColumn() } - canvas->GetDirtyFirstColumn() + 1);
    const int64_t pixels = columns * (int64_t { y1 } - y0 + 1);
    return static_cast<int32_t>(std::min<int64_t>(workers, pixels / kPixelsPerWorker));
}

int32_t CPX3Renderer::SplitRows(int32_t y0, int32_t y1, int32_t workers, int32_t* firstRows, int32_t* rowCounts)
{
    const int32_t bandCount = std::clamp(2 * workers + 1, 2, kMaxBands);
    const int32_t rowsPerBand = std::max(8, (y1 - y0 + 1) / (bandCount - 1) + 1);
    int32_t bands = 0;
    for (int32_t y = y0; bands < bandCount; ++bands) {
        const int32_t rows = std::min(rowsPerBand, y1 + 1 - y);
        if (rows < 1)
            break;
        firstRows[bands] = y;
        rowCounts[bands] = rows;
        y += rows;
    }
    return bands;
}

namespace {

// One layer's state for the rows of a band: its blend pair and combine, its cell cursor, and the cells
// of its tiles across the row of tiles last read (CellRunAt's answer at each tile's first cell).
struct BandLayer {
    CLayer* paint { nullptr };
    LayerBlendPair pair {};
    std::unique_ptr<CPaintCellNav> cells;
    bool ready { false };
    int32_t tileRow { -1 };
    std::vector<const PaintCell*> tiles;
};

// The cells of map row y from column x to the end of x's tile, as a navigator reads them: null where
// the tile is missing or has no pixels. x and y must lie on the map.
const PaintCell* CellRunAt(const CPaintCellMap& map, int32_t x, int32_t y)
{
    // What the tile's LockPixels answers, without the call.
    const CPaintCellMap::CPaintCellTile* tile = map.LoadTile(celltilerows::TileIndex(&map, x, y));
    if (!tile || !tile->IsValid() || !tile->HasBuffer())
        return nullptr;
    return tile->Cells() + celltilerows::CellOffset(x, y);
}

// CellRunAt for the layer's map, its tiles looked up once per row of tiles: a row's colour pass reads
// every tile of the row for each layer, and the cells ahead of it once more. (A tile another thread
// makes meanwhile joins from the band's next row of tiles; whoever makes it marks its rows dirty.)
void LoadTileRow(BandLayer& entry, int32_t tileRow)
{
    const CPaintCellMap& map = *entry.paint->GetCellMap();
    const int32_t across = map.TilesAcross();
    entry.tiles.resize(static_cast<size_t>(across));
    for (int32_t t = 0; t < across; ++t)
        entry.tiles[static_cast<size_t>(t)]
            = CellRunAt(map, t << CPaintCellMap::kTileShift, tileRow << CPaintCellMap::kTileShift);
    entry.tileRow = tileRow;
}

inline const PaintCell* LayerCellRunAt(BandLayer& entry, int32_t x, int32_t y)
{
    const int32_t tileRow = y >> CPaintCellMap::kTileShift;
    if (entry.tileRow != tileRow) [[unlikely]]
        LoadTileRow(entry, tileRow);
    const PaintCell* cells = entry.tiles[static_cast<size_t>(x >> CPaintCellMap::kTileShift)];
    return cells ? cells + celltilerows::CellOffset(x, y) : nullptr;
}

// Walks cells x0..x1 of row y of a map tile by tile: visit(cells, from, to) for each run of columns
// from..to inside one tile, with cells pointing at column from's cell, or null where the tile is
// missing (cellsAt(from, y), CellRunAt or LayerCellRunAt). Rows and columns outside the map are not
// visited.
template<typename CellsAt, typename Visit>
void ForEachRunOf(const CPaintCellMap& map, int32_t y, int32_t x0, int32_t x1, CellsAt&& cellsAt, Visit&& visit)
{
    if (y < 0 || y >= map.Height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, map.Width() - 1);
    for (int32_t from = x0; from <= x1;) {
        const int32_t to = from + celltilerows::StretchLength(from, x1 + 1) - 1;
        visit(cellsAt(from, y), from, to);
        from = to + 1;
    }
}

template<typename Visit> void ForEachCellRun(const CPaintCellMap& map, int32_t y, int32_t x0, int32_t x1, Visit&& visit)
{
    ForEachRunOf(
        map, y, x0, x1, [&](int32_t x, int32_t row) { return CellRunAt(map, x, row); }, visit);
}

// Asks for the lines of count cells (a hint only: nothing is read).
void PrefetchCells(const PaintCell* cells, int32_t count)
{
    const char* bytes = reinterpret_cast<const char*>(cells);
    const int32_t length = count * static_cast<int32_t>(sizeof(PaintCell));
    for (int32_t offset = 0; offset < length; offset += 64)
        __builtin_prefetch(bytes + offset);
}

} // namespace

// The work of one band, set up once and run row by row. Kept apart from the compositor so that a band
// holds all its state in locals and its own SBandData.
class CPX3Renderer::CBandPass {
public:
    CBandPass(CPX3Renderer& renderer, SBandData& band, CCanvas& canvas, CImNav& nav, int32_t y0, int32_t y1,
        int32_t whole, int32_t opaquePaper, int32_t layerSelect, PaintCell* sampleOut, int32_t includeBelow)
        : m_renderer(renderer)
        , m_frame(*renderer.m_pFrame)
        , m_band(band)
        , m_canvas(canvas)
        , m_nav(nav)
        , m_y0(y0)
        , m_y1(y1)
        , m_whole(whole)
        , m_opaquePaper(opaquePaper)
        , m_layerSelect(layerSelect)
        , m_sampleOut(sampleOut)
        , m_includeBelow(includeBelow)
    {
    }

    int32_t Run();
    // Run a step at a time: the set-up, then rows r0..r1 of the band, and while more gives the band's rows
    // right after them (up to count at a time), those too.
    int32_t Start() { return SetUp(); }
    int32_t RunRows(int32_t r0, int32_t r1, BandRows* more, int32_t count);

private:
    // A row's coloured columns sx..ex (empty when sx > ex).
    struct RowSpan {
        int32_t sx, ex;
    };
    int32_t SetUp();
    // The steps of SetUp: the height rings, light row and light map; the columns heights are gathered
    // over; the paper's colour, light and grain; the paper relief; the layers' records of this band.
    int32_t SetUpScratch();
    void SetUpHeightColumns();
    void SetUpPaper();
    int32_t SetUpRelief();
    void SetUpLayers();
    // The columns row y gets colour in (empty outside the band's rows or where its span is empty).
    RowSpan ColourSpan(int32_t y) const;
    // Row y's light words (two rows kept: lit, a row is shaded after the next has passed).
    uint32_t* LightRow(int32_t y) const { return m_lightRow->PixelRow(y & 1); }
    // One row's pass: the colour of span (none when empty) with its light words, and with heights the
    // row's paint and paper heights into their ring rows; unlit, the row is finished at once.
    int32_t RowPass(int32_t y, RowSpan span, bool heights);
    void PaperColourRow(int32_t y, uint32_t* dest, uint32_t* light);
    int32_t PaperReliefRow(int32_t y, int32_t* paper);
    int32_t LayersRow(int32_t y, uint32_t* dest, uint32_t* light, int32_t* paint);
    // A group's end marker (the first of its layers met from the bottom): a pass-through group scales
    // the multiplier m; any other group's content goes into its band buffer, which dest becomes.
    void EnterGroup(CLayerBase* end, float& m, uint32_t*& dest);
    // A group's header: m comes back, or the band buffer folds into the row it replaced, dest again.
    void LeaveGroup(CLayerBase* header, int32_t index, int32_t y, float& m, uint32_t*& dest);
    // What a paint layer's row writes: the colour and light words (null dest: none) and the row's
    // heights (null: none).
    struct LayerRowTargets {
        uint32_t* dest;
        uint32_t* light;
        int32_t* paint;
    };
    int32_t PaintLayerRow(
        BandLayer& entry, CLayerBase* layer, int32_t index, int32_t y, const LayerRowTargets& targets, float m);
    void FoldIsolatedGroups(int32_t y, float m, uint32_t* dest);
    // The layer's heights of row y over columns x0..x1 (none when x0 > x1).
    void LayerHeights(BandLayer& entry, int32_t y, int32_t op256, int32_t* paint, int32_t x0, int32_t x1);
    // Whether the layer's maximum heights can come from its colour pass's loads of the cells.
    bool HeightsFromColourPass(const BandLayer& entry, int32_t op256) const;
    // One layer's colour row: the layer, its index, the row, its weight and the rows it writes (heights:
    // the maximum heights of the coloured columns taken in the same pass, null: none).
    struct LayerColourRow {
        BandLayer& entry;
        int32_t index, y, op256;
        uint32_t* dest;
        uint32_t* light;
        int32_t* heights;
    };
    void LayerColour(const LayerColourRow& row);
    // The layer's cells as they are, or with the stroke in progress shown as paint.
    void LayerColourOfCells(const LayerColourRow& row);
    // The plain over laid straight from the cells of columns from .. from + count - 1 waiting in
    // m_runCells (a tile's run each, asking the cache for those in m_runAhead meanwhile), with the side
    // rows it can take from the same loads; returns how many leading columns it laid.
    int32_t StraightOver(const LayerColourRow& row, int32_t from, int32_t count);
    // Where the colour pass reads next once the layer at position `laid` of row y's colour pass has laid
    // a tile's columns: the same columns of the next layer in the last row's order, or after the last
    // layer the first layer's of the next row. A layer's work ahead of their use, so the memory answers
    // in time without the lines leaving the cache again before they are read. Where the next row's
    // cover is read first (SetUpCover), the same columns of the layer's own next row. Found once per
    // layer row: that layer and row (no layer when no row has been laid yet or the row is past its map).
    struct AheadRow {
        BandLayer* layer;
        int32_t y;
    };
    AheadRow RowAhead(size_t laid, int32_t y) const;
    // The cells ahead of column from (a tile's run's first; the layers laid span the image's columns).
    static const PaintCell* CellsAhead(const AheadRow& ahead, int32_t from)
    {
        return ahead.layer ? LayerCellRunAt(*ahead.layer, from, ahead.y) : nullptr;
    }
    // The same columns of the row below in the map at position `laid`; null past the map or where missing.
    const PaintCell* OwnCellsBelow(size_t laid, int32_t y, int32_t from, int32_t to) const;
    // Whether the cover hides the layer's run of columns from..to (a hidden run is skipped whatever the
    // variant: the cover replaces its pixels). On the row before a resting cover is read again, the
    // cover's reads (the run's cells of the next row) are asked for too.
    bool CoverSkipsRun(size_t laid, const LayerColourRow& row, const PaintCell* cells, int32_t from, int32_t to) const;
    // The light words and heights of cells at column from that the straight over left (past its first
    // `taken`; 0 where it did not run).
    void SideRowsOfCells(const LayerColourRow& row, int32_t from, const PaintCell* cells, int32_t count, int32_t taken);
    void LayerColourInTransit(const LayerColourRow& row);
    // Outside groups, where every layer shown is a plain paint layer in the normal mode at a weight up to
    // 256, not in a stroke, with every tile of the span present and the span beginning at a tile's first
    // column: row y's layers laid over dest by one call for the whole stack (the row read once, each pixel
    // mixing only the layers that show above its topmost opaque cell), the columns past its last whole
    // sixteen by each layer in turn. Where light words are needed the stack moves them (light) toward
    // every layer's cells from the same loads, and with paint (lit rows) it takes the span's heights
    // too, which needs every layer's combine to be the maximum; the columns beside the span get their
    // heights layer by layer. False, with nothing laid, for any other row: its layers are then laid one
    // by one.
    bool StackRow(int32_t y, uint32_t* dest, uint32_t* light, int32_t* paint);
    // Which layers StackRow lays, decided once for the pass: the stack's layers, their blend modes,
    // weights and strokes do not change while the bands run (the document changes only on the calling
    // thread, which waits for the bands, and the bands only read), and a layer with a live navigator
    // stays paged in. Undecided while a layer shown has not been met by the layer-by-layer pass yet.
    enum class StackPlan : uint8_t { undecided, none, ready };
    StackPlan PlanStack();
    // Whether every layer of the plan combines heights by the maximum (the stack's heights are that).
    bool m_stackMaxHeights { false };
    // Unlit, outside groups: the layers whose opaque cells hide every layer below them (the plain over at
    // the full weight gives an opaque cell's colour whatever lies under it), top first; per column of the
    // row the rank (index + 1) of the highest of them with an opaque cell there, 0 where none has; and per
    // tile's run of the row the least of those ranks. A layer below that least rank is hidden over the
    // whole run and skips it: a cover's colour replaces whatever it would have laid.
    void SetUpCover();
    // Whether a layer's cells reach the picture's last column and last row: a layer that does not is
    // left out of every band alike (a band's own last row would lay it in the upper bands only, so the
    // pool's pixels would differ from one band's).
    bool CoversPicture(const CPaintCellMap& map) const
    {
        return map.Width() >= m_W && map.Height() >= std::min(m_nav.Height(), m_H);
    }
    // The row's cover over its span; false when no run hides a layer laid. A row whose cover hides no
    // run rests the cover for the next rows (cells covered only here and there save nothing: the over
    // lays sixteen pixels at once whatever their cover), kCoverRest at first, twice as many after each
    // such row up to kCoverRestMost, kCoverRest again once a run is hidden.
    bool CoverRow(int32_t y);
    static constexpr int32_t kCoverRest = 64, kCoverRestMost = 1024;
    // Whether the tile's run at column from is hidden under layer index's cover.
    bool RunHidden(int32_t index, int32_t from) const
    {
        return m_coverRow
            && m_runCover[static_cast<size_t>(
                   (from >> CPaintCellMap::kTileShift) - (m_sx >> CPaintCellMap::kTileShift))]
            > index + 1;
    }
    // The gathered words of columns from..to blended over the row (or copied, for the isolated layer).
    void FinishLayerWords(const LayerColourRow& row, int32_t from, int32_t to);
    // Columns from..to join the run of gathered words [run.first, run.second]; a run they do not touch
    // is finished first.
    void ExtendWordRun(const LayerColourRow& row, std::pair<int32_t, int32_t>& run, int32_t from, int32_t to);
    static void GatherLayerWords(uint32_t* words, const PaintCell* cells, int32_t count, uint32_t uop);
    enum class FoldMode { None, Blend, Copy };
    void FoldGroup(
        CLayerBase* header, int32_t index, int32_t y, uint32_t* outer, const uint32_t* buffer, float m, FoldMode mode);
    // The checkerboard under a transparent composite (layer select -1), then the lighting or the sample.
    void FinishRow(int32_t y, uint32_t* dest, const uint32_t* light, RowSpan span);
    void CheckerRow(int32_t y, uint32_t* dest, RowSpan span) const;
    void LightRowOf(int32_t y, uint32_t* dest, const uint32_t* light, RowSpan span);

    CPX3Renderer& m_renderer;
    const SFrame& m_frame;
    SBandData& m_band;
    CCanvas& m_canvas;
    CImNav& m_nav;
    const int32_t m_y0, m_y1, m_whole, m_opaquePaper, m_layerSelect;
    PaintCell* m_sampleOut;
    const int32_t m_includeBelow;
    // The band's rows being laid (RunRows).
    int32_t m_r0 { 0 }, m_r1 { -1 };

    int32_t m_n { 0 }, m_W { 0 }, m_H { 0 }, m_cw { 0 }, m_ch { 0 };
    bool m_isolate { false };
    int32_t m_top { 0 }, m_first { 0 };
    bool m_lighting { false };
    double m_kx { 0 }, m_ky { 0 };
    int32_t m_hx0 { 0 }, m_hx1 { -1 };
    int32_t m_sx { 0 }, m_ex { -1 };
    bool m_colourWork { false };
    // Paper.
    int32_t m_k { 0 }, m_kPrime { 0 };
    uint32_t m_flatPaper { 0 };
    uint32_t m_paperLight { 0 };
    bool m_noPaper { false }, m_paperRelief { false }, m_blend { false };
    std::unique_ptr<CImNav> m_grainNav;
    bool m_grainScaled { false };
    int32_t m_gx0 { 0 }, m_gy0 { 0 }, m_s256 { 0 };
    float m_grainStep { 1.0f };
    uint32_t m_paperAlphaScale { 0 };
    std::unique_ptr<CImNav8> m_reliefNav;
    int32_t m_reliefStep { 0 }, m_reliefDepth { 0 }, m_reliefXo { 0 }, m_reliefYo { 0 };
    // Rings and light.
    std::unique_ptr<CImNav> m_paintRing, m_paperRing, m_lightRow;
    std::unique_ptr<CImNav8> m_lightMap;
    ReliefMapPairs m_lightMapPairs;
    // Layers, and each group header's saved multiplier of this band (pass-through groups).
    std::vector<BandLayer> m_layers;
    std::vector<float> m_saved;
    const GammaTables* m_tables { nullptr };
    // A layer's source words of the row, and whether light parameters are needed (lighting or a sample).
    std::vector<uint32_t> m_topRow;
    bool m_needLight { false };
    // The layers the colour pass has laid in this row, in order, and those of the last row laid.
    std::vector<BandLayer*> m_rowLayers, m_lastRowLayers;
    // The tiles' runs of cells a layer's row lays in one call of the straight over, and the cells asked
    // for beside each.
    std::vector<const PaintCell*> m_runCells, m_runAhead;
    // StackRow's layers (bottom first): their rows, their tiles' runs of cells and those of the row below
    // (null past the map); and the pass's plan with each layer's record, index, weight and map height.
    struct StackLayer {
        BandLayer* entry;
        int32_t index;
        uint32_t op256;
        int32_t height;
    };
    std::vector<LayerStackRow> m_stackRows;
    std::vector<const PaintCell*> m_stackCells, m_stackAhead;
    std::vector<StackLayer> m_stackLayers;
    StackPlan m_stackPlan { StackPlan::undecided };
    // The cover (see SetUpCover): its layers, the row's ranks and each tile run's least, whether the
    // row has a cover, how many rows it rests and how many after the next row that hides nothing.
    std::vector<int32_t> m_coverLayers;
    std::vector<uint8_t> m_cover, m_runCover;
    bool m_coverRow { false };
    int32_t m_coverRest { 0 }, m_coverRestNext { kCoverRest };
};

int32_t CPX3Renderer::CompositeBand(SBandData* band, CCanvas* canvas, CImNav* nav, int32_t y0, int32_t y1,
    int32_t whole, int32_t opaquePaper, int32_t layerSelect, PaintCell* sampleOut, int32_t includeBelow)
{
    if (!band || !canvas || !nav)
        return kResultBadArgument;
    CBandPass pass(*this, *band, *canvas, *nav, y0, y1, whole, opaquePaper, layerSelect, sampleOut, includeBelow);
    return pass.Run();
}

void CPX3Renderer::CompositeBandJob(void* context, uintptr_t arg)
{
    auto* renderer = static_cast<CPX3Renderer*>(context);
    auto* job = reinterpret_cast<SBandJob*>(arg);
    SFrame& frame = *renderer->m_pFrame;
    const int32_t own = job->pBand->nBand;
    if (own < 0 || own >= frame.bandCount) {
        job->nResult = renderer->CompositeBand(job->pBand, job->pCanvas, job->pNav, job->nFirstRow, job->nLastRow,
            job->bWhole, job->bOpaquePaper, job->nLayerSelect, job->pSampleOut, job->bIncludeBelow);
        return;
    }
    // The rows of a band are laid as that band's rows whichever job lays them (the band's own rows
    // decide what it draws: its pass is set up over them), with this job's scratch and group rows.
    auto bandPass = [&](int32_t band) {
        return std::make_unique<CBandPass>(*renderer, *job->pBand, *job->pCanvas, *job->pNav, frame.bandFirst[band],
            frame.bandLast[band], job->bWhole, job->bOpaquePaper, job->nLayerSelect, job->pSampleOut,
            job->bIncludeBelow);
    };
    // Lit, a run of rows also gathers the heights of the rows beside it: rows taken from another band
    // come more at a time.
    const int32_t taken = renderer->m_bLighting ? 2 * kShareRows : kShareRows;
    int32_t result = kResultOK;
    {
        const int32_t first = frame.bandFirst[own];
        int32_t last = 0;
        if (frame.bandRows[own].TakeFront(first, kShareRows, &last)) {
            std::unique_ptr<CBandPass> pass = bandPass(own);
            result = pass->Start();
            if (!result)
                result = pass->RunRows(first, last, &frame.bandRows[own], kShareRows);
        }
    }
    while (!result) {
        int32_t band = -1, most = 0;
        for (int32_t i = 0; i < frame.bandCount; ++i) {
            const int32_t left = frame.bandRows[i].Left();
            if (left > most) {
                most = left;
                band = i;
            }
        }
        if (band < 0)
            break;
        std::unique_ptr<CBandPass> pass = bandPass(band);
        result = pass->Start();
        int32_t first = 0, last = 0;
        while (!result && frame.bandRows[band].TakeBack(taken, &first, &last))
            result = pass->RunRows(first, last, nullptr, 0);
    }
    job->nResult = result;
}

int32_t CPX3Renderer::CBandPass::SetUp()
{
    m_n = static_cast<int32_t>(m_frame.layers.size());
    m_W = m_nav.Width();
    m_H = m_canvas.GetHeight();
    m_cw = m_canvas.GetWidth();
    m_ch = m_canvas.GetHeight();
    m_tables = &GetGammaTables();
    m_isolate = m_layerSelect > 0 && m_layerSelect < m_n;
    m_top = m_isolate ? m_layerSelect : (m_layerSelect == 0 ? 0 : m_n - 1);
    m_first = (m_isolate && !m_includeBelow) ? m_top : 0;
    m_lighting = m_renderer.m_bLighting != 0;
    if (int32_t result = SetUpScratch())
        return result;
    SetUpHeightColumns();
    SetUpPaper();
    if (int32_t result = SetUpRelief())
        return result;
    SetUpLayers();
    return kResultOK;
}

int32_t CPX3Renderer::CBandPass::SetUpScratch()
{
    // Scratch: canvas width x 3, x 3 and x 2, grown together when a ring is too narrow.
    if (m_band.PaintHeight.Width() < m_W || m_band.PaintHeight.Height() < 3 || m_band.LightParams.Height() < 2) {
        if (m_band.PaintHeight.SetSize(m_W, 3) || m_band.PaperHeight.SetSize(m_W, 3)
            || m_band.LightParams.SetSize(m_W, 2))
            return kResultOutOfMemory;
    }
    m_paintRing = std::make_unique<CImNav>(&m_band.PaintHeight);
    m_paperRing = std::make_unique<CImNav>(&m_band.PaperHeight);
    m_lightRow = std::make_unique<CImNav>(&m_band.LightParams);
    if (!m_paintRing->IsLocked() || !m_paperRing->IsLocked() || !m_lightRow->IsLocked())
        return kResultOutOfMemory;

    if (m_lighting && m_renderer.m_pLightMap && m_renderer.m_pLightMap->HasBuffer()) {
        m_lightMap = std::make_unique<CImNav8>(m_renderer.m_pLightMap);
        if (!m_lightMap->IsLocked())
            return kResultOutOfMemory;
        m_kx = CurvatureConstant(m_cw);
        m_ky = CurvatureConstant(m_ch);
        // The lit rows' lookups read the map's texels paired, for all the band's rows at once.
        if (int32_t result = m_lightMapPairs.Build(m_lightMap.get(), static_cast<int64_t>(m_W) * (m_y1 - m_y0 + 1)))
            return result;
    }
    return kResultOK;
}

void CPX3Renderer::CBandPass::SetUpHeightColumns()
{
    if (m_whole) {
        m_hx0 = 0;
        m_hx1 = m_W - 1;
    } else {
        // The dirty columns widened by one; should a row's span reach past them, the heights still cover
        // every pixel lit and its neighbours.
        int32_t lo = m_canvas.GetDirtyFirstColumn();
        int32_t hi = m_canvas.GetDirtyLastColumn();
        const int32_t* starts = m_canvas.GetRowSpanStarts();
        const int32_t* ends = m_canvas.GetRowSpanEnds();
        for (int32_t y = std::max(m_y0, 0); starts && ends && y <= m_y1; ++y) {
            if (starts[y] <= ends[y]) {
                lo = std::min(lo, starts[y]);
                hi = std::max(hi, ends[y]);
            }
        }
        m_hx0 = std::max(lo - 1, 0);
        m_hx1 = std::min(hi + 1, m_W - 1);
    }
}

void CPX3Renderer::CBandPass::SetUpPaper()
{
    // Paper: k = 255 with opaque paper, else round(opacity x 255); the flat colour's alpha
    // ((colour >> 8)(k + 1)) >> 24; light word (round(shine k) << 16) | round(reflect k);
    // k' = (k x 0x40807F) >> 22 (0..256).
    m_k = m_opaquePaper ? 255 : std::clamp(RoundHalfAway(m_frame.paperOpacity * 255.0f), 0, 255);
    m_paperAlphaScale = static_cast<uint32_t>(std::clamp(RoundHalfAway(m_frame.paperOpacity * 255.0f), 0, 255) + 1);
    const uint32_t paper = m_frame.paperColour;
    m_flatPaper = ((((paper >> 8) * static_cast<uint32_t>(m_k + 1)) >> 24) << 24) | (paper & 0xFFFFFFu);
    m_paperLight
        = (static_cast<uint32_t>(std::clamp(RoundHalfAway(m_frame.paperShine * static_cast<float>(m_k)), 0, 255)) << 16)
        | static_cast<uint32_t>(std::clamp(RoundHalfAway(m_frame.paperReflect * static_cast<float>(m_k)), 0, 255));
    m_kPrime = static_cast<int32_t>(CPixel::AlphaToWeight(static_cast<uint32_t>(m_k)));

    // Colour grain: curve c of the grain scale; F = c != 1 and (c > 0.5 or no pre-scaled image).
    const float c = PaperScaleCurve(m_frame.grainScale);
    const bool scaled = c != 1.0f && (c > 0.5f || !m_frame.scaledGrain);
    CImage* grain = m_frame.grain;
    if (grain && m_frame.grainStrength > 0.0f && m_k != 0) {
        CImage* source = (c == 1.0f || scaled) ? grain : m_frame.scaledGrain;
        if (source && source->HasBuffer() && source->Width() > 0 && source->Height() > 0) {
            m_grainNav = std::make_unique<CImNav>(source);
            if (!m_grainNav->IsLocked() || m_grainNav->BytesPerPixel() != 4)
                m_grainNav.reset();
        }
    }
    m_grainScaled = scaled;
    const float e = scaled ? c : 1.0f;
    m_gx0 = RoundHalfAway(m_frame.grainOffset.x / e);
    m_gy0 = RoundHalfAway(m_frame.grainOffset.y / e);
    m_s256 = RoundHalfAway(m_frame.grainStrength * 256.0f);
    m_grainStep = 65536.0f / c;

    m_noPaper = !m_opaquePaper && m_layerSelect > -1;
    m_paperRelief = m_layerSelect < 1 || m_opaquePaper || m_isolate;
    m_blend = m_layerSelect < 1 || m_layerSelect >= m_n || m_opaquePaper;
}

int32_t CPX3Renderer::CBandPass::SetUpRelief()
{
    // Relief: rc = curve of the paper scale, rstep = round(65536 / rc), depth = round(depth x 512),
    // origin round((rw - cw) / 2 - offset).
    if (m_lighting && m_paperRelief && m_k != 0 && m_frame.relief && m_frame.relief->HasBuffer()) {
        m_reliefNav = std::make_unique<CImNav8>(m_frame.relief);
        if (!m_reliefNav->IsLocked() || m_reliefNav->Width() < 1 || m_reliefNav->Height() < 1)
            return kResultOutOfMemory;
        const float rc = PaperScaleCurve(m_frame.paperScale);
        m_reliefStep = std::max(RoundHalfAway(65536.0f / rc), 1);
        m_reliefDepth = RoundHalfAway(m_frame.paperDepth * 512.0f);
        m_reliefXo = RoundHalfAway(static_cast<float>(m_reliefNav->Width() - m_cw) * 0.5f - m_frame.reliefOffset.x);
        m_reliefYo = RoundHalfAway(static_cast<float>(m_reliefNav->Height() - m_ch) * 0.5f - m_frame.reliefOffset.y);
    }
    return kResultOK;
}

void CPX3Renderer::CBandPass::SetUpLayers()
{
    m_topRow.assign(static_cast<size_t>(std::max(m_W, 1)), 0u);
    m_needLight = m_lighting || m_sampleOut;
    m_rowLayers.reserve(static_cast<size_t>(m_n));
    m_lastRowLayers.reserve(static_cast<size_t>(m_n));
    // A row's columns meet at most one tile more than whole tiles cover them.
    const size_t tilesAcross = static_cast<size_t>(m_W / CPaintCellMap::kTileSize + 2);
    m_runCells.assign(tilesAcross, nullptr);
    m_runAhead.assign(tilesAcross, nullptr);
    m_layers.resize(static_cast<size_t>(m_n));
    m_saved.assign(static_cast<size_t>(m_n), 1.0f);
    SetUpCover();
    // No group link survives from an earlier composite: a header whose end marker this band does not
    // visit finds none.
    for (int32_t i = 0; i < m_n; ++i) {
        CLayerBase* layer = m_frame.layers[static_cast<size_t>(i)];
        if (!layer)
            continue;
        int32_t type = layer->GetType();
        if ((type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed) && layer->GetBlendMode() != kBlendPassThrough
            && m_band.nBand < layer->BandRecordCount())
            layer->SetBandLink(nullptr, m_band.nBand);
    }
}

void CPX3Renderer::CBandPass::SetUpCover()
{
    m_coverLayers.clear();
    // Only the colour reads the cover: light words and heights take every layer, as do group buffers and
    // their folds; the isolated or unblended composites copy rather than blend.
    if (!m_blend || m_isolate || m_needLight)
        return;
    const int32_t top = std::min(m_top, m_n - 1);
    for (int32_t i = m_first; i <= top; ++i) {
        const CLayerBase* layer = m_frame.layers[static_cast<size_t>(i)];
        const int32_t type = layer ? layer->GetType() : kLayerTypePaint;
        if (type == kLayerTypeGroupEnd || type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed)
            return;
    }
    // A cover at the first layer laid hides nothing; a rank must fit its byte.
    for (int32_t i = std::min(top, 254); i > m_first; --i) {
        CLayerBase* layer = m_frame.layers[static_cast<size_t>(i)];
        if (!layer || !layer->IsEffectivelyVisible() || layer->GetEffectiveOpacity() == 0.0f)
            continue;
        const int32_t type = layer->GetType();
        const int32_t mode = layer->GetBlendMode();
        if ((type != kLayerTypePaint && type != kLayerTypeText && type != kLayerTypeSticker)
            || (mode != kLayerBlendNormal && mode != layermodes::kNormalToo)
            || LayerWeight(layer->GetOpacity(), 1.0f) != 256)
            continue;
        auto* paint = dynamic_cast<CLayer*>(layer);
        const CPaintCellMap* map = paint ? paint->GetCellMap() : nullptr;
        if (map && CoversPicture(*map))
            m_coverLayers.push_back(i);
    }
    if (m_coverLayers.empty())
        return;
    const auto columns = static_cast<size_t>(std::max(m_W, 1));
    m_cover.assign(columns, 0);
    m_runCover.assign(static_cast<size_t>(m_W / CPaintCellMap::kTileSize + 2), 0);
}

bool CPX3Renderer::CBandPass::CoverRow(int32_t y)
{
    if (m_coverLayers.empty() || !m_colourWork)
        return false;
    if (m_coverRest > 0) {
        --m_coverRest;
        return false;
    }
    uint8_t* cover = m_cover.data();
    std::fill(cover + m_sx, cover + m_ex + 1, uint8_t { 0 });
    const SimdForms forms = ChosenSimdForms();
    int32_t covered = 0;
    for (const int32_t i : m_coverLayers) {
        auto* layer = static_cast<CLayer*>(m_frame.layers[static_cast<size_t>(i)]);
        const CPaintCellMap* map = layer->GetCellMap();
        // A stroke in progress changes the colours laid; a layer not yet paged in covers from a later row.
        if (!layer->IsPagedIn() || (map->HasTransit() && map->CommitOpacity() > 0.0f))
            continue;
        const auto rank = static_cast<uint8_t>(i + 1);
        ForEachCellRun(*map, y, m_sx, m_ex, [&](const PaintCell* cells, int32_t from, int32_t to) {
            if (cells)
                covered += compositerows::CoverOpaqueCells(forms, cover + from, cells, to - from + 1, rank);
        });
    }
    // A run hides a layer laid where its least rank lies above the first layer's.
    bool hides = false;
    for (int32_t from = m_sx, run = 0; covered > 0 && from <= m_ex; ++run) {
        const int32_t to = from + celltilerows::StretchLength(from, m_ex + 1) - 1;
        const uint8_t least = *std::min_element(cover + from, cover + to + 1);
        m_runCover[static_cast<size_t>(run)] = least;
        hides = hides || least > m_first + 1;
        from = to + 1;
    }
    if (hides) {
        m_coverRestNext = kCoverRest;
    } else {
        m_coverRest = m_coverRestNext;
        m_coverRestNext = std::min(2 * m_coverRestNext, kCoverRestMost);
    }
    return hides;
}

int32_t CPX3Renderer::CBandPass::Run()
{
    if (int32_t result = SetUp())
        return result;
    return RunRows(m_y0, m_y1, nullptr, 0);
}

int32_t CPX3Renderer::CBandPass::RunRows(int32_t r0, int32_t r1, BandRows* more, int32_t count)
{
    m_r0 = r0;
    m_r1 = r1;
    // Lit, row r's heights are taken in the pass that lays row r's colour, from the same cells, and row
    // r - 1 is shaded once row r has passed (lighting reads the heights of the rows above and below).
    // A row passes for heights when it or a row beside it gets colour; the rows just past the band's
    // ends pass for heights alone. The rows between those a level of rows (or spans far apart) colours
    // are skipped, heights and all.
    // The rows that follow on are taken before the last row's heights are settled, as those look at the
    // row below.
    const int32_t first = m_lighting ? std::max(r0 - 1, 0) : r0;
    RowSpan behind { 0, -1 };
    for (int32_t y = first; y <= (m_lighting ? m_r1 + 1 : m_r1); ++y) {
        int32_t last = 0;
        if (more && y == m_r1 && more->TakeFront(m_r1 + 1, count, &last))
            m_r1 = last;
        const RowSpan span = ColourSpan(y);
        const bool colour = span.sx <= span.ex;
        const bool heights = m_lighting && y < m_H && m_hx0 <= m_hx1
            && (colour || behind.sx <= behind.ex || ColourSpan(y + 1).sx <= ColourSpan(y + 1).ex);
        if (colour || heights) {
            if (int32_t result = RowPass(y, span, heights))
                return result;
        }
        if (m_lighting && behind.sx <= behind.ex)
            FinishRow(y - 1, m_nav.PixelRow(y - 1), LightRow(y - 1), behind);
        behind = span;
    }
    return kResultOK;
}

CPX3Renderer::CBandPass::RowSpan CPX3Renderer::CBandPass::ColourSpan(int32_t y) const
{
    if (y < m_r0 || y > m_r1)
        return RowSpan { 0, -1 };
    if (m_whole)
        return RowSpan { 0, m_W - 1 };
    // Spans are cut to the image: a span widened past the painting must not reach past the row.
    const int32_t* starts = m_canvas.GetRowSpanStarts();
    const int32_t* ends = m_canvas.GetRowSpanEnds();
    if (!starts || !ends || starts[y] == kNoSpan)
        return RowSpan { 0, -1 };
    return RowSpan { std::max(starts[y], 0), std::min(ends[y], m_W - 1) };
}

int32_t CPX3Renderer::CBandPass::RowPass(int32_t y, RowSpan span, bool heights)
{
    // The application's per-row hook does nothing on this platform.
    m_sx = span.sx;
    m_ex = span.ex;
    m_colourWork = m_sx <= m_ex;
    if (!m_rowLayers.empty()) {
        m_lastRowLayers.swap(m_rowLayers);
        m_rowLayers.clear();
    }
    uint32_t* dest = m_colourWork ? m_nav.PixelRow(y) : nullptr;
    uint32_t* light = LightRow(y);
    // The paper, where it is drawn, lays every coloured pixel's colour and light word.
    if (m_colourWork && m_noPaper) {
        std::fill(dest + m_sx, dest + m_ex + 1, 0u);
        std::fill(light + m_sx, light + m_ex + 1, 0u);
    }
    int32_t* paint = nullptr;
    int32_t* paperHeights = nullptr;
    if (heights) {
        paint = HeightRow(*m_paintRing, RingIndex(y));
        paperHeights = HeightRow(*m_paperRing, RingIndex(y));
        std::fill(paint + m_hx0, paint + m_hx1 + 1, 0);
        std::fill(paperHeights + m_hx0, paperHeights + m_hx1 + 1, 0);
    }
    if (m_colourWork && !m_noPaper)
        PaperColourRow(y, dest, light);
    if (paperHeights && m_reliefNav) {
        if (int32_t result = PaperReliefRow(y, paperHeights))
            return result;
    }
    if (int32_t result = LayersRow(y, dest, light, paint))
        return result;
    if (m_colourWork && !m_lighting)
        FinishRow(y, dest, light, span);
    return kResultOK;
}

void CPX3Renderer::CBandPass::PaperColourRow(int32_t y, uint32_t* dest, uint32_t* light)
{
    if (!m_grainNav) {
        std::fill(dest + m_sx, dest + m_ex + 1, m_flatPaper);
        std::fill(light + m_sx, light + m_ex + 1, m_paperLight);
        return;
    }
    // Grain texel at ((gw - cw)/2 - gx0 + x) mod gw, ((gh - ch)/2 - gy0 + y) mod gh (1:1), or sampled
    // bilinearly (wrapping) at 16.16 (round(step (x + (gw - cw)/2 - gx0)), likewise y) when scaled.
    // Its alpha becomes ((texel >> 8) s256) >> 24; t = paper BlendOver texel at that alpha; unless the
    // paper is opaque, t's alpha becomes ((t >> 8)(round(opacity x 255) + 1)) >> 24.
    const int32_t gw = m_grainNav->Width();
    const int32_t gh = m_grainNav->Height();
    const int32_t baseX = (gw - m_cw) / 2 - m_gx0;
    const int32_t baseY = (gh - m_ch) / 2 - m_gy0;
    const uint32_t* grainRow = nullptr;
    int32_t sampleY = 0;
    if (m_grainScaled)
        sampleY = RoundHalfAway(static_cast<double>(m_grainStep) * static_cast<double>(y + baseY));
    else
        grainRow = m_grainNav->PixelRow(PositiveModulo(static_cast<int64_t>(baseY) + y, gh));
    const uint32_t s256 = static_cast<uint32_t>(std::max(m_s256, 0));
    for (int32_t x = m_sx; x <= m_ex; ++x) {
        uint32_t texel;
        if (m_grainScaled) {
            const int32_t sampleX = RoundHalfAway(static_cast<double>(m_grainStep) * static_cast<double>(x + baseX));
            m_grainNav->SampleBilinearWrapped(&texel, sampleX, sampleY);
        } else {
            texel = grainRow[PositiveModulo(static_cast<int64_t>(baseX) + x, gw)];
        }
        const uint32_t alpha = static_cast<uint32_t>((static_cast<uint64_t>(texel >> 8) * s256) >> 24);
        uint32_t t = m_frame.paperColour;
        CPixel::BlendOver(t, std::min(alpha, 255u), texel);
        if (!m_opaquePaper)
            t = (((((t >> 8) * m_paperAlphaScale) >> 24) & 0xFFu) << 24) | (t & 0xFFFFFFu);
        dest[x] = t;
        light[x] = m_paperLight;
    }
}

int32_t CPX3Renderer::CBandPass::PaperReliefRow(int32_t y, int32_t* paper)
{
    // Row position v = ((y + yo) rstep) mod (rh 65536); columns from ((xo + hx0) rstep) mod
    // (rw 65536) by rstep, wrapping. 8-bit fractions; each lerp a + ((b - a) f + 127) >> 8 toward b; the
    // row and column after the last wrap to 0. Negative depth lowers the sample by 255; h = sample x
    // depth; P moves toward h by (|h - P| k' + 127) >> 8.
    const int32_t rw = m_reliefNav->Width();
    const int32_t rh = m_reliefNav->Height();
    const int64_t spanX = static_cast<int64_t>(rw) * 65536;
    const int64_t spanY = static_cast<int64_t>(rh) * 65536;
    const int64_t v = PositiveModulo((static_cast<int64_t>(y) + m_reliefYo) * m_reliefStep, spanY);
    const int32_t iy = static_cast<int32_t>(v >> 16);
    const uint32_t fy = static_cast<uint32_t>((v >> 8) & 0xFF);
    const uint8_t* row0 = m_reliefNav->PixelRow(iy);
    const uint8_t* row1 = m_reliefNav->PixelRow(iy + 1 < rh ? iy + 1 : 0);
    const int64_t u = PositiveModulo((static_cast<int64_t>(m_reliefXo) + m_hx0) * m_reliefStep, spanX);
    const ReliefSampling sampling { row0, row1, rw, m_reliefStep, fy, m_reliefDepth, m_kPrime };
    PaperReliefHeights(ChosenSimdForms(), sampling, paper + m_hx0, m_hx1 - m_hx0 + 1, u);
    return kResultOK;
}

int32_t CPX3Renderer::CBandPass::LayersRow(int32_t y, uint32_t* dest, uint32_t* light, int32_t* paint)
{
    if (StackRow(y, dest, light, paint))
        return kResultOK;
    m_coverRow = CoverRow(y);
    float m = 1.0f;
    for (int32_t i = m_first; i <= m_top && i < m_n; ++i) {
        CLayerBase* layer = m_frame.layers[static_cast<size_t>(i)];
        if (!layer)
            continue;
        if (!m_isolate && (!layer->IsEffectivelyVisible() || layer->GetEffectiveOpacity() == 0.0f))
            continue;
        BandLayer& entry = m_layers[static_cast<size_t>(i)];
        // A map the band reads through a navigator stays paged in while the navigator lives (a page-out
        // waits for the last one to end), so only a layer without one is asked: the asking locks the
        // map, and every row of every band asking for every layer made the workers queue on those locks
        // and pass the maps' lines between them.
        if ((!entry.cells || entry.cells->Failed()) && !layer->IsPagedIn()) {
            if (int32_t result = layer->PageInCells())
                return result;
        }
        if (!entry.ready) {
            InitLayerBlendPair(&entry.pair);
            SelectLayerBlendProc(&entry.pair, layer->GetBlendMode(), kLayerOverGamma);
            SelectBumpCombineProc(&entry.pair, layer->GetBumpBlend());
            entry.ready = true;
        }
        const int32_t type = layer->GetType();
        if (type == kLayerTypeGroupEnd) {
            EnterGroup(layer, m, dest);
            continue;
        }
        if (type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed) {
            LeaveGroup(layer, i, y, m, dest);
            continue;
        }
        if (type != kLayerTypePaint && type != kLayerTypeText && type != kLayerTypeSticker)
            continue;
        if (int32_t result = PaintLayerRow(entry, layer, i, y, LayerRowTargets { dest, light, paint }, m))
            return result;
    }
    // Isolating a layer inside groups: each enclosing group's buffer goes into the row it replaced,
    // unblended, at the group's opacity.
    if (m_isolate && m_colourWork)
        FoldIsolatedGroups(y, m, dest);
    return kResultOK;
}

CPX3Renderer::CBandPass::StackPlan CPX3Renderer::CBandPass::PlanStack()
{
    m_stackLayers.clear();
    m_stackMaxHeights = true;
    if (!m_blend || m_isolate)
        return StackPlan::none;
    for (int32_t i = m_first; i <= m_top && i < m_n; ++i) {
        CLayerBase* layer = m_frame.layers[static_cast<size_t>(i)];
        if (!layer || !layer->IsEffectivelyVisible() || layer->GetEffectiveOpacity() == 0.0f)
            continue;
        const int32_t type = layer->GetType();
        if (type == kLayerTypeGroupEnd || type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed)
            return StackPlan::none;
        if (type != kLayerTypePaint && type != kLayerTypeText && type != kLayerTypeSticker)
            continue;
        const int32_t mode = layer->GetBlendMode();
        if (mode != kLayerBlendNormal && mode != layermodes::kNormalToo)
            return StackPlan::none;
        // A layer the band has not laid yet is set up (and paged in) by the layer-by-layer pass; once it
        // has, its navigator keeps its map paged in for the rest of the pass.
        BandLayer& entry = m_layers[static_cast<size_t>(i)];
        if (!entry.ready || !entry.paint)
            return StackPlan::undecided;
        const CPaintCellMap* map = entry.paint->GetCellMap();
        const int32_t op256 = LayerWeight(layer->GetOpacity(), 1.0f);
        if (!CoversPicture(*map) || (map->HasTransit() && map->CommitOpacity() > 0.0f) || op256 < 0 || op256 > 256)
            return StackPlan::none;
        if (!entry.cells || entry.cells->Failed())
            return StackPlan::undecided;
        m_stackMaxHeights = m_stackMaxHeights && entry.pair.combine == &CombineMax;
        m_stackLayers.push_back({ &entry, i, static_cast<uint32_t>(op256), map->Height() });
    }
    return m_stackLayers.empty() ? StackPlan::none : StackPlan::ready;
}

bool CPX3Renderer::CBandPass::StackRow(int32_t y, uint32_t* dest, uint32_t* light, int32_t* paint)
{
    constexpr int32_t kTile = CPaintCellMap::kTileSize;
    if (!m_colourWork || !dest || (m_sx & (kTile - 1)) != 0)
        return false;
    if (m_stackPlan == StackPlan::undecided)
        m_stackPlan = PlanStack();
    if (m_stackPlan != StackPlan::ready || (paint && !m_stackMaxHeights))
        return false;
    const int32_t count = m_ex - m_sx + 1;
    const auto runs = static_cast<size_t>((count + kTile - 1) / kTile);
    m_stackCells.clear();
    m_stackAhead.clear();
    for (const StackLayer& layer : m_stackLayers) {
        BandLayer& entry = *layer.entry;
        // The runs from the band's tiles of the row's row of tiles (as the layer-by-layer pass takes them),
        // then those of the row below, so that the row of tiles is looked up again only past its last row.
        // Every column of the span lies on the map (the plan holds only maps that cover the picture).
        if (y >= layer.height)
            return false;
        bool present = true;
        for (size_t k = 0; k < runs; ++k) {
            const PaintCell* cells = LayerCellRunAt(entry, m_sx + static_cast<int32_t>(k) * kTile, y);
            present = present && cells;
            m_stackCells.push_back(cells);
        }
        if (!present)
            return false;
        for (size_t k = 0; k < runs; ++k) {
            const int32_t from = m_sx + static_cast<int32_t>(k) * kTile;
            m_stackAhead.push_back(y + 1 < layer.height ? LayerCellRunAt(entry, from, y + 1) : nullptr);
        }
    }
    m_stackRows.clear();
    for (size_t k = 0; k < m_stackLayers.size(); ++k) {
        m_stackRows.push_back({ LayerCellRuns { m_stackCells.data() + k * runs, m_stackAhead.data() + k * runs },
            m_stackLayers[k].op256 });
    }
    const LayerBlendPair& pair = m_stackLayers[0].entry->pair;
    uint32_t* const lightRow = m_needLight ? light : nullptr;
    const CellSideRows side { lightRow ? lightRow + m_sx : nullptr, paint ? paint + m_sx : nullptr };
    const int32_t laid = LayerOverStackRow(
        &pair, dest + m_sx, m_stackRows.data(), static_cast<int32_t>(m_stackRows.size()), count, m_tables, &side);
    if (laid == 0)
        return false;
    // The columns past the last whole sixteen (within the last tile) each layer's in turn with their side
    // rows, the heights beside the span, and the layers in the order laid for the next row's reads ahead.
    uint32_t* top = m_topRow.data();
    const SimdForms forms = ChosenSimdForms();
    for (size_t k = 0; k < m_stackLayers.size(); ++k) {
        const StackLayer& layer = m_stackLayers[k];
        BandLayer& entry = *layer.entry;
        if (laid < count) {
            const int32_t x = m_sx + laid;
            const PaintCell* cells = m_stackRows[k].runs.cells[laid / kTile] + laid % kTile;
            GatherLayerWords(top + x, cells, count - laid, layer.op256);
            LayerBlendRow(&entry.pair, dest + x, dest + x, top + x, count - laid, m_tables,
                DissolvePosition(m_W, y, layer.index, x));
            if (lightRow) {
                compositerows::LightWordsTowardCells(
                    forms, lightRow + x, cells, count - laid, static_cast<int32_t>(layer.op256));
            }
            if (paint)
                compositerows::MaxHeightsOfCells(forms, paint + x, cells, count - laid, layer.op256);
        }
        if (paint) {
            const auto op256 = static_cast<int32_t>(layer.op256);
            LayerHeights(entry, y, op256, paint, m_hx0, m_sx - 1);
            LayerHeights(entry, y, op256, paint, m_ex + 1, m_hx1);
        }
        m_rowLayers.push_back(&entry);
    }
    return true;
}

void CPX3Renderer::CBandPass::EnterGroup(CLayerBase* end, float& m, uint32_t*& dest)
{
    const int32_t parent = end->GetParentGroup();
    if (parent < 0 || parent >= m_n)
        return;
    CLayerBase* header = m_frame.layers[static_cast<size_t>(parent)];
    if (!header || (header->GetType() != kLayerTypeGroupOpen && header->GetType() != kLayerTypeGroupClosed))
        return;
    if (header->GetBlendMode() == kBlendPassThrough) {
        m_saved[static_cast<size_t>(parent)] = m;
        m *= header->GetOpacity();
        return;
    }
    // The group's content goes into the header's band buffer (none when it has no room for a whole
    // row); the row it replaces is recorded for the header.
    const int32_t band = m_band.nBand;
    uint32_t* buffer = header->GetWidth() >= m_W ? header->GetBandRow(band) : nullptr;
    header->SetBandLink(dest, band);
    dest = buffer;
    if (buffer && m_colourWork)
        std::fill(buffer + m_sx, buffer + m_ex + 1, 0u);
}

void CPX3Renderer::CBandPass::LeaveGroup(CLayerBase* header, int32_t index, int32_t y, float& m, uint32_t*& dest)
{
    if (header->GetBlendMode() == kBlendPassThrough) {
        m = m_saved[static_cast<size_t>(index)];
        return;
    }
    const int32_t band = m_band.nBand;
    uint32_t* outer = header->GetBandLink(band);
    header->SetBandLink(nullptr, band);
    uint32_t* buffer = dest;
    dest = outer;
    if (outer && buffer && m_colourWork) {
        // Isolating, only the isolated layer's own group is copied; the groups below it give no colour.
        const FoldMode mode = m_isolate ? (index == m_top ? FoldMode::Copy : FoldMode::None)
                                        : (m_blend ? FoldMode::Blend : FoldMode::None);
        FoldGroup(header, index, y, outer, buffer, m, mode);
    }
}

int32_t CPX3Renderer::CBandPass::PaintLayerRow(
    BandLayer& entry, CLayerBase* layer, int32_t index, int32_t y, const LayerRowTargets& targets, float m)
{
    if (!entry.paint) {
        entry.paint = dynamic_cast<CLayer*>(layer);
        if (!entry.paint)
            return kResultOK;
    }
    CPaintCellMap* map = entry.paint->GetCellMap();
    if (!CoversPicture(*map))
        return kResultOK;
    if (!entry.cells) {
        entry.cells = std::make_unique<CPaintCellNav>(map, nullptr);
        if (entry.cells->Failed())
            return entry.cells->Failed();
    }
    const int32_t op256 = LayerWeight(layer->GetOpacity(), m);
    const bool colour = targets.dest && m_colourWork;
    // The coloured columns' maximum heights come from the colour pass's loads where it can take them; the
    // columns beside the span, and any other heights, take a walk of their own.
    const bool together = targets.paint && colour && HeightsFromColourPass(entry, op256);
    if (targets.paint && together) {
        LayerHeights(entry, y, op256, targets.paint, m_hx0, m_sx - 1);
        LayerHeights(entry, y, op256, targets.paint, m_ex + 1, m_hx1);
    } else if (targets.paint) {
        LayerHeights(entry, y, op256, targets.paint, m_hx0, m_hx1);
    }
    if (colour)
        LayerColour(
            LayerColourRow { entry, index, y, op256, targets.dest, targets.light, together ? targets.paint : nullptr });
    return kResultOK;
}

void CPX3Renderer::CBandPass::FoldIsolatedGroups(int32_t y, float m, uint32_t* dest)
{
    const int32_t band = m_band.nBand;
    CLayerBase* isolated = m_frame.layers[static_cast<size_t>(m_top)];
    int32_t parent = isolated ? isolated->GetParentGroup() : -1;
    for (int32_t steps = 0; parent >= 0 && parent < m_n && steps < m_top; ++steps) {
        CLayerBase* header = m_frame.layers[static_cast<size_t>(parent)];
        if (!header)
            break;
        if (header->GetType() == kLayerTypeGroupOpen || header->GetType() == kLayerTypeGroupClosed) {
            if (header->GetBlendMode() == kBlendPassThrough) {
                m = m_saved[static_cast<size_t>(parent)];
            } else {
                uint32_t* outer = header->GetBandLink(band);
                header->SetBandLink(nullptr, band);
                if (outer && dest)
                    FoldGroup(header, parent, y, outer, dest, m, FoldMode::Copy);
                dest = outer;
            }
        }
        parent = header->GetParentGroup();
    }
}

void CPX3Renderer::CBandPass::FoldGroup(
    CLayerBase* header, int32_t index, int32_t y, uint32_t* outer, const uint32_t* buffer, float m, FoldMode mode)
{
    if (mode == FoldMode::None)
        return;
    // q = (p >> 8) op256; below 2^24 nothing; else p' = (q & 0xFF000000) | (p & 0xFFFFFF), blended with the
    // header's mode (isolating: copied, and only for the isolated layer or the isolated layer's groups).
    const uint64_t op256 = static_cast<uint64_t>(std::max(LayerWeight(header->GetOpacity(), m), 0));
    const bool copy = mode == FoldMode::Copy;
    LayerBlendPair pair;
    InitLayerBlendPair(&pair);
    SelectLayerBlendProc(&pair, header->GetBlendMode(), kLayerOverGamma);
    for (int32_t x = m_sx; x <= m_ex; ++x) {
        const uint32_t p = buffer[x];
        const uint64_t q = static_cast<uint64_t>(p >> 8) * op256;
        if (q < (uint64_t { 1 } << 24))
            continue;
        const uint32_t top = (static_cast<uint32_t>(std::min<uint64_t>(q >> 24, 255)) << 24) | (p & 0xFFFFFFu);
        if (copy)
            outer[x] = top;
        else
            LayerBlendPixel(&pair, &outer[x], &outer[x], &top, m_tables, DissolvePosition(m_W, y, index, x));
    }
}

bool CPX3Renderer::CBandPass::HeightsFromColourPass(const BandLayer& entry, int32_t op256) const
{
    // The colour pass reads the cells as they are (no stroke in progress shown) and takes the maximum
    // combine at a weight of 0..256, which its light words share.
    const CPaintCellMap* map = entry.paint->GetCellMap();
    const bool transit = map->HasTransit() && map->CommitOpacity() > 0.0f;
    return !transit && entry.pair.combine == &CombineMax && op256 >= 0 && op256 <= 256;
}

void CPX3Renderer::CBandPass::LayerHeights(
    BandLayer& entry, int32_t y, int32_t op256, int32_t* paint, int32_t x0, int32_t x1)
{
    if (x0 > x1)
        return;
    // w = (alpha op256) >> 8 (0 without a cell); bump mode 1 with a stroke in progress adds
    // ((op256 - w) round(t x opacity)) >> 16; paint = combine(paint, thickness w, w).
    CPaintCellMap* map = entry.paint->GetCellMap();
    CPaintCellNav& nav = *entry.cells;
    const bool transit = map->HasTransit() && map->CommitOpacity() > 0.0f;
    const LayerCombineProc combine = entry.pair.combine;
    const int32_t bump = entry.paint->GetBumpBlend();
    if (bump == 1 && transit) {
        const float opacity = map->CommitOpacity();
        nav.SeekCellAndTransit(x0, y);
        for (int32_t x = x0; x <= x1; ++x) {
            PaintCell* cell = nullptr;
            const uint16_t* t = nav.NextCellAndTransit(&cell, 1);
            int32_t w = cell ? static_cast<int32_t>((cell->Alpha() * static_cast<uint32_t>(op256)) >> 8) : 0;
            if (t && *t)
                w += static_cast<int32_t>(
                    (static_cast<int64_t>(op256 - w) * RoundHalfAway(static_cast<float>(*t) * opacity)) >> 16);
            if (!cell && w == 0)
                continue;
            const int32_t thickness = cell ? cell->thickness : 0;
            paint[x] = combine(paint[x], thickness * w, w);
        }
        return;
    }
    // Tile by tile over the cells; a missing tile weighs 0, which no combine changes anything by.
    const uint32_t uop = static_cast<uint32_t>(op256);
    const bool maximum = combine == &CombineMax;
    const SimdForms forms = ChosenSimdForms();
    ForEachCellRun(*map, y, x0, x1, [&](const PaintCell* cells, int32_t from, int32_t to) {
        if (!cells)
            return;
        int32_t* out = paint + from;
        const int32_t count = to - from + 1;
        if (maximum) {
            // The maximum, the common combine, without a call per cell.
            compositerows::MaxHeightsOfCells(forms, out, cells, count, uop);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t w = static_cast<int32_t>((cells[i].Alpha() * uop) >> 8);
            out[i] = combine(out[i], static_cast<int32_t>(cells[i].thickness) * w, w);
        }
    });
}

void CPX3Renderer::CBandPass::LayerColour(const LayerColourRow& row)
{
    // Light parameters: each pixel's light word moves toward the cell (LightWordToward).
    // Colour: q = (colour >> 8) op256, nothing below 2^24, else p = (q & 0xFF000000) | (colour & 0xFFFFFF)
    // blended over the destination (isolating: copied for the isolated layer only).
    // The layer's row of p words (0 where nothing is written) is gathered first, then blended in one
    // call of the mode's row loop: a transparent top leaves the destination as it is.
    CPaintCellMap* map = row.entry.paint->GetCellMap();
    m_rowLayers.push_back(&row.entry);
    if (map->HasTransit() && map->CommitOpacity() > 0.0f)
        LayerColourInTransit(row);
    else
        LayerColourOfCells(row);
}

CPX3Renderer::CBandPass::AheadRow CPX3Renderer::CBandPass::RowAhead(size_t laid, int32_t y) const
{
    // After a row that hides runs the next row reads its cover first, before any layer is laid, and this
    // row's cells are in the cache already: each layer asks for its own next row. (The row before a
    // resting cover is read again asks for both: LayerColourOfCells.) The layers laid in a row reach
    // past the image's last column (PaintLayerRow), so any column of it lies on their maps.
    if (m_coverRow) {
        BandLayer* own = m_rowLayers[laid];
        return AheadRow { y + 1 < own->paint->GetCellMap()->Height() ? own : nullptr, y + 1 };
    }
    if (m_lastRowLayers.empty())
        return AheadRow { nullptr, 0 };
    const bool nextLayer = laid + 1 < m_lastRowLayers.size();
    BandLayer* next = m_lastRowLayers[nextLayer ? laid + 1 : 0];
    const int32_t nextY = nextLayer ? y : y + 1;
    return AheadRow { nextY < next->paint->GetCellMap()->Height() ? next : nullptr, nextY };
}

const PaintCell* CPX3Renderer::CBandPass::OwnCellsBelow(size_t laid, int32_t y, int32_t from, int32_t to) const
{
    BandLayer& entry = *m_rowLayers[laid];
    const CPaintCellMap* map = entry.paint->GetCellMap();
    return y + 1 < map->Height() && to < map->Width() ? LayerCellRunAt(entry, from, y + 1) : nullptr;
}

bool CPX3Renderer::CBandPass::CoverSkipsRun(
    size_t laid, const LayerColourRow& row, const PaintCell* cells, int32_t from, int32_t to) const
{
    if (RunHidden(row.index, from))
        return true;
    if (!m_coverRow && m_coverRest == 0 && !m_coverLayers.empty() && cells) {
        if (const PaintCell* below = OwnCellsBelow(laid, row.y, from, to))
            PrefetchCells(below, to - from + 1);
    }
    return false;
}

void CPX3Renderer::CBandPass::FinishLayerWords(const LayerColourRow& row, int32_t from, int32_t to)
{
    if (from > to)
        return;
    const uint32_t* top = m_topRow.data();
    if (m_blend) {
        LayerBlendRow(&row.entry.pair, row.dest + from, row.dest + from, top + from, to - from + 1, m_tables,
            DissolvePosition(m_W, row.y, row.index, from));
    } else if (row.index == m_top) {
        for (int32_t x = from; x <= to; ++x) {
            if (top[x])
                row.dest[x] = top[x];
        }
    }
}

// The words of count cells at the layer weight uop into words (0 below the threshold).
void CPX3Renderer::CBandPass::GatherLayerWords(uint32_t* words, const PaintCell* cells, int32_t count, uint32_t uop)
{
    if (uop <= 256) {
        // (colour >> 8) op256 stays below 2^32 here: the same words in 32-bit arithmetic.
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t colour = cells[i].colour;
            const uint32_t q = (colour >> 8) * uop;
            words[i] = q >= (1u << 24) ? (q & 0xFF000000u) | (colour & 0xFFFFFFu) : 0u;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t colour = cells[i].colour;
        const uint64_t q = static_cast<uint64_t>(colour >> 8) * uop;
        const uint32_t p = (static_cast<uint32_t>(std::min<uint64_t>(q >> 24, 255)) << 24) | (colour & 0xFFFFFFu);
        words[i] = q >= (uint64_t { 1 } << 24) ? p : 0u;
    }
}

void CPX3Renderer::CBandPass::ExtendWordRun(
    const LayerColourRow& row, std::pair<int32_t, int32_t>& run, int32_t from, int32_t to)
{
    if (run.second + 1 != from) {
        FinishLayerWords(row, run.first, run.second);
        run.first = from;
    }
    run.second = to;
}

// Tile by tile: the colour words (0 below the threshold), the light words and, lit, the heights. A
// missing tile gives a transparent top, which leaves the destination as it is in every mode over the
// gamma variant, so only the columns of present tiles are blended, in runs of adjacent tiles. The plain
// over lays the cells straight over the destination where it has a wide form for them, taking the light
// words and heights from the same loads, adjacent tiles in one call; the columns it leaves are gathered
// and blended as any mode's.
void CPX3Renderer::CBandPass::LayerColourOfCells(const LayerColourRow& row)
{
    CPaintCellMap* map = row.entry.paint->GetCellMap();
    uint32_t* top = m_topRow.data();
    const uint32_t uop = static_cast<uint32_t>(std::max(row.op256, 0));
    const bool skipMissing = row.entry.pair.variant == kLayerOverGamma;
    const bool straight = m_blend && uop <= 256;
    const size_t laid = m_rowLayers.size() - 1;
    std::pair<int32_t, int32_t> wordRun { m_sx, m_sx - 1 };
    auto extendRun = [&](int32_t from, int32_t to) { ExtendWordRun(row, wordRun, from, to); };
    // The side rows of a tile's columns from..to past the first `done` the straight over laid, and
    // those columns' words gathered.
    auto restOfTile = [&](const PaintCell* cells, int32_t from, int32_t to, int32_t done) {
        const int32_t count = to - from + 1;
        SideRowsOfCells(row, from, cells, count, done);
        if (done == count)
            return;
        extendRun(from + done, to);
        GatherLayerWords(top + from + done, cells + done, count - done, uop);
    };
    // Adjacent present tiles wait in m_runCells for the straight over, columns layFrom..layTo: the first
    // from any column, the rest whole tiles on, so that the over's pixel i is cell i % 128 of run i / 128
    // wherever the first run begins at a tile's first column.
    int32_t runs = 0, layFrom = m_sx, layTo = m_sx - 1;
    auto layRuns = [&] {
        if (runs == 0)
            return;
        const int32_t count = layTo - layFrom + 1;
        const int32_t done = StraightOver(row, layFrom, count);
        // Where the over took every column, and with them the light words (a negative weight leaves
        // those to the walk), no tile has anything left: the tiles are not walked again.
        if (done == count && (row.op256 >= 0 || !m_needLight)) {
            runs = 0;
            return;
        }
        for (int32_t k = 0, from = layFrom; k < runs; ++k) {
            const int32_t to = from + celltilerows::StretchLength(from, layTo + 1) - 1;
            restOfTile(
                m_runCells[static_cast<size_t>(k)], from, to, std::clamp(done - (from - layFrom), 0, to - from + 1));
            from = to + 1;
        }
        runs = 0;
    };
    const auto cellsAt = [&](int32_t x, int32_t y) { return LayerCellRunAt(row.entry, x, y); };
    const AheadRow ahead = RowAhead(laid, row.y);
    ForEachRunOf(*map, row.y, m_sx, m_ex, cellsAt, [&](const PaintCell* cells, int32_t from, int32_t to) {
        if (CoverSkipsRun(laid, row, cells, from, to)) {
            layRuns();
            return;
        }
        if (!cells) {
            layRuns();
            if (!skipMissing) {
                std::fill(top + from, top + to + 1, 0u);
                extendRun(from, to);
            }
            return;
        }
        if (!straight) {
            // The cells read next asked for at once; the straight over asks for them a line at a time as it
            // lays these.
            if (const PaintCell* cellsAhead = CellsAhead(ahead, from))
                PrefetchCells(cellsAhead, to - from + 1);
            restOfTile(cells, from, to, 0);
            return;
        }
        if (runs > 0 && (layFrom & (CPaintCellMap::kTileSize - 1)) != 0)
            layRuns();
        if (runs == 0)
            layFrom = from;
        m_runCells[static_cast<size_t>(runs)] = cells;
        m_runAhead[static_cast<size_t>(runs)] = CellsAhead(ahead, from);
        ++runs;
        layTo = to;
    });
    layRuns();
    FinishLayerWords(row, wordRun.first, wordRun.second);
}

int32_t CPX3Renderer::CBandPass::StraightOver(const LayerColourRow& row, int32_t from, int32_t count)
{
    static_assert(kLayerCellRunCells == CPaintCellMap::kTileSize, "the over's runs are the tiles' rows");
    // The light words at a negative weight take 32-bit products of their own: those stay with the loop.
    const CellSideRows side { m_needLight && row.op256 >= 0 ? row.light + from : nullptr,
        row.heights ? row.heights + from : nullptr };
    const uint32_t uop = static_cast<uint32_t>(std::max(row.op256, 0));
    return LayerOverCellRunsRow(&row.entry.pair, row.dest + from,
        LayerCellRuns { m_runCells.data(), m_runAhead.data() }, count, uop, m_tables, &side);
}

void CPX3Renderer::CBandPass::SideRowsOfCells(
    const LayerColourRow& row, int32_t from, const PaintCell* cells, int32_t count, int32_t taken)
{
    // Where the straight over took every column, nothing is left and no walk is called (the common case).
    const int32_t lightFrom = row.op256 >= 0 ? taken : 0;
    const bool light = m_needLight && lightFrom < count;
    const bool heights = row.heights && taken < count;
    if (!light && !heights)
        return;
    const SimdForms forms = ChosenSimdForms();
    if (light) {
        compositerows::LightWordsTowardCells(
            forms, row.light + from + lightFrom, cells + lightFrom, count - lightFrom, row.op256);
    }
    if (heights) {
        compositerows::MaxHeightsOfCells(
            forms, row.heights + from + taken, cells + taken, count - taken, static_cast<uint32_t>(row.op256));
    }
}

void CPX3Renderer::CBandPass::LayerColourInTransit(const LayerColourRow& row)
{
    // The stroke in progress shows as a virtual cell: T = the map's commit weight of the transit value;
    // colour = the map's stroke blend (cell colour, brush at alpha (brushAlpha T) >> 8) (keeping the
    // cell's alpha under the transparency lock); metal and sheen move toward the brush's by T.
    CLayer* layer = row.entry.paint;
    CPaintCellMap* map = layer->GetCellMap();
    CPaintCellNav& nav = *row.entry.cells;
    const uint32_t mapWidth = static_cast<uint32_t>(map->Width());
    const uint32_t uop = static_cast<uint32_t>(std::max(row.op256, 0));
    uint32_t* top = m_topRow.data();
    auto apply = [&](int32_t x, const PaintCell& cell) {
        if (m_needLight)
            row.light[x] = compositerows::LightWordToward<int64_t>(row.light[x], cell, row.op256);
        const uint64_t q = static_cast<uint64_t>(cell.colour >> 8) * uop;
        if (q >= (uint64_t { 1 } << 24))
            top[x] = (static_cast<uint32_t>(std::min<uint64_t>(q >> 24, 255)) << 24) | (cell.colour & 0xFFFFFFu);
    };
    LayerBlendPair strokePair = map->Blend();
    if (!strokePair.blend)
        InitLayerBlendPair(&strokePair);
    const int32_t keepAlpha = layer->IsLocked();
    std::fill(top + m_sx, top + m_ex + 1, 0u);
    nav.SeekCellAndTransit(m_sx, row.y);
    for (int32_t x = m_sx; x <= m_ex; ++x) {
        PaintCell* cell = nullptr;
        const uint16_t* t = nav.NextCellAndTransit(&cell, 1);
        const int32_t T = t && *t ? map->CommitWeight(*t) : 0;
        if (T <= 0) {
            if (cell)
                apply(x, *cell);
            continue;
        }
        PaintCell shown = cell ? *cell : PaintCell {};
        const uint32_t uT = static_cast<uint32_t>(std::min(T, 256));
        const uint32_t brush = (std::min((m_frame.brushAlpha * uT) >> 8, 255u) << 24) | m_frame.brushColour;
        const uint32_t bottom = shown.colour;
        uint32_t mixed = bottom;
        LayerBlendPixel(&strokePair, &mixed, &bottom, &brush, m_tables,
            static_cast<uint32_t>(row.y) * mapWidth + static_cast<uint32_t>(x));
        shown.colour = keepAlpha ? (mixed & 0xFFFFFFu) | (bottom & 0xFF000000u) : mixed;
        shown.metal = static_cast<uint8_t>(CPixel::LerpChannel(shown.metal, m_frame.metal, uT));
        shown.sheen = static_cast<uint8_t>(CPixel::LerpChannel(shown.Sheen(), m_frame.metalShine, uT) & 0xFEu);
        apply(x, shown);
    }
    FinishLayerWords(row, m_sx, m_ex);
}

void CPX3Renderer::CBandPass::FinishRow(int32_t y, uint32_t* dest, const uint32_t* light, RowSpan span)
{
    if (m_layerSelect == -1)
        CheckerRow(y, dest, span);
    if (m_lighting) {
        LightRowOf(y, dest, light, span);
    } else if (m_sampleOut) {
        m_sampleOut->colour = dest[span.sx];
        m_sampleOut->metal = static_cast<uint8_t>(light[span.sx] & 0xFF);
    }
}

void CPX3Renderer::CBandPass::CheckerRow(int32_t y, uint32_t* dest, RowSpan span) const
{
    // Transparency over 8-pixel checker squares anchored at the canvas centre. Composites are mostly
    // opaque: groups of sixteen opaque pixels are passed over at once.
    constexpr int32_t kGroup = 16;
    for (int32_t x = span.sx; x <= span.ex;) {
        const int32_t end = std::min(x + kGroup, span.ex + 1);
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t i = x; i < end; ++i)
            all &= dest[i];
        if ((all >> 24) == 255) {
            x = end;
            continue;
        }
        for (; x < end; ++x) {
            const uint32_t alpha = dest[x] >> 24;
            if (alpha == 255)
                continue;
            const uint32_t checker = CompositeCheckerColour(x, y, m_cw, m_ch);
            dest[x] = alpha == 0 ? checker : MixColourOverKeepAlpha(checker, dest[x]);
        }
    }
}

void CPX3Renderer::CBandPass::LightRowOf(int32_t y, uint32_t* dest, const uint32_t* light, RowSpan span)
{
    // The rows above and below y, the missing row at the canvas's first and last rows being row y;
    // gyBase = ky (y - ch/2).
    const int32_t above = std::max(y - 1, 0);
    const int32_t below = std::min(y + 1, m_H - 1);
    const ReliefHeightRows rows { HeightRow(*m_paintRing, RingIndex(above)), HeightRow(*m_paperRing, RingIndex(above)),
        HeightRow(*m_paintRing, RingIndex(y)), HeightRow(*m_paperRing, RingIndex(y)),
        HeightRow(*m_paintRing, RingIndex(below)), HeightRow(*m_paperRing, RingIndex(below)) };
    const ReliefRowFrame frame { rows, m_W, m_cw, m_kx, m_ky * static_cast<double>(y - m_ch / 2), m_lightMap.get(),
        &m_lightMapPairs };
    ShadeReliefRow(ChosenSimdForms(), frame, dest, light, span.sx, span.ex);
}

uint32_t MixColourOverKeepAlpha(uint32_t dst, uint32_t src)
{
    const uint32_t a = src >> 24;
    if (a == 255)
        return src;
    if (a == 0 || CPixel::SameColour(dst, src))
        return dst;
    const uint32_t w = CPixel::AlphaToWeight(a);
    return (dst & 0xFF000000u) | (CPixel::LerpChannel(CPixel::R(dst), CPixel::R(src), w) << 16)
        | (CPixel::LerpChannel(CPixel::G(dst), CPixel::G(src), w) << 8)
        | CPixel::LerpChannel(CPixel::B(dst), CPixel::B(src), w);
}
