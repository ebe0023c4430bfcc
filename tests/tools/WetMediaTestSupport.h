#pragma once

// The wet and thick media's test world: the golden strokes of the paint tube (the brushes' scripted
// curve, a U-turn and a tap) and of the watercolour (wet on dry, wet into wet, flat wash, coverage
// mode and a dab larger than the pigment buffer holds at half scale) on a small canvas over striped
// paper, painted through the stroke road and compared with golden maps (tests/data/tools/<name>.cells,
// see OilBrushTestSupport.h), and probes that open the two tools' state to the tests.

#include "DryMediaTestSupport.h"

#include <tools/CTubeNew.h>
#include <tools/CWaterColour.h>

#include <memory>

namespace wettest {

using brushtest::ColourBackbone;
using brushtest::LoadTimedStroke;
using brushtest::Prepare;
using stroketest::DriveStroke;
using stroketest::StrokeCanvas;
using stroketest::StrokeLayer;
using stroketest::TimedSample;

// The paint tube with its stroke state open: the dab kind, the pressures, the grain ranges and the
// travelled length that RenderDab reads.
class TubeProbe : public CTubeNew {
public:
    TubeProbe() { Prepare(*this); }
    using CTubeNew::m_CurHead;
    using CTubeNew::m_fHeadFlipped;
    using CTubeNew::m_nDabPhase;
    using CTubeNew::m_nStrokeCounter;
    using CTubeNew::m_nStrokeSeed;
    using CTubeNew::m_PrevHead;
    using CTubeNew::m_rStepLength;
    using CTubeNew::m_rStrokeDistance;
    // A single dab's state: both points at the pressure, flat paper, the kind, the dab colour as the
    // driving thread takes it before the jobs.
    void SetDab(int32_t kind, float pressure)
    {
        m_nDabPhase = kind;
        m_PrevHead.sample.pressure = pressure;
        m_CurHead.sample.pressure = pressure;
        m_PrevHead.grainMin = m_PrevHead.grainMax = 0;
        m_CurHead.grainMin = m_CurHead.grainMax = 0;
        m_nDabColour = 0xFFD02818u;
        m_nDabMetal = 64;
    }
};

// The watercolour with its buffers open: a test empties them as a failed allocation would.
class WaterProbe : public CWaterColour {
public:
    WaterProbe() { Prepare(*this); }
    using CWaterColour::m_fReloadHead;
    using CWaterColour::m_nStepCount;
    using CWaterColour::UpdateHeadColour;
    void DropWetMask()
    {
        CImage16 scratch;
        EXPECT_EQ(kResultOK, scratch.AdoptPixels(m_WetMask));
    }
    void DropPigment()
    {
        CPaintCellMap::CPaintCellTile scratch;
        EXPECT_EQ(kResultOK, scratch.AdoptPixels(m_Pigment));
    }
};

// A stroke through the whole road as the canvas drives it, the clock moving on by 2 ms before every
// catch-up call: the watercolour takes one sample per 2 ms.
inline int32_t DriveWetStroke(CToolBase& tool, StrokeCanvas& canvas, SStrokeTarget* target, ManualClock& clock,
    const std::vector<TimedSample>& samples)
{
    return DriveStroke(tool, canvas, target, clock, samples, 2);
}

// The strokes of the golden maps.
inline std::vector<TimedSample> UTurnStroke()
{
    // Right along y = 10, then sharply back along y = 12.
    std::vector<TimedSample> samples;
    for (float x = 6; x <= 30; x += 3)
        samples.push_back({ stroketest::Sample(x, 10.0f, 0.8f), 20 });
    for (float x = 30; x >= 8; x -= 3)
        samples.push_back({ stroketest::Sample(x, 12.0f, 0.6f), 20 });
    return samples;
}
inline std::vector<TimedSample> TapStroke(float x, float y, float pressure)
{
    return { { stroketest::Sample(x, y, pressure), 0 } };
}

enum class WetCase { Tube, WaterDry, WaterWet, WaterFlat, WaterCoverage, WaterLarge };
struct WetGolden {
    WetCase kind;
    const char* map;
};
inline constexpr WetGolden kWetCases[] = { { WetCase::Tube, "tube_golden" },
    { WetCase::WaterDry, "watercolour_dry_golden" }, { WetCase::WaterWet, "watercolour_wet_golden" },
    { WetCase::WaterFlat, "watercolour_flat_golden" }, { WetCase::WaterCoverage, "watercolour_coverage_golden" },
    { WetCase::WaterLarge, "watercolour_large_golden" } };

// The golden painting of the case on a 40 x 28 layer over striped paper (columns of grain 230 and 20,
// strength 200), with the colour red and metallic 0.25, turned blue for the later strokes:
//   tube: the curve, a U-turn, a tap (size 0.12);
//   watercolour: the curve on dry paper (wet on dry); then, for wet into wet, flat wash and coverage
//   mode, the crossing stroke over the wet curve; the large dab: a short stroke at size 1.6 over the
//   wet curve, whose dabs are wider than 58 cells and pick the curve's paint up.
// With painter, that tool (fresh, of the case's class) paints instead. The threading setting and worker
// count are the caller's. The cells row by row, or empty on a failure.
inline std::vector<PaintCell> PaintWetGolden(WetCase kind, CToolBase* painter = nullptr)
{
    drytest::GoldenScene<ManualClock> scene;
    if (!scene.Loaded())
        return {};
    std::unique_ptr<CToolBase> fresh;
    CToolBase* tool = painter;
    std::vector<std::vector<TimedSample>> strokes;
    if (!tool) {
        if (kind == WetCase::Tube)
            fresh = std::make_unique<TubeProbe>();
        else
            fresh = std::make_unique<WaterProbe>();
        tool = fresh.get();
    }
    if (kind == WetCase::Tube) {
        tool->SetSize(0.12f);
        strokes = { scene.curve, UTurnStroke(), TapStroke(10.0f, 5.0f, 0.9f) };
    } else {
        tool->SetSize(0.2f);
        strokes = { scene.curve };
        if (kind == WetCase::WaterWet || kind == WetCase::WaterFlat || kind == WetCase::WaterCoverage)
            strokes.push_back(scene.cross);
        if (kind == WetCase::WaterFlat) {
            EXPECT_EQ(kResultOK, tool->SetProperty(ResourceIds::kPropFlatWash, 1.0f));
        }
        if (kind == WetCase::WaterCoverage) {
            EXPECT_EQ(kResultOK, tool->SetProperty(ResourceIds::kPropCoverageMode, 1.0f));
        }
        if (kind == WetCase::WaterLarge)
            strokes.push_back({ scene.curve.begin() + 5, scene.curve.begin() + 10 });
    }
    for (size_t i = 0; i < strokes.size(); ++i) {
        if (i == 1) {
            scene.backbone.colour = 0xFF1830C0u;
            EXPECT_EQ(kResultOK,
                tool->OnMessage(ResourceIds::kMsgColourToTool, 0, static_cast<PXMsgWord>(scene.backbone.colour), 0, 1));
        }
        if (i == 1 && kind == WetCase::WaterLarge)
            tool->SetSize(1.6f);
        if (int32_t result = DriveWetStroke(*tool, scene.canvas, &scene.layer.target, scene.clock, strokes[i])) {
            ADD_FAILURE() << "stroke " << i << " failed with " << result;
            return {};
        }
    }
    return scene.layer.Cells();
}

} // namespace wettest
