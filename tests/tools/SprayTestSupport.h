#pragma once

// The sprayers' test world: the golden stroke (tests/data/tools/spray_golden.stroke, "x y pressure tilt
// rotation ms" a line) painted on a 48 x 32 layer over a grain of stripes, the airbrush and glitter set
// up for each golden case, the hardness and spatter set through a settings block (they have no
// property), and a glitter that takes a traced colour from a stand-in tracing image.

#include "OilBrushTestSupport.h"

#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>
#include <tools/CAirBrushNew.h>
#include <tools/CGlitterGun.h>

#include <memory>
#include <sstream>

namespace spraytest {

using brushtest::Block;
using brushtest::Painting;
using stroketest::TimedSample;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;

// The golden stroke with its tilts and rotations.
inline std::vector<TimedSample> LoadSprayStroke()
{
    std::vector<TimedSample> samples;
    for (const std::string& line : stroketest::StrokeFileLines("spray_golden")) {
        std::istringstream fields(line);
        float x = 0, y = 0, pressure = 0, tilt = 0, rotation = 0;
        uint64_t ms = 0;
        if (fields >> x >> y >> pressure >> tilt >> rotation >> ms) {
            CStrokePoint point = stroketest::Sample(x, y, pressure);
            point.tilt = tilt;
            point.rotation = rotation;
            samples.push_back({ point, ms });
        }
    }
    return samples;
}

// A straight stroke at one pressure and tilt, 20 ms apart.
inline std::vector<TimedSample> SprayLine(
    float x0, float x1, float y, float pressure = 1.0f, float tilt = 1.0f, float step = 3.0f)
{
    std::vector<TimedSample> samples = brushtest::Line(x0, x1, y, pressure, step);
    for (TimedSample& sample : samples)
        sample.point.tilt = tilt;
    return samples;
}

// The airbrush's whole block with the given hardness and spatter and the other values as the tool has
// them; read back into the tool. 0 or the reader's result.
inline int32_t SetHardnessAndSpatter(CAirBrushNew& airbrush, float hardness, float spatter)
{
    Block block;
    block.F(airbrush.GetTiltAmount()).F(airbrush.GetFadeLength()).L(airbrush.GetNoBuildUp());
    block.L(airbrush.GetBlendMode()).F(airbrush.GetTransitOpacity()).F(hardness).F(spatter);
    FileInMemory memory(block.bytes);
    return airbrush.ReadToolSettings(memory.Stream(), static_cast<int32_t>(block.bytes.size()));
}

// A glitter whose tracing image gives a colour by position: red to the left of x = 24, a clear colour
// (no trace) in a band of rows 14..17, blue elsewhere.
class TracedGlitter : public CGlitterGun {
protected:
    bool TracingColourAt(float x, float y, uint32_t* colour) override
    {
        if (y >= 14.0f && y < 18.0f)
            *colour = 0x0000FF00u;
        else
            *colour = x < 24.0f ? 0xFFE01010u : 0xFF1010E0u;
        return true;
    }
};

enum class SprayCase { Soft, Hard, Spatter, Tilted, Fading, Square, Disc, Dome, Rumpled, Mixed, Traced };
struct SprayGolden {
    SprayCase kind;
    const char* map;
};
inline constexpr SprayGolden kSprayGoldens[] = { { SprayCase::Soft, "airbrush_soft_golden" },
    { SprayCase::Hard, "airbrush_hard_golden" }, { SprayCase::Spatter, "airbrush_spatter_golden" },
    { SprayCase::Tilted, "airbrush_tilted_golden" }, { SprayCase::Fading, "airbrush_fading_golden" },
    { SprayCase::Square, "glitter_square_golden" }, { SprayCase::Disc, "glitter_disc_golden" },
    { SprayCase::Dome, "glitter_dome_golden" }, { SprayCase::Rumpled, "glitter_rumpled_golden" },
    { SprayCase::Mixed, "glitter_mixed_golden" }, { SprayCase::Traced, "glitter_traced_golden" } };

// A fresh tool of the case with its settings.
inline std::unique_ptr<CToolBase> MakeSprayTool(SprayCase kind)
{
    if (kind <= SprayCase::Fading) {
        auto airbrush = std::make_unique<CAirBrushNew>();
        brushtest::Prepare(*airbrush);
        airbrush->SetSize(0.12f);
        switch (kind) {
        case SprayCase::Hard:
            EXPECT_EQ(SetHardnessAndSpatter(*airbrush, 1.0f, 0), kResultOK);
            break;
        case SprayCase::Spatter:
            EXPECT_EQ(SetHardnessAndSpatter(*airbrush, 0.4f, 0.6f), kResultOK);
            break;
        case SprayCase::Tilted:
            EXPECT_EQ(airbrush->SetProperty(ResourceIds::kPropTilt, 0.5f), kResultOK);
            break;
        case SprayCase::Fading:
            EXPECT_EQ(airbrush->SetProperty(ResourceIds::kPropFadeLength, 0.02f), kResultOK);
            break;
        default:
            break;
        }
        return airbrush;
    }
    std::unique_ptr<CGlitterGun> glitter
        = kind == SprayCase::Traced ? std::make_unique<TracedGlitter>() : std::make_unique<CGlitterGun>();
    brushtest::Prepare(*glitter);
    glitter->SetSize(0.15f);
    const float shapes[] = { 0, 1, 2, 3, 4, 4 };
    const int32_t index = static_cast<int32_t>(kind) - static_cast<int32_t>(SprayCase::Square);
    EXPECT_EQ(glitter->SetProperty(ResourceIds::kPropFlakeShape, shapes[index]), kResultOK);
    EXPECT_EQ(glitter->SetProperty(ResourceIds::kPropSecondSetting, 0.8f), kResultOK);
    EXPECT_EQ(
        glitter->SetProperty(ResourceIds::kPropColourVariation, kind == SprayCase::Mixed ? 0.6f : 0.2f), kResultOK);
    return glitter;
}

// Vertical stripes of paper (grain 230 and 20) at strength 200.
inline void SprayPaper(stroketest::StrokeLayer& layer)
{
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            layer.grain->PixelRow(y)[x] = static_cast<uint8_t>((x & 1) ? 230 : 20);
    layer.target.grainStrength = 200;
    layer.target.grainStep = 20000;
}

// The golden stroke of the case, twice (the second stroke from the next stroke counter), in an orange
// with metallic value 0.25. The threading setting and worker count are the caller's. The cells, row by
// row, or empty on a failure.
inline std::vector<PaintCell> PaintSprayGolden(SprayCase kind)
{
    const std::vector<TimedSample> stroke = LoadSprayStroke();
    if (stroke.empty()) {
        ADD_FAILURE() << "the golden stroke is missing";
        return {};
    }
    ManualClock clock(1000);
    ClockScope clockScope(&clock);
    stroketest::StrokeCanvas canvas(kWidth, kHeight);
    stroketest::StrokeLayer layer(kWidth, kHeight, 0, 200);
    SprayPaper(layer);
    brushtest::ColourBackbone backbone(0xFFD07018u, 0.25f);
    TargetsScope targets(nullptr, &backbone);
    std::unique_ptr<CToolBase> tool = MakeSprayTool(kind);
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (int32_t result = stroketest::DriveStroke(*tool, canvas, &layer.target, clock, stroke)) {
            ADD_FAILURE() << "the stroke failed with " << result;
            return {};
        }
    }
    return layer.Cells();
}

} // namespace spraytest
