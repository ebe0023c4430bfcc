#pragma once

#include <foundation/vCArray.h>
#include <tools/CToolBase.h>

#include <cstdint>
#include <vector>

class CFillGradient;
class CImageBase;
class CPaintCellMap;
struct SFillTexture;

// The fill tool (tool id 4921). A touch seeds a flood fill: the connected region of cells whose colour
// is close to the colour under the touch (in the current layer, or in all layers merged) receives
// 16-bit coverage in the current layer's transit tiles, graded toward the tolerance's limit with the
// soft edge; the stroke end folds that coverage into the cells in the current colour through the
// tool's blend mode and opacity (the transit commit), so a fill is one stroke for undo. The same tool
// carries a gradient fill (five shapes) and a texture fill (a tiled image) that paint the whole
// painting, or the selection, along the line from the stroke's first to its last sample, straight
// into the cells, in bands on the thread pool (CFillTool_Gradient.cpp). Which of the three runs is
// the fill type, which the settings block carries.
// Threads: the stroke operations run on the thread that drives the stroke; the gradient fill's band
// jobs run on thread-pool workers while it waits, each writing only its own rows; they share the
// canvas's dirty spans under the tool mutex. Owned by the backbone, which creates it through its factory.
class CFillTool : public CToolBase {
public:
    enum FillType : int32_t { kFloodFill = 0, kGradientFill = 1, kTextureFill = 2 };
    enum GradientShape : int32_t { kLinear = 0, kRadial = 1, kAngle = 2, kReflected = 3, kDiamond = 4 };
    static constexpr int32_t kShapeCount = 5;
    // The bytes of the first five values of the settings block, which every version wrote, and of all
    // twelve plain values.
    static constexpr int32_t kBaseBlockBytes = 20;
    static constexpr int32_t kBlockBytes = 48;
    // Bands of the gradient fill: at least this many rows, at most this many bands; rectangles of up
    // to kInlineRows rows are rendered on the calling thread.
    static constexpr int32_t kMinBandRows = 16;
    static constexpr int32_t kMaxBands = 8;
    static constexpr int32_t kInlineRows = 31;

    // One band of the gradient fill: the tool, the stroke target, the line's two ends (whole pixels),
    // the rows, and the job's result (always 0: a band cannot fail).
    struct SFillBandData {
        CFillTool* tool;
        SStrokeTarget* target;
        float startX, startY, endX, endY;
        vCRect band;
        int32_t result;
    };

    CFillTool();
    ~CFillTool() override;

    void ResetToDefaults() override;
    float GetEffectiveSize(const CStrokePoint&) override { return 1.0f; }
    void UpdateHeadColour() override { }
    [[nodiscard]] int32_t HandleToolCommand(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0e20f; }
    int32_t WalksCurve() override { return 0; }
    int32_t SkipsRestingDabs() override { return 1; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget* target, vCRect* changed) override;
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget* target, vCRect* changed) override;
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;
    [[nodiscard]] int32_t BeginStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample) override;
    [[nodiscard]] int32_t ProcessFinalSample(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample) override;

    // The coverage 0..65535 a cell of colour cell gets under a seed of colour seed (CPixel words) at
    // tolerance 0..1, graded with the soft edge (see CFillTool_Flood.cpp).
    static uint32_t MatchCoverage(uint32_t seed, uint32_t cell, float tolerance, int32_t soft);

    // The flood fill from the seed (x, y) over the source map's colours into the target layer's transit
    // tiles, widening the canvas's dirty spans and saving each run's undo blocks before it changes.
    // 0, or 5 when memory runs out: the fill's transit tiles are then freed and the layer is unchanged.
    [[nodiscard]] int32_t FloodFill(int32_t x, int32_t y, SStrokeTarget* target, CPaintCellMap* source);

    // The gradient or texture fill along the line from start to end (stroke points in canvas pixels):
    // 0 nothing done, 2 painted (*changed the rectangle), 5 out of memory (nothing painted).
    [[nodiscard]] int32_t FillGradient(
        SStrokeTarget* target, const CStrokePoint& start, const CStrokePoint& end, vCRect* changed);
    // Paints one band of the gradient or texture fill; the band jobs call it.
    void RenderGradientBand(SStrokeTarget* target, const vCRect& band, vCRPoint start, vCRPoint end);
    static void GradientBandJob(void* record, uintptr_t);
    // Resizes the band records to exactly n (0 frees them): 0, or 5 out of memory.
    [[nodiscard]] int32_t SetBandJobCount(int32_t n);

    // The settings, for tests and the fill tool's settings pane.
    int32_t GetFillType() const { return m_nFillType; }
    void SetFillType(int32_t type) { m_nFillType = type; }
    int32_t GetGradientShape() const { return m_nGradientShape; }
    void SetGradientShape(int32_t shape) { m_nGradientShape = shape; }
    void SetGradientReverse(int32_t on) { m_fGradientReverse = on; }
    void SetTextureFlips(int32_t flipX, int32_t flipY)
    {
        m_fTextureFlipX = flipX;
        m_fTextureFlipY = flipY;
    }
    void SetTextureScale(int32_t fixedScale, float setting)
    {
        m_fTextureFixedScale = fixedScale;
        m_rTextureScale = setting;
    }
    float GetTolerance() const { return m_rTolerance; }
    int32_t GetSoftEdge() const { return m_fSoftEdge; }
    int32_t GetCurrentLayerOnly() const { return m_fCurrentLayerOnly; }
    int32_t GetBlendMode() const { return m_nBlendMode; }
    float GetBlendOpacity() const { return m_rBlendOpacity; }
    int32_t GetBandJobCount() const { return m_aBandJobs.GetCount(); }
    const SFillBandData& GetBandJob(int32_t k) const { return m_aBandJobs[k]; }

