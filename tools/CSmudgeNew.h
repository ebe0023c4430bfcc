#pragma once

#include <canvas/CPaintCellMap.h>
#include <foundation/vCArray.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <tools/CToolBase.h>
#include <tools/SmearRows.h>

#include <climits>
#include <cstdint>
#include <limits>

class CImNav;
class CImNav16;
class CLayer;

// The smudge engine (tool id 4907): moves paint that is already on the layer instead of laying new
// colour. It is the base of the palette knife, whose types 2, 3 and 4 are its three modes:
//   2 smear: the tool carries a patch of cells the size of the dab; at every cell of its path it picks
//     up paint from the layer just behind it and lays the carried paint down where it is;
//   3 blur: the dab box is gathered into four planes, blurred, and mixed back with the dab's falloff;
//   4 blobs: small blobs of paint are lifted at random places inside the dab and set down a little
//     further on (CSmudgeNew_Blobs.cpp).
// In these modes the engine replaces the tool base's dab loop: StrokeStep works on rectangles of cells
// and splits their rows into bands on the thread pool. Every band reads what the previous phase wrote
// and writes only its own rows, so the cells never depend on the number of workers.
// Scratch: the smear patch, the four blur planes, the blob stamp with its keys and the blob tile belong
// to the tool object, so two tools (a preview's sample and the painting) never share them; they are
// reused between steps and shrunk when the stroke ends.
// Threads: the stroke operations run on the thread that drives the tool; band jobs run on the
// application's pool while it waits. m_mutex guards the canvas's dirty spans and the merging of the
// blur's flags.
// Owned by the backbone (through the knife, the factory never makes the engine by itself).
class CSmudgeNew : public CToolBase {
public:
    // The modes the engine runs; any other mode makes its stroke step do nothing.
    static constexpr int32_t kModeSmear = 2;
    static constexpr int32_t kModeBlur = 3;
    static constexpr int32_t kModeBlobs = 4;
    static constexpr float kMinSize = 3.0f;
    static constexpr float kMaxSize = 150.0f;

    CSmudgeNew();
    ~CSmudgeNew() override;

