#pragma once

#include <canvas/CPaintCellMap.h>
#include <foundation/CPixel.h>
#include <imaging/CImage16.h>
#include <tools/CToolBase.h>
#include <tools/WaterColourShapes.h>

#include <cstdint>

class CGrainRowCache;
class CImNav16;

// The watercolour (tool id 4916): transparent pigment that flows into wet paint already on the
// painting, gathers at the rim of the wet area, picks up some of the wet paint it passes and runs out
// along a stroke. It paints in its own StrokeStep (CWaterColour_Stroke.cpp), one dab per step: the
// brush's pigment buffer is blurred, the dab's wet area (the wet mask) grows from a core through wet
// paint and is softened, the dab's rectangle is stored for undo, the brush picks wet paint up into
// its buffer, and the pigment is laid into the cells (or, in coverage mode, into the stroke's
// coverage tiles, which the base folds in with blend 27 when the stroke ends) with a darker rim.
// The pigment buffer and the wet mask are fixed 60 x 60 images that hold the dab at half scale (and
// smaller for dabs above 58 cells), centred on cell 30.
// Threads: the main thread drives it; the passes of a step run as thread-pool jobs on disjoint lines
// of the buffers or rows of the painting while the driving thread waits. A pick-up band writes only
// pigment cells of its own buffer rows (a scaled-down dab's bands end where pigment rows end); the deposit
// only reads the buffers. m_mutex guards the grain range and the canvas's dirty spans.
// Owned by the backbone, which creates it through its factory.
class CWaterColour : public CToolBase {
public:
    // The side of the pigment buffer and the wet mask, and their centre cell.
    static constexpr int32_t kBufferSide = 60;
    static constexpr int32_t kBufferCentre = 30;
    // The largest half side of a dab the buffers hold at half scale; larger dabs are scaled down.
    static constexpr int32_t kLargestUnscaled = 58;

