#pragma once

// The ink pen's and the gloop pen's test world: probes that stamp one nib or lay one dab at chosen
// stroke points, a clock that moves on at every reading (for the stroke-end redraw's timing), and the
// golden strokes: the brushes' scripted curve and crossing stroke (tests/data/tools/brush_golden*.stroke)
// painted on a 40 x 28 layer over striped paper, compared with golden maps (tests/data/tools/<name>.cells).

#include "DryMediaTestSupport.h"

#include <tools/CGloopPen.h>
#include <tools/CInkPen.h>

#include <foundation/GeometryHelpers.h>

#include <cmath>
#include <memory>

namespace inktest {

using brushtest::ColourBackbone;
using brushtest::LoadTimedStroke;
using brushtest::Prepare;
using stroketest::StrokeCanvas;
using stroketest::StrokeLayer;
using stroketest::TimedSample;

// A stroke canvas that also logs the undo stores the pens ask for on the stroke's own thread.
class UndoLogCanvas : public StrokeCanvas {
public:
    using StrokeCanvas::StrokeCanvas;
    void UndoStoreRegion(SStrokeTarget*, const vCRect* rect) override
    {
        std::lock_guard<std::mutex> lock(logMutex);
        undoRects.push_back(*rect);
    }
};

// A clock that moves on by a step at every reading once the step is set (0: it stands still).
class SteppingClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    uint64_t NowMicroseconds() override
    {
        const uint64_t now = ManualClock::NowMicroseconds();
        if (stepMs)
            AdvanceMs(stepMs);
        return now;
    }
    uint64_t stepMs { 0 };
};

// The stroke points of the current and previous head set by hand, and the step count.
template<typename Pen> class Probe : public Pen {
public:
    void Place(const CStrokePoint& previous, const CStrokePoint& current)
    {
        this->m_PrevHead.sample = previous;
        this->m_CurHead.sample = current;
    }
    void Place(const CStrokePoint& point) { Place(point, point); }
    void SetStepCount(int32_t count) { this->m_nStepCount = count; }
};

// The ink pen with a sample record that fails from a given sample on (-1: never).
class InkProbe : public Probe<CInkPen> {
public:
    int32_t failRecordingAt { -1 };

protected:
    int32_t RecordSample(const SRecordedSample& sample) override
    {
        if (failRecordingAt >= 0 && m_aSamples.GetCount() >= failRecordingAt)
            return kResultOutOfMemory;
        return CInkPen::RecordSample(sample);
    }
};
using GloopProbe = Probe<CGloopPen>;

// A point at (x, y) with the pressure and tilt.
inline CStrokePoint At(float x, float y, float pressure = 1.0f, float tilt = 1.0f)
{
    CStrokePoint point = stroketest::Sample(x, y, pressure);
    point.tilt = tilt;
    return point;
}

// The transit value at (x, y) of the layer's map, 0 where none.
inline uint16_t Coverage(StrokeLayer& layer, int32_t x, int32_t y)
{
    CPaintCellMap* map = layer.layer.GetCellMap();
    return drytest::TransitCoverage(map)[static_cast<size_t>(y * map->Width() + x)];
}

// The golden strokes' kinds and their maps.
enum class InkTool { RoundInk, SquareInk, SmoothRoundInk, TaperedSquareInk, Gloop };
struct InkCase {
    InkTool tool;
    const char* map;
};
inline constexpr InkCase kInkCases[] = { { InkTool::RoundInk, "ink_round_golden" },
    { InkTool::SquareInk, "ink_square_golden" }, { InkTool::SmoothRoundInk, "ink_round_smooth_golden" },
    { InkTool::TaperedSquareInk, "ink_square_taper_golden" }, { InkTool::Gloop, "gloop_golden" } };

// The golden strokes' settings of the kind on a pen of that kind.
inline void ConfigureInkTool(CToolBase& tool, InkTool kind)
{
    tool.ResetToDefaults();
    if (kind == InkTool::Gloop) {
        tool.SetSize(0.1f);
        return;
    }
    tool.SetSize(0.15f);
    const bool square = kind == InkTool::SquareInk || kind == InkTool::TaperedSquareInk;
    EXPECT_EQ(tool.SetProperty(ResourceIds::kPropSquareNib, square ? 1.0f : 0.0f), 0);
    EXPECT_EQ(tool.SetProperty(ResourceIds::kPropHeadAspect, square ? 0.5f : 0.7f), 0);
    if (kind == InkTool::SmoothRoundInk) {
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropLineSmoothing, 0.6f), 0);
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropTaper, 0.8f), 0);
    }
    if (kind == InkTool::TaperedSquareInk) {
        EXPECT_EQ(tool.SetProperty(ResourceIds::kPropTaper, 1.0f), 0);
    }
}

// A fresh pen of the kind with the golden strokes' settings.
inline std::unique_ptr<CToolBase> MakeInkTool(InkTool kind)
{
    std::unique_ptr<CToolBase> tool;
    if (kind == InkTool::Gloop)
        tool = std::make_unique<CGloopPen>();
    else
        tool = std::make_unique<CInkPen>();
    ConfigureInkTool(*tool, kind);
    return tool;
}

// A stroke through the whole road as the canvas drives it (see stroketest::DriveStroke); the clock
// moves on by endStepMs at every reading while the stroke's end is finished.
inline int32_t DriveWithEndClock(CToolBase& tool, StrokeCanvas& canvas, SStrokeTarget* target, SteppingClock& clock,
    const std::vector<TimedSample>& samples, uint64_t endStepMs)
{
    return stroketest::DriveStrokeThen(tool, canvas, target, clock, samples, 0, [&] {
        clock.stepMs = endStepMs;
        const int32_t result = tool.FinishStroke(canvas.Handle(), target);
        clock.stepMs = 0;
        return result;
    });
}

// The golden strokes of the kind on a 40 x 28 layer over striped paper: the curve in red, then (the
// colour turned blue and handed to the pen) the crossing stroke. The clock moves on by endStepMs at
// every reading while each stroke's end is finished. The threading setting and worker count are the
// caller's. The pen is a fresh one of the kind, or the caller's own (set up with ConfigureInkTool). The
// cells, row by row, or empty on a failure.
inline std::vector<PaintCell> PaintInkGolden(InkTool kind, uint64_t endStepMs = 0, CToolBase* own = nullptr)
{
    drytest::GoldenScene<SteppingClock> scene;
    if (!scene.Loaded())
        return {};
    std::unique_ptr<CToolBase> fresh = own ? nullptr : MakeInkTool(kind);
    CToolBase* pen = own ? own : fresh.get();
    if (int32_t result
        = DriveWithEndClock(*pen, scene.canvas, &scene.layer.target, scene.clock, scene.curve, endStepMs)) {
        ADD_FAILURE() << "the curve failed with " << result;
        return {};
    }
    scene.backbone.colour = 0xFF1830C0u;
    if (int32_t result
        = DriveWithEndClock(*pen, scene.canvas, &scene.layer.target, scene.clock, scene.cross, endStepMs)) {
        ADD_FAILURE() << "the crossing stroke failed with " << result;
        return {};
    }
    return scene.layer.Cells();
}

} // namespace inktest