    void ResetToDefaults() override;
    float GetEffectiveSize(const CStrokePoint& sample) override;
    void UpdateHeadColour() override { }
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinSize; }
    float GetMaxSize() override { return kMaxSize; }
    float GetDabSpacing(float size) override;
    int32_t WalksCurve() override { return 1; }
    int32_t SkipsRestingDabs() override { return m_nMode == kModeSmear ? 1 : 0; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    [[nodiscard]] int32_t FinishStroke(CCanvas* canvas, SStrokeTarget* target) override;

    int32_t GetMode() const { return m_nMode; }
    // The cell that marks a smear-patch cell as carrying nothing. It is only ever written into the
    // patch and compared there, never mixed into the layer.
    static PaintCell EmptyMarker();

protected:
    // The job record of a smear, blur or blob band.
    struct SBandJob {
        CSmudgeNew* tool;
        SStrokeTarget* target;
        int32_t firstRow, rowCount;
        int32_t result;
    };
    using BandProc = int32_t (CSmudgeNew::*)(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);

    // Runs proc over rows [first, first + rows) in bands: inline when the threading switch is off, there
    // are fewer than minWorkers workers or fewer than minRows rows; else min(2 workers + 1, 8) jobs of at
    // least bandRows rows. jobs is sized to the band count (a failure returns its code). 0 or the first
    // failing band's result.
    [[nodiscard]] int32_t RunBands(vCArray<SBandJob>& jobs, SStrokeTarget* target, int32_t first, int32_t rows,
        int32_t minRows, int32_t bandRows, int32_t minWorkers, BandProc proc);
    static void RunBandJob(void* context, uintptr_t);
    // Sizes a job array for the bands of a pass: 0, or 5 when it cannot grow.
    [[nodiscard]] virtual int32_t SizeJobs(vCArray<SBandJob>& jobs, int32_t count) { return jobs.SetSize(count); }
    // The procedure the band jobs of the pass in progress run.
    BandProc m_pBandProc { nullptr };

    // The modes' steps: 0 or 2 when they ran, else the failing result.
    [[nodiscard]] int32_t SmearStep(SStrokeTarget* target, vCRect* changed);
    [[nodiscard]] int32_t BlurStep(SStrokeTarget* target, vCRect* changed);
    [[nodiscard]] int32_t BlobStep(SStrokeTarget* target, vCRect* changed);

    // The smear at one position p of the path, box the dab box round it: the patch readied, then the
    // box's rows picked up and deposited. 0 or the failure.
    [[nodiscard]] int32_t SmearAt(SStrokeTarget* target, vCRPoint p, const vCRect& box);
    // Widens the canvas's dirty span of each row of the visited box by the columns its deposit mixed,
    // under one hold of the tool mutex.
    void NoteRowSpans();
    // Readies the patch for a box of w x h cells: grown (filled with the empty marker) when too small,
    // refilled at a stroke's start. 0 or the failure.
    [[nodiscard]] int32_t FillScratch(int32_t w, int32_t h);
    // The smear's passes over the rows of one visited box.
    int32_t SmearPickUpRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    int32_t SmearDepositRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    // A pick-up row behind, columns [x, end) of map row ys, copied into staged (empty cells where a tile
    // is missing or failed is set).
    static void StageSourceRow(CPaintCellMap* map, int32_t x, int32_t end, int32_t ys, bool failed, PaintCell* staged);
    // The deposit of one tile stretch onto a locked layer (each mixed cell keeps its coverage).
    void DepositLocked(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count,
        const smearrows::SDepositRow& row, smearrows::SMixedColumns* mixed) const;
    // The patch row of layer row y, with the row behind it; null when the row has no row behind it on
    // the layer.
    PaintCell* SmearPatchRow(int32_t y, int32_t* sourceRow);
    // The blur's passes.
    int32_t BlurGatherRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    int32_t BlurWriteRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    // The blobs' passes over the rows of one blob's destination box.
    int32_t BlobCopyRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    int32_t BlobDepositRows(SStrokeTarget* target, int32_t firstRow, int32_t rowCount);
    // The blob step's two halves: every blob's boxes and draws, in order (*touched and *side grow over
    // the destination boxes), then the blobs moved one after another; each 0 or the failure.
    [[nodiscard]] int32_t PlaceBlobs(int32_t count, int32_t mapW, int32_t mapH, vCRect* touched, int32_t* side);
    [[nodiscard]] int32_t MoveBlobs(SStrokeTarget* target, int32_t side);
    // Builds the 50 x 50 blob stamp for the step's shape and softness unless its keys already match.
    [[nodiscard]] int32_t BuildBlobStamp();

    // The columns of a row that a pass changed.
    struct SRowSpan {
        int32_t left { INT32_MAX };
        int32_t right { -1 };
    };
    // After a cell at column x was mixed: on a locked layer the rule that a cell never changes coverage
    // (coverage the mix took away from a0 is filled with the paper colour under the mixed colour); then
    // the column joins the row's span.
    static void Mixed(PaintCell* cell, uint32_t a0, int32_t locked, uint32_t paper, int32_t x, SRowSpan* span);
    // Widens row y's dirty span by the row's span under the tool mutex (nothing without a canvas or a
    // changed column).
    void AddRowSpan(int32_t y, const SRowSpan& span);
    // Whether the target layer is locked, and the paper colour a locked layer shows through.
    static int32_t IsTargetLocked(const SStrokeTarget* target);
    uint32_t PaperColour() const;

    // Whether the smear takes a row that crosses a tile edge whole (staged), else a tile stretch at a
    // time; both lay the same cells.
    int32_t m_fStageRows { 1 };
    // Whether steps look their weights up in a table where it pays (StepWeights), else work each out;
    // both lay the same cells.
    int32_t m_fWeightTables { 1 };
    // Whether the deposit takes each row from its first column inside the disc to its last, else over
    // the whole box; both lay the same cells and mark the same spans.
    int32_t m_fDiscColumns { 1 };

    // Settings.
    int32_t m_nMode { kModeSmear };
    float m_rEffectiveSize { 0 }; // the last effective size, before the lower limit of 3
    int32_t m_fResetScratch { 1 };
    float m_rBlurSoftness { 0.1f };
    float m_rSmearLength { 0.2f };
    float m_rBlobEdgeSoftness { 1.0f };
    float m_rBlobSize { 0.5f };
    float m_rBlobShape { 0 };
    float m_rBlobSoftness { 0.5f };
    float m_rBlobTravel { 0.5f };
    // The per-step copies after the pressure mapping (the derived tool's PrepareForStroke sets them).
    float m_rEffBlobEdgeSoftness { 1.0f };
    float m_rEffBlobSize { 0.5f };
    float m_rEffBlobShape { 0 };
    float m_rEffBlobSoftness { 0.5f };
    float m_rEffBlobTravel { 0.5f };
    float m_rSizeSnapshot { 0.2f };
    float m_rPressureFactor { 1.0f };
    float m_rEffBlurSoftness { 0.1f };
    float m_rEffSmearLength { 0.2f };
    float m_rPrevPressureFactor { 1.0f };

    // The smear patch: one cell per cell of the dab box, carried along the path.
    CPaintCellMap::CPaintCellTile m_Scratch;
    // The blur planes: premultiplied red low, coverage x 257 high; green high, blue low; thickness high,
    // sheen x 257 low; metal x 257.
    CImage m_BlurRA;
    CImage m_BlurGB;
    CImage m_BlurTS;
    CImage16 m_BlurMetal;
    // The blob stamp with the shape and softness it was built for (-1 before the first build), and the
    // copy of one blob's source cells.
    CImage16 m_BlobStamp;
    float m_rStampShapeKey { -1.0f };
    float m_rStampSoftnessKey { -1.0f };
    CPaintCellMap::CPaintCellTile m_BlobTile;
    vCArray<SBandJob> m_aSmearJobs { -1 };
    // The smear's squared horizontal distance terms of the visited box's columns, and the row behind
    // each of its rows (-1 for none).
    vCArray<float> m_aColumnTerms { -1 };
    vCArray<int32_t> m_aSourceRows { -1 };
    // The columns the deposit mixed in each row of the visited box, noted on the canvas once its bands
    // are done.
    vCArray<smearrows::SMixedColumns> m_aRowSpans { -1 };
    // The deposit weights by falloff index for the strength they were made for (NaN before the first),
    // looked up by the steps that deposit many cells.
    vCArray<int16_t> m_aDepositWeights { -1 };
    float m_rWeightsDeposit { std::numeric_limits<float>::quiet_NaN() };
    // The strength of the last steps and the disc cells they deposited at it (StepWeights).
    float m_rRunDeposit { std::numeric_limits<float>::quiet_NaN() };
    float m_rRunCells { 0 };
    vCArray<SBandJob> m_aBlurJobs { -1 };
    vCArray<SBandJob> m_aBlobJobs { -1 };

    // What the band jobs of the current pass read, set on the calling thread before they start.
    struct SSmearPass {
        vCRect clip; // the visited box cut to the layer
        int32_t scratchLeft, scratchTop; // the clip's corner in the patch
        int32_t sourceLeft; // the first column behind the clip's
        int32_t centreColumn; // the last column at or left of the position (clip.left - 1 for none)
        vCRPoint position; // the position visited
        vCRPoint direction; // the step's unit direction, (0, 0) for a step of length 0
        float h; // the dab radius
        int32_t weight; // the pick-up's mix weight 0..254
        float deposit; // the deposit's strength factor K
        uint32_t paper;
        int32_t locked;
        const int16_t* weights; // the deposit weights by falloff index, or null
    };
    SSmearPass m_Smear {};
    // The deposit weights for the step's strength, or null when the strength has deposited too few
    // cells to pay for their table (the weights are then worked out cell by cell, the same values).
    const int16_t* StepWeights(float discCells);
    struct SBlurPass {
        vCRect box; // the dab box cut to the layer
        vCRPoint centre;
        float h;
        uint32_t paper;
        int32_t locked;
        // The shared flags and values the gather merges under the tool mutex.
        int32_t notOpaque, hasCoverage, thicknessVaries, sheenVaries, metalVaries;
        int32_t thicknessSet, sheenSet, metalSet;
        uint32_t thickness, sheen, metal;
        // The planes' navigators, opened by the step on its thread and only read by the bands.
        CImNav *raNav, *gbNav, *tsNav;
        CImNav16* metalNav;
    };
    SBlurPass m_Blur {};
    // Where one blob moves: its destination box cut to the layer, the source's offset from it, the
    // uncut box's corner (the blob tile's origin), its destination centre and the stamp's rotation.
    struct SBlobPlace {
        vCRect dest;
        int32_t dx, dy;
        int32_t tileLeft, tileTop;
        vCRPoint centre;
        float cosPhi, sinPhi;
    };
    vCArray<SBlobPlace> m_aBlobPlaces { -1 };
    struct SBlobPass {
        SBlobPlace place; // the blob being moved
        vCRPoint centre; // the dab's centre
        float h; // the dab radius
        float radius; // the blob radius R
        float strength; // K
        float edge; // e = 1 - edge softness
        float edgeSoftness;
        uint32_t paper;
        int32_t locked;
    };
    // The locked stamp while a blob step runs.
    const CImNav16* m_pStampNav { nullptr };
    SBlobPass m_Blob {};
};