protected:
    // The steps of a gradient or texture fill: the gradient or texture it lays (false: none to lay),
    // the default line of a tap, the texture's level and step (false: nothing to paint), and the bands
    // (0, or the failure).
    bool TakeFillPaint(SFillTexture* texture);
    void TapLine(const vCRect& rect, const SFillTexture& texture, vCRPoint* s, vCRPoint* e) const;
    bool TakeTextureLevel(const SFillTexture& texture, vCRPoint s, vCRPoint e);
    [[nodiscard]] int32_t PaintBands(SStrokeTarget* target, const vCRect& rect, vCRPoint s, vCRPoint e);
    // A band's shared values, and its two fills: the texture's cell by cell, the gradient's a row at a
    // time; each row's painted span joins the canvas's dirty spans under the tool mutex.
    struct SBandSetup;
    void RenderTextureBand(const SBandSetup& setup);
    void RenderGradientRows(const SBandSetup& setup);
    void AddRowSpan(int32_t y, int32_t first, int32_t last);
    // The texture scale of the setting s: s x 3.8 + 0.2 (0.2 .. 4.0).
    static float TextureScaleOf(float setting) { return setting * 3.8f + 0.2f; }
    // The fill's rectangle: the selection's, or the whole canvas when it is empty.
    vCRect FillRect() const;
    // The stroke's bookkeeping at the end of a step: the distance since the last dab position grows
    // and the previous position becomes the current one.
    void AdvanceDabPosition();
    // The texture command: loads the file the path names (inside the allowed folders only) as the
    // texture-fill image.
    [[nodiscard]] int32_t LoadTexture(const vCString& path);

    int32_t m_nFillType { kFloodFill };
    float m_rTolerance { 0.1f };
    int32_t m_fSoftEdge { 1 };
    int32_t m_fCurrentLayerOnly { 1 };
    int32_t m_nGradientShape { kLinear };
    int32_t m_fGradientReverse { 0 };
    int32_t m_fTextureFlipX { 0 };
    int32_t m_fTextureFlipY { 0 };
    int32_t m_fTextureFixedScale { 1 };
    float m_rTextureScale { 4.0f / 19.0f };
    int32_t m_fWriteGradient { 0 };
    int32_t m_fWriteTexture { 0 };
    int32_t m_nFillTop { 0 };
    int32_t m_nFillBottom { 0 };
    uint32_t m_SeedColour { 0 };
    vCArray<SFillBandData> m_aBandJobs { -1 };
    CStrokePoint m_StartSample;
    CStrokePoint m_EndSample;

    // What one band of the gradient or texture fill needs besides its rows, fixed before the bands run.
    struct SFillPaint {
        const CFillGradient* gradient { nullptr };
        CImageBase* texture { nullptr }; // the source level of the texture fill
        float step { 0 }; // texels of the source level per canvas pixel
        int32_t textureHeight { 0 }; // of the full-size texture image
        int32_t metal { 0 };
        int32_t sheen { 0 };
    };
    SFillPaint m_Paint;
};
