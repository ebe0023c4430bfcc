#pragma once

#include <canvas/CPaintCellMap.h>
#include <canvas/PaintCell.h>

#include <foundation/CMemBlock.h>
#include <foundation/vCArray.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <imaging/CImage.h>
#include <imaging/SimdForms.h>

#include <cstdint>

class CCanvas;
class CImage8;
class CImNav;
class CImNav8;
class CLayerBase;
class CLayerManager;
namespace CDistortion {
class CDistortionBase;
}

// The compositor: turns a canvas's layer stack into the canvas's composite image. For a range of rows
// it lays down the paper (colour, colour grain, relief), composites every visible layer's cells through
// the layer's blend mode and opacity (groups through their band buffers, pass-through groups by their
// opacity alone), shows the stroke in progress as if it were paint, gathers a height field from the
// paint thickness and the paper relief, and lights every pixel from it (relief lighting).
// Rows are split into at most 8 bands of whole rows that run as jobs on the application's thread pool;
// every band recomputes the height rows it needs around its own rows, so the output is the same for
// every band split, worker count and threading setting.
// Threads: Composite and the other operations run on the main thread; band jobs run on pool workers
// while the main thread waits, each on its own SBandData, reading the canvas, the layers and their cell
// maps (tile pointers through the maps' atomic slots) and writing disjoint rows of the composite image.
// Layers are paged in and their band records sized on the calling thread before any job starts.
// Owned by the backbone, which creates one for the application's life.
class CPX3Renderer : public vCCmdTarget {
public:
    // A light record (eleven words); Init makes the two the relief lighting is built around.
    struct SLight {
        uint32_t nColour; // 0xAARRGGBB; the alpha byte is the light's diffuse weight
        float aDirection[3];
        float aReflected[3]; // 2 (L.z) L - z for the view vector z = (0, 0, 1)
        int32_t nExponent;
        int32_t nSpecularEnable;
        float fExponent;
        float fSpecularScale;
    };

    // One band's scratch, kept between composites; the images only grow.
    struct SBandData {
        int32_t nBand { 0 };
        // Canvas width x 3 rows of signed 32-bit heights, used as a ring (the paint and the paper).
        CImage PaintHeight;
        CImage PaperHeight;
        // Canvas width x 2 rows (a row and the one before it): per pixel the shine (bits 16-23) and reflect
        // (bits 0-7) reaching the light.
        CImage LightParams;
        // Scratch of region and clone compositing.
        CImage Scratch;
        CPaintCellMap::CPaintCellTile CellTile;
    };

    // The parameters of one posted band job.
    struct SBandJob {
        SBandData* pBand;
        CCanvas* pCanvas;
        CImNav* pNav;
        int32_t bWhole;
        int32_t nFirstRow;
        int32_t nLastRow;
        int32_t bOpaquePaper;
        int32_t nLayerSelect;
        PaintCell* pSampleOut;
        int32_t bIncludeBelow;
        int32_t nResult;
    };

    // One region-compositing band job.
    struct SRegionJob {
        CPX3Renderer* pRenderer;
        CImNav* pNav;
        CLayerManager* pSource;
        vCRect rRect;
        int32_t nBand;
        int32_t nFirstRow;
        int32_t nLastRow;
        int32_t nOption;
    };

    // The curvature constant of the reflection map sweep for a canvas side (0 for a side below 2).
    static double CurvatureConstant(int32_t side);
    // The light map's resource id.
    static constexpr uint32_t kLightMapResource = 10;
    // Bands never exceed this count.
    static constexpr int32_t kMaxBands = 8;

    CPX3Renderer();
    ~CPX3Renderer() override;
    CPX3Renderer(const CPX3Renderer&) = delete;
    CPX3Renderer& operator=(const CPX3Renderer&) = delete;

    // Makes the two light records, sets the light-map word and takes the light map (resource 10) from
    // the application's resource pool; lighting runs without the map when it cannot be had. 0, or 5
    // when the light array cannot grow.
    [[nodiscard]] int32_t Init();

    // Renders rows of image from the canvas: every row and column with whole, else the canvas's dirty
    // rows and each row's dirty span. opaquePaper draws the paper at full opacity; layerSelect picks the
    // layers (-1 all over the checkerboard, -2 or lower all, 0 layer 0, 1 .. n - 1 that layer alone
    // (with includeBelow those below add relief), n or more all without paper); sampleOut (lighting off)
    // receives the first pixel of each row's span. 0, or 5 when an image cannot be locked or scratch
    // memory is short; in the threaded path band failures are not reported.
    [[nodiscard]] int32_t Composite(CImage* image, CCanvas* canvas, int32_t whole, int32_t opaquePaper,
        int32_t layerSelect, PaintCell* sampleOut, int32_t includeBelow);
    // One band: rows y0..y1 of the navigator's image, from the stack and paper that Composite read.
    [[nodiscard]] int32_t CompositeBand(SBandData* band, CCanvas* canvas, CImNav* nav, int32_t y0, int32_t y1,
        int32_t whole, int32_t opaquePaper, int32_t layerSelect, PaintCell* sampleOut, int32_t includeBelow);
    // The threaded split of rows y0..y1 for a worker count: J = min(2 x workers + 1, 8) bands of
    // R = max(8, rows / (J - 1) + 1) whole rows until the rows run out. Writes each band's first row and
    // row count (kMaxBands entries at most) and returns the number of bands.
    static int32_t SplitRows(int32_t y0, int32_t y1, int32_t workers, int32_t* firstRows, int32_t* rowCounts);
    // The workers a composite of rows y0..y1 (all of its columns when whole, else the canvas's dirty
    // columns) is worth: the worker count, cut to one per kPixelsPerWorker pixels. Below 2 the rows
    // are composited on the calling thread.
    static constexpr int64_t kPixelsPerWorker = 8192;
    static int32_t BandWorkers(CCanvas* canvas, int32_t whole, int32_t y0, int32_t y1, int32_t width);
    // The thread-pool handler of a band (context: the compositor, argument: an SBandJob).
    static void CompositeBandJob(void* context, uintptr_t arg);

