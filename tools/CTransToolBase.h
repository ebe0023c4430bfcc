#pragma once

#include <foundation/ResultCode.h>

#include <tools/CToolBase.h>

// The whole of the move, rotate and zoom tools: they paint nothing (the canvas moves, rotates and
// scales the view while one of them is current). The tool carries one on/off setting with its
// property (3000000102), a transform mode 0..2 that its settings block keeps and announces to the
// backbone when read, and a message value that message 0xFF00113E sets for the length of one
// interface notice.
// Threads: main thread. Owned like every tool by the backbone.
class CTransToolBase : public CToolBase {
public:
    CTransToolBase() = default;

    void ResetToDefaults() override;
    [[nodiscard]] int32_t HandleToolCommand(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t ReadToolSettings(vCStream* stream, int32_t length) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 1.0f; }
    float GetDabSpacing(float) override { return 1.0f; }
    [[nodiscard]] int32_t BeginToolStroke(SStrokeTarget*, vCRect*) override { return kResultOK; }
    [[nodiscard]] int32_t StrokeStep(SStrokeTarget*, vCRect*) override { return kResultOK; }
    [[nodiscard]] int32_t EndToolStroke(SStrokeTarget*, vCRect*) override { return kResultOK; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList* list) override;
    ToolSettingTable SettingTable() const override;

    int32_t GetTransformFlag() const { return m_fTransformFlag; }
    int32_t GetMessageValue() const { return m_nMessageValue; }
    int32_t GetTransformMode() const { return m_nTransformMode; }

protected:
    int32_t m_fTransformFlag { 0 };
    int32_t m_nMessageValue { 1 };
    int32_t m_nTransformMode { 0 };
};

// The three view-transform tools: the base with its tool id; they are no painting tools.
class CMoveTool : public CTransToolBase {
public:
    CMoveTool();
};

class CRotateTool : public CTransToolBase {
public:
    CRotateTool();
};

class CZoomTool : public CTransToolBase {
public:
    CZoomTool();
};
