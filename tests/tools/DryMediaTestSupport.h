#pragma once

// The dry media's test world: the golden strokes of the pencil (textured, clean line, clean line with
// Line Smoothing), the pen (translucent and opaque ink), the pastel and the chalk on a small canvas over
// a striped paper, painted through the stroke road with the scripted curve and crossing stroke of the
// brushes (tests/data/tools/brush_golden*.stroke), and compared with golden maps
// (tests/data/tools/<name>.cells, see OilBrushTestSupport.h).

#include "OilBrushTestSupport.h"

#include <tools/CChalkNew.h>
#include <tools/CCrayonNew.h>
#include <tools/CPenNew.h>
#include <tools/CPencilNew.h>

#include <canvas/CPaintCellNav.h>

#include <memory>

namespace drytest {

using brushtest::ColourBackbone;
using brushtest::LoadTimedStroke;
using brushtest::Prepare;
using stroketest::DriveStroke;
using stroketest::StrokeCanvas;
using stroketest::StrokeLayer;

enum class DryTool { TexturedPencil, CleanPencil, SmoothPencil, Pen, OpaquePen, Pastel, Chalk };

struct DryCase {
    DryTool tool;
    const char* map;
};
inline constexpr DryCase kDryCases[] = { { DryTool::TexturedPencil, "pencil_golden" },
    { DryTool::CleanPencil, "pencil_clean_golden" }, { DryTool::SmoothPencil, "pencil_smooth_golden" },
    { DryTool::Pen, "pen_golden" }, { DryTool::OpaquePen, "pen_opaque_golden" }, { DryTool::Pastel, "pastel_golden" },
    { DryTool::Chalk, "chalk_golden" } };

// A fresh tool of the kind with the golden strokes' settings.
inline std::unique_ptr<CToolBase> MakeDryTool(DryTool kind)
{
    std::unique_ptr<CToolBase> tool;
    switch (kind) {
    case DryTool::TexturedPencil:
    case DryTool::CleanPencil:
    case DryTool::SmoothPencil:
        tool = std::make_unique<CPencilNew>();
        break;
    case DryTool::Pen:
    case DryTool::OpaquePen:
        tool = std::make_unique<CPenNew>();
        break;
    case DryTool::Pastel:
        tool = std::make_unique<CCrayonNew>();
        break;
    case DryTool::Chalk:
        tool = std::make_unique<CChalkNew>();
        break;
    }
    return tool;
}

// Puts the golden strokes' settings on a tool of the kind.
inline void SetUpDryTool(DryTool kind, CToolBase& tool)
{
    Prepare(tool);
    switch (kind) {
    case DryTool::TexturedPencil:
        tool.SetSize(0.3f);
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropTilt, 0.2f), 0);
        break;
    case DryTool::CleanPencil:
    case DryTool::SmoothPencil:
        tool.SetSize(0.3f);
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropCleanLine, 1.0f), 0);
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropLineSmoothing, kind == DryTool::SmoothPencil ? 0.3f : 0.0f), 0);
        break;
    case DryTool::Pen:
    case DryTool::OpaquePen:
        tool.SetSize(0.1f);
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropOpaqueInk, kind == DryTool::OpaquePen ? 1.0f : 0.0f), 0);
        break;
    case DryTool::Pastel:
    case DryTool::Chalk:
        tool.SetSize(0.08f);
        break;
    }
}

// Vertical stripes of paper: columns of grain 230 and 20 (bilinear between them at the grain's step).
inline void StripePaper(StrokeLayer& layer)
{
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            layer.grain->PixelRow(y)[x] = static_cast<uint8_t>((x & 1) ? 230 : 20);
    layer.target.grainStrength = 200;
    layer.target.grainStep = 20000;
}

// The scene of the golden paintings: the golden curve and crossing stroke, a clock at 1 s installed as
// the program's, a 40 x 28 canvas and layer over striped paper (StripePaper), and the colour red with a
// metallic value of 0.25 installed as the tools' backbone.
template<typename Clock> struct GoldenScene {
    static constexpr int32_t kWidth = 40, kHeight = 28;

    GoldenScene() { StripePaper(layer); }
    // Whether both strokes were read (the test data are under PX_TEST_DATA).
    bool Loaded() const { return !curve.empty() && !cross.empty(); }

    const std::vector<stroketest::TimedSample> curve = LoadTimedStroke("brush_golden");
    const std::vector<stroketest::TimedSample> cross = LoadTimedStroke("brush_golden_cross");
    Clock clock { 1000 };
    ClockScope clockScope { &clock };
    StrokeCanvas canvas { kWidth, kHeight };
    StrokeLayer layer { kWidth, kHeight, 0, 200 };
    ColourBackbone backbone { 0xFFD02818u, 0.25f };
    TargetsScope targets { nullptr, &backbone };
};

// The golden strokes of the kind on a 40 x 28 layer over striped paper: the curve in red with a
// metallic value of 0.25, then (the colour turned blue and handed to the tool) the crossing stroke.
// With painter, that tool (set up by the caller, SetUpDryTool) paints instead of a fresh one.
// The threading setting and worker count are the caller's. The cells, row by row, or empty on a failure.
inline std::vector<PaintCell> PaintDryGolden(DryTool kind, CToolBase* painter = nullptr)
{
    GoldenScene<ManualClock> scene;
    if (!scene.Loaded())
        return {};
    std::unique_ptr<CToolBase> fresh;
    if (!painter) {
        fresh = MakeDryTool(kind);
        painter = fresh.get();
        SetUpDryTool(kind, *painter);
    }
    if (int32_t result = DriveStroke(*painter, scene.canvas, &scene.layer.target, scene.clock, scene.curve)) {
        ADD_FAILURE() << "the curve failed with " << result;
        return {};
    }
    scene.backbone.colour = 0xFF1830C0u;
    EXPECT_EQ(kResultOK,
        painter->OnMessage(ResourceIds::kMsgColourToTool, 0, static_cast<PXMsgWord>(scene.backbone.colour), 0, 1));
    if (int32_t result = DriveStroke(*painter, scene.canvas, &scene.layer.target, scene.clock, scene.cross)) {
        ADD_FAILURE() << "the crossing stroke failed with " << result;
        return {};
    }
    return scene.layer.Cells();
}

// The stroke coverage of every cell of the map (its transit values, 0 where none), row by row.
inline std::vector<uint16_t> TransitCoverage(CPaintCellMap* map)
{
    std::vector<uint16_t> out;
    CPaintCellNav nav(map, nullptr);
    for (int32_t y = 0; y < map->Height(); ++y) {
        nav.SeekCellAndTransit(0, y);
        for (int32_t x = 0; x < map->Width(); ++x) {
            PaintCell* cell = nullptr;
            const uint16_t* value = nav.NextTransit(&cell, 1);
            out.push_back(value ? *value : 0);
        }
    }
    return out;
}

} // namespace drytest