    CWaterColour();
    ~CWaterColour() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override;
    int32_t GetMediumFlag() override { return 1; }
    [[nodiscard]] int32_t ReadToolSettings(vCStream* stream, int32_t length) override;
    float MapSizeOut(float size) override;
    float MapSizeIn(float value) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 3.0f; }
    float GetMaxSize() override { return 80.0f; }
    float GetDabSpacing(float size) override { return size / 20.0f + 0.1f; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    // The settings and the values PrepareForStroke derived from them, for tests and the panes.
    float GetDilution() const { return m_rDilution; }
    float GetPigmentLoad() const { return m_rPigmentLoad; }
    float GetInversePickupResistance() const { return m_rInversePickup; }
    int32_t GetFlatWash() const { return m_fFlatWash; }
    int32_t GetCoverageMode() const { return m_fCoverageMode; }
    // Switches the coverage mode (0 or 1) and tells the interface that the property list changed.
    void SetCoverageMode(int32_t on);
    float GetStepDilution() const { return m_rStepDilution; }
    float GetStepLoad() const { return m_rStepLoad; }
    float GetStepPickup() const { return m_rStepPickup; }
    // The pigment buffer cell (x, y), 0..59 (an empty cell when the buffer has no pixels).
    PaintCell GetPigmentCell(int32_t x, int32_t y) const;
    // The depletion D of the current dab counter: 65536 in flat wash mode, else
    // max(0, 65536 - nearest(1000 dab counter (1 - Bias(load', 0.8)))).
    int32_t GetDepletion() const;

    // The wet mask along one buffer row (16.16 position py): At(px) is the mask value at (px, py) times
    // depletion / 65536 (m'), read as the pixel itself unless bilinear, and else as
    // CImNav16::SampleBilinear reads it (8-bit fractions, missing neighbours 0), with the mask's rows
    // found once per canvas row rather than per cell. The mask must be locked with 16-bit pixels.
    class MaskRow {
    public:
        MaskRow(const CImNav16* mask, int32_t py, bool bilinear, int32_t depletion);
        int32_t At(int32_t px) const { return Down(Across(px)); }

        // A read in two steps: Across(px) mixes the two mask rows at px's fraction (unless bilinear the
        // pixel itself twice), and Down mixes the pair at the row's fraction and applies the depletion.
        // Across depends only on px and the pair of rows, so rows that share the pair share it.
        struct Pair {
            int32_t top, bottom;
        };
        Pair Across(int32_t px) const;
        int32_t Down(Pair pair) const;
        int32_t Fraction() const { return m_fy; }
        int32_t Depletion() const { return m_depletion; }

    private:
        const uint16_t* m_top { nullptr };
        const uint16_t* m_bottom { nullptr };
        int32_t m_width;
        int32_t m_depletion;
        bool m_bilinear;
        int32_t m_fy;
    };

    // The buffers across the canvas rows that map onto one pair of buffer rows: each column's two rows
    // mixed at the column's fraction once (the mask's MaskRow::Across and, for a scaled dab, the
    // pigment's CPixel::BilinearAlong over the corners SamplePaintCellImage reads), so that a cell takes
    // only the mix down at its row's fraction: Mask(row, i) is row.At(positions[i]) and Pigment(i, fy) the
    // bilinear pigment sample at (positions[i], py) for any py of the pair whose 8-bit fraction is fy.
    // Columns are filled as rows ask for them and filled again when the pair changes. The storage is the
    // calling thread's: one object at a time per thread.
    class ColumnMixes {
    public:
        // count columns at the 16.16 buffer positions positions[0 .. count); a scaled dab samples the
        // pigment bilinearly.
        ColumnMixes(const int32_t* positions, int32_t count, bool scaled);
        // Columns [first, end) ready for buffer row py >> 16, the mask read through row and the pigment
        // (null: none) from the pigment buffer.
        void Cover(
            const MaskRow* row, CPaintCellMap::CPaintCellTileNav* pigment, int32_t py, int32_t first, int32_t end);
        int32_t Mask(const MaskRow& row, int32_t i) const { return row.Down({ m_top[i], m_bottom[i] }); }
        // Each column's two mask rows mixed across (Across's pair), from column 0.
        const int32_t* Tops() const { return m_top; }
        const int32_t* Bottoms() const { return m_bottom; }
        uint32_t Pigment(int32_t i, uint32_t fy) const { return m_pigment[i].At(fy); }

    private:
        void Fill(const MaskRow* row, CPaintCellMap::CPaintCellTileNav* pigment, int32_t first, int32_t end);
        const int32_t* m_positions;
        bool m_scaled;
        int32_t m_row;
        int32_t m_first { 0 }, m_end { 0 };
        int32_t* m_top;
        int32_t* m_bottom;
        CPixel::BilinearRows* m_pigment;
    };

    // The columns [first, end) of [left, right) within reach of a point: the x whose distance
    // sqrt((x - cx)^2 + dy^2), in single precision as the deposit works it, lies below reach. The
    // distance only grows away from the point, so the columns form one run; its ends are guessed in
    // double precision and settled by the single-precision test itself.
    struct Chord {
        int32_t first, end;
    };
    static Chord RowChord(float cx, float dy, float reach, int32_t left, int32_t right);

    // A canvas cell's 16.16 buffer position along one axis for a dab centred on canvas cell centre, of
    // half side bigR held in rc buffer cells: 30 + rc (canvas - centre) / 2 bigR, never falling as
    // canvas grows.
    static int32_t BufferPosition(int32_t canvas, int32_t centre, int32_t rc, int32_t bigR);
    // The first canvas row from y on (end at most) whose buffer row differs from row y - 1's.
    static int32_t PigmentRowStart(int32_t y, int32_t end, int32_t centre, int32_t rc, int32_t bigR);

protected:
    // The pigment buffer and the wet mask, made at construction; a step finds them without pixels only
    // when memory ran out then (and then ends with 5).
    CPaintCellMap::CPaintCellTile m_Pigment;
    CImage16 m_WetMask;

private:
    // The terms of one step (see CWaterColour_Stroke.cpp), set on the driving thread before any pass.
    struct SStep {
        float x { 0 }, y { 0 }; // the stroke point
        int32_t ix { 0 }, iy { 0 }; // rounded half away from zero
        float meanPressure { 0 }; // of the previous and current point, unclamped
        float r { 0 }; // the dab's radius
        int32_t bigR { 0 }; // half the side of the dab square
        int32_t rc { 0 }; // half the side of the dab in buffer cells: min(R, 58)
        vCRect dab { 0, 0, 0, 0 }; // the dab square, unclipped
        vCRect clipped { 0, 0, 0, 0 }; // cut to the canvas
        vCRect window { 0, 0, 0, 0 }; // the buffer window every pass works inside
        int32_t depletion { 65536 };
        float rim1 { 0 }, rim2 { 0 }, rim3 { 0 }; // the rim parameters A1, A2, A3
        uint32_t colour { 0 }; // the current colour
        int32_t metal { 0 }; // nearest(255 metallic)
        SStrokeTarget* target { nullptr };
        CPaintCellMap::CPaintCellTileNav* pigment { nullptr };
        CImNav16* mask { nullptr };
        int32_t grainOffsetX { 0 }, grainOffsetY { 0 };
        CGrainRowCache* grainRows { nullptr }; // the grain rows kept for this dab (null: read afresh)
        uint32_t paperColour { 0 };
        int32_t locked { 0 };
    };
    // A blur job: lines [first, first + count) of the window, along rows (1) or columns (0).
    struct SBlurJob {
        CWaterColour* tool;
        int32_t first, count, alongRows;
        int32_t result;
    };
    // A band job: rows [first, first + count) of the clipped dab; pickUp 1 for the pick-up pass.
    struct SBandJob {
        CWaterColour* tool;
        int32_t first, count, pickUp;
        int32_t result;
    };

    // The step's geometry from the head's sample (m_Step set afresh up to its clipped dab), then the dab
    // painted over the clipped square: its constants, the buffers locked, and the passes; 0 or the
    // failing result.
    void SetStepGeometry(SStrokeTarget* target, const CPaintCellMap* map);
    [[nodiscard]] int32_t PaintDab(SStrokeTarget* target);
    [[nodiscard]] int32_t RunPasses(SStrokeTarget* target);
    // The passes of a step; each 0 or 5.
    [[nodiscard]] int32_t BlurPigment();
    void BuildWetMask(const SStrokeTarget* target);
    void SpreadWetMask(const SStrokeTarget* target);
    [[nodiscard]] int32_t MeasureGrain(SStrokeTarget* target);
    [[nodiscard]] int32_t RunBands(int32_t pickUp);
    static void RunBlurJob(void* context, uintptr_t);
    static void RunBandJob(void* context, uintptr_t);
    void BlurLine(int32_t line, int32_t alongRows);
    void PickUpRow(int32_t y);
    // Deposits one row into the cells or the coverage; 0, or 5 when a coverage tile cannot be made.
    [[nodiscard]] int32_t DepositRow(CPaintCellNav* nav, ColumnMixes* mixes, int32_t y);
    // The cells of one row's chord; 0 or 5.
    struct SDepositRow;
    [[nodiscard]] int32_t WalkDepositRow(
        CPaintCellNav* nav, const ColumnMixes& mixes, const MaskRow& maskRow, SDepositRow* row);
    // m' - g of each cell of the row's chord into wet.
    void WetnessAlong(const ColumnMixes& mixes, const MaskRow& maskRow, const SDepositRow& row, int32_t* wet);
    // Lays the chord's cells whose wetness is above one half, with their shapes.
    [[nodiscard]] int32_t LayDepositRow(CPaintCellNav* nav, const ColumnMixes& mixes, const int32_t* wet,
        watershape::RowOutputs shapes, SDepositRow* row);

    // The 16.16 buffer position of canvas column x of the clipped dab (from the step's table).
    int32_t ColumnPosition(int32_t x) const;
    // A canvas cell's 16.16 buffer position along one axis.
    int32_t BufferPosition(int32_t canvas, int32_t centre) const;
    // True when the canvas cell holds wet paint (in coverage mode: stroke coverage).
    static bool IsWet(CPaintCellNav* nav, int32_t x, int32_t y, int32_t coverageMode);

    float m_rPigmentLoad { 1.0f };
    float m_rDilution { 0.5f };
    float m_rInversePickup { 0.5f };
    int32_t m_fFlatWash { 0 };
    int32_t m_fCoverageMode { 0 };
    float m_rStepDilution { 0.5f };
    float m_rStepLoad { 1.0f };
    float m_rStepPickup { 0.5f }; // Q
    SStep m_Step;
    vCArray<SBlurJob> m_aBlurJobs { -1 };
    vCArray<SBandJob> m_aBandJobs { -1 };
    // BufferPosition of every column of the clipped dab, made once per step before the passes (a step that
    // finds no memory for it ends with 5).
    vCArray<int32_t> m_aColumnPositions { -1 };
};