    // Samples the composite at a canvas point into out (both words cleared first), leaving the
    // displayed composite, the layers and the lighting flag as they were.
    void SampleComposite(
        PaintCell* out, CImage* image, CCanvas* canvas, float x, float y, int32_t currentLayerOnly, int32_t lit);

    // --- Region compositing (a layer drawn through the transform state). ---
    void ResetTransform();
    // 1 when the transform state moves by whole cells: no turn and no scale, unless a listener of the
    // snap question (broadcast to the application) clears it.
    [[nodiscard]] int32_t SnapsToWholeCells();
    // Composites rect of image with the layer at layerIndex drawn through the transform state. 0, 5 when
    // the image cannot be locked, 24 when the distortion object cannot be made.
    [[nodiscard]] int32_t RenderRegion(
        CImage* image, CLayerManager* source, const vCRect* rect, int32_t layerIndex, int32_t option);
    [[nodiscard]] static int32_t RenderRegionQuad(CPX3Renderer* renderer, CImNav* nav, CLayerManager* source,
        const vCRect* rect, int32_t firstRow, int32_t lastRow, int32_t option);
    [[nodiscard]] static int32_t RenderRegionAffine(CPX3Renderer* renderer, CImNav* nav, CLayerManager* source,
        const vCRect* rect, int32_t firstRow, int32_t lastRow, int32_t option);
    static void RegionQuadJob(void* context, uintptr_t arg);
    static void RegionAffineJob(void* context, uintptr_t arg);
    [[nodiscard]] int32_t ResizeRegionJobArray(int32_t count);
    // Composites the stack into cells for the cloner's stroke end.
    [[nodiscard]] int32_t CompositeCellsForClone(
        CCanvas* canvas, const vCRect* run, int32_t firstRow, int32_t lastRow, PaintCell* cells, int32_t rowCells);

    // --- Relief lighting (CPX3Renderer_Light.cpp). ---
    // The lit colour of a pixel from its surface normal, the reflection map (null: none), its shine and
    // the map weight 1..256 ((reflect & 0xFF) + 1).
    static uint32_t ShadePixel(
        const float* normal, uint32_t colour, const CImNav8* map, int32_t shine, int32_t mapWeight);
    // ShadePixel with its specular term s and diffuse term d worked out already (ReliefShadeTerms).
    static uint32_t ShadeWithTerms(
        float nx, float ny, uint32_t colour, const CImNav8* map, int32_t mapWeight, int64_t s, int64_t d);
    // ShadeWithTerms with the reflection map value under the normal read already (ReliefMapValue), or a
    // negative value for no reflection (no map, or a map without texels).
    static uint32_t ShadeWithMapValue(uint32_t colour, int32_t mapValue, int32_t mapWeight, int64_t s, int64_t d);
    // ShadeWithMapValue over count pixels in place: colours[i] with mapValues[i] (null: no reflection),
    // map weight (light[i] & 0xFF) + 1 and the terms specular[i], diffuse[i]; an extra AVX-512 form
    // (eight pixels a step in 64-bit lanes, the same integers) where the forms are AVX2 and the extras
    // are chosen.
    static void ShadeRow(SimdForms forms, uint32_t* colours, const int32_t* mapValues, const uint32_t* light,
        const int64_t* specular, const int64_t* diffuse, int32_t count);
    // The surface normal from the height differences dx, dy and the curvature offsets (double).
    static void SurfaceNormal(float* normal, double gx, double gy);

    // --- Switches and fields read by the canvas and the preview canvas. ---
    int32_t IsSuspended() const { return m_bSuspended; }
    void SetSuspended(int32_t on) { m_bSuspended = on; }
    int32_t GetLighting() const { return m_bLighting; }
    void SetLighting(int32_t on) { m_bLighting = on; }
    const vCArray<SLight>& GetLights() const { return m_aLights; }
    CImage8* GetLightMap() const { return m_pLightMap; }
    // Replaces the light map (owned by the caller, who keeps it alive while the compositor uses it).
    void SetLightMap(CImage8* map);
    int32_t GetBandRecordCount() const { return m_aBands.GetCount(); }

