#pragma once

#include <tools/CToolBase.h>

#include <cstdint>

class CBackdrop;

// The selection tool (tool id 4922). It keeps the selection settings (a mode 0..5, where 5 is the brush
// selection, an operation 0..4, two values, three flags and the brush value) and saves them in the
// tool settings; it paints nothing and draws no selection itself. Its stroke steps and dab renderer do
// nothing, it publishes no properties, and every question about the selection answers that nothing is
// selected (GetSelectionRect gives -1 on all four sides), so the fill tool and the layer commands work
// on the whole painting.
// Threads: main thread. Owned by the backbone, which creates it through its factory.
class CSelectionTool : public CToolBase {
public:
    static constexpr int32_t kBrushSelectionMode = 5;
    static constexpr int32_t kEraseOperation = 2;
    static constexpr float kMinWidth = 2.5f;
    static constexpr float kMaxWidth = 75.0f;
    // The bytes of the settings block: nine 4-byte values.
    static constexpr int32_t kBlockBytes = 36;

    CSelectionTool();
    ~CSelectionTool() override;

    void ResetToDefaults() override;
    void RegisterPropertySets() override;
    void PrepareForStroke() override;
    float GetEffectiveSize(const CStrokePoint& point) override;
    void UpdateHeadColour() override { }
    [[nodiscard]] int32_t HandleToolCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        return kResultOK;
    }
    void RecomputeDerived() override { }
    float GetMinSize() override { return kMinWidth; }
    float GetMaxSize() override { return kMaxWidth; }
    float GetDabSpacing(float size) override { return 1.0f + size / 16.0f; }
    int32_t WalksCurve() override { return 1; }
    int32_t SkipsRestingDabs() override { return m_fSelectNoRestingDabs; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget*, vCRect*) override { return kResultOK; }
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget*, vCRect*) override { return 2; }
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget*, vCRect*) override { return kResultOK; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    ToolSettingTable SettingTable() const override;

    // What the canvas's pointer handler returns in a mode other than the brush selection: 0.
    int32_t HandleShapePointer() { return kResultOK; }
    // A polygon a script gives (closed, in painting coordinates): the selection is not kept by this
    // tool, so nothing is selected; 0.
    int32_t RunScriptedSelection(const vCRPoint* /* points */, int32_t /* count */, int32_t /* option */)
    {
        return kResultOK;
    }
    // The canvas's follow-up of a view change: nothing to follow, 0.
    int32_t SyncCanvasSelection(CCanvas*, CBackdrop*) { return kResultOK; }
    // The selection's bounds: nothing is selected, so all four sides are -1.
    static void GetSelectionRect(vCRect* out);

    int32_t GetSelectMode() const { return m_nSelectMode; }
    void SetSelectMode(int32_t mode) { m_nSelectMode = mode; }
    int32_t GetSelectOp() const { return m_nSelectOp; }
    void SetSelectOp(int32_t op) { m_nSelectOp = op; }
    float GetSelectBrushValue() const { return m_rSelectBrushValue; }
    float GetEffectiveBrushValue() const { return m_rEffSelectBrushValue; }
    float GetSelectWidth() const { return m_rSelectWidth; }

protected:
    int32_t m_nSelectMode { 0 };
    int32_t m_nSelectOp { 0 };
    float m_rSelectValueA { 0 };
    float m_rSelectValueB { 0.1f };
    int32_t m_fSelectFlagA { 1 };
    int32_t m_fSelectFlagB { 0 };
    int32_t m_fSelectNoRestingDabs { 0 };
    float m_rSelectBrushValue { 0.5f };
    float m_rSelectWidth { 0 };
    float m_rEffSelectBrushValue { 0.5f };
};

// Switches a selection tool's operation to erase (2) for as long as the guard lives and puts the
// operation it had back when the guard ends. Script playback wraps the playback of a selection stroke
// recorded with the erase flag in one; its one owner ends it when the stroke is over (one guard at a
// time, so the operation put back is the one from before the stroke).
// Threads: main thread. Owned by whoever made it (RAII); it does not own the tool, which outlives it.
class CTmpErase {
public:
    explicit CTmpErase(CSelectionTool* tool);
    ~CTmpErase();
    CTmpErase(const CTmpErase&) = delete;
    CTmpErase& operator=(const CTmpErase&) = delete;

private:
    CSelectionTool* m_pTool;
    int32_t m_nPreviousOp;
};
