// The symmetry role of a canvas without a symmetry object: the stroke's start and the expansion of
// each sample answer as the tools need, so a stroke with symmetry on paints the sample as it is.

#include <canvas/CCanvas.h>
#include <canvas/CanvasHosts.h>
#include <foundation/ResultCode.h>
#include <tools/CStrokePoint.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class SymmetryOnHost : public CCanvasSymmetryHost {
public:
    bool IsSymmetryOn(const CCanvas*) override { return true; }
};

// Shown in a view widget or not, the expansion succeeds with an empty list (the sample as it is),
// whatever the list held before.
TEST(SymmetryHost, WithoutASymmetryObjectTheSampleIsPaintedAsItIs)
{
    SymmetryOnHost host;
    CWidget widget;
    for (const bool shown : { false, true }) {
        SCOPED_TRACE(shown);
        CCanvas canvas { { .symmetry = &host } };
        if (shown)
            ASSERT_EQ(canvas.AttachToWidget(&widget), kResultOK);
        CStrokePoint sample;
        sample.x = 4.0f;
        std::vector<vCRPoint> out { { 1.0f, 2.0f } };
        EXPECT_TRUE(host.IsSymmetryOn(&canvas));
        EXPECT_EQ(host.BeginSymmetryStroke(&canvas, sample), kResultOK);
        EXPECT_EQ(host.GetSymmetryPoints(&canvas, sample, &out), kResultOK);
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