    // The paper a composite lays down, as the layer stack holds it: colour, shine, depth, reflect, scale
    // and opacity, the relief map and its offset, the colour grain with its scale, offset and strength,
    // and the pre-scaled grain. Images are not owned.
    struct SPaper {
        uint32_t nColour { 0 };
        float fShine { 0 }, fDepth { 0 }, fReflect { 0 }, fScale { 0.5f }, fOpacity { 1.0f };
        CImage8* pRelief { nullptr };
        vCRPoint ptReliefOffset { 0, 0 };
        CImage* pGrain { nullptr };
        float fGrainScale { 0.5f };
        vCRPoint ptGrainOffset { 0, 0 };
        float fGrainStrength { 1.0f };
        CImage* pScaledGrain { nullptr };
    };

    // The region transform state.
    struct STransformState {
        float fAngle { 0.0f };
        float fScaleX { 1.0f };
        float fScaleY { 1.0f };
        float aWords[5] { 0, 0, 0, 0, 0 };
        int32_t bFlipX { 0 };
        int32_t bFlipY { 0 };
        int32_t nDistortionMode { 0 };
        vCRPoint aQuad[4] {};
        vCRect rSource {};
        int32_t nLayerIndex { -2 };
        int32_t nOption { 0 };
    };
    STransformState& TransformState() { return m_Transform; }

protected:
    // Reads the paper of the canvas's layer stack (on the calling thread, before any band starts).
    virtual void ReadPaper(CCanvas* canvas, SPaper* paper);

private:
    struct SFrame;
    class CBandPass;

    // Drops the light map when the compositor owns it.
    void DropLightMap();
    // Reads the stack, the paper and the brush of a stroke in progress into the frame (calling thread).
    [[nodiscard]] int32_t ReadFrame(CCanvas* canvas);
    // Pages in every layer the bands visit and sizes the group records of bands 0..bands - 1, on the
    // calling thread. 0, or 5 when a group record cannot be sized.
    [[nodiscard]] int32_t PrepareLayers(int32_t bands, int32_t layerSelect, int32_t includeBelow);
    // Grows the band array to count records (each made when missing) and numbers them. 0 or 5.
    [[nodiscard]] int32_t EnsureBands(int32_t count);
    // Drops the records from count on.
    void TrimBands(int32_t count);

    int32_t m_bSuspended { 0 };
    int32_t m_bLighting { 1 };
    vCArray<SLight> m_aLights;
    int32_t m_bOwnsLightMap { 1 };
    uint32_t m_nLightMapWord { 0 };
    CImage8* m_pLightMap { nullptr };
    STransformState m_Transform;
    // One scratch record per band; the records are owned here.
    vCArray<SBandData*> m_aBands;
    vCArray<SBandJob> m_aJobs;
    vCArray<SRegionJob> m_aRegionJobs;
    CDistortion::CDistortionBase* m_pDistortion { nullptr };
    CMemBlockT<uint32_t> m_aRegionPixels;
    CMemBlockT<uint32_t> m_aRegionWordsA;
    CMemBlockT<uint32_t> m_aRegionWordsB;
    // What the composite in progress reads of the canvas (owned).
    SFrame* m_pFrame { nullptr };
};

// Lights a sticker pixel with the compositor's light records.
uint32_t ShadeStickerPixel(const CPX3Renderer* compositor, const float* normal, uint32_t colour, const CImNav8* map,
    int32_t shine, int32_t mapWeight, int32_t unused);
// ShadeStickerPixel over count pixels in place: colours[i] with the normal (nx[i], ny[i], nz[i]), shine[i]
// and mapWeight[i]. Where the forms are AVX2 and the extra AVX-512 form is chosen, sixteen pixels a step
// in 32-bit lanes with the same single-precision operations and integers (a pixel whose highlight blend
// divides, or whose terms leave the lanes' bounds, one at a time), so the same colours.
void ShadeStickerRow(SimdForms forms, const CPX3Renderer* compositor, uint32_t* colours, const float* nx,
    const float* ny, const float* nz, const int32_t* shine, const int32_t* mapWeight, const CImNav8* map,
    int32_t count);
// A [1 2 1] / 4 smoothing of source's colours into destination (alpha 255), rows then columns; with
// keepDark, dark pairs become opaque black. 0 when no pixel of the row pass was bright, else 1.
int32_t SmoothImageKeepingDark(CImage* destination, CImNav* source, int32_t keepDark);

// The checker colour of the display composite at (x, y): 8-pixel squares anchored at the canvas centre.
constexpr uint32_t CompositeCheckerColour(int32_t x, int32_t y, int32_t canvasWidth, int32_t canvasHeight)
{
    return (((x + canvasWidth / 2) ^ (y + canvasHeight / 2)) & 8) ? 0xFFF0F0F0u : 0xFFE0E0E0u;
}

// src over dst keeping dst's alpha: src alpha 255 gives src, 0 or an equal colour gives dst, else each
// channel moves toward src by ((|difference| x w) + 127) >> 8 with w = (alpha x 0x40807F) >> 22.
uint32_t MixColourOverKeepAlpha(uint32_t dst, uint32_t src);
