// A finger gives no pressure: the canvas paints its strokes at the tool's synthetic pressure, and the
// lift must keep it. Through the whole application on a headless screen a finger stroke with the oil
// brush and with the gloop pen keeps its width to the lift, where a lift at the mapped no-pressure value
// (half pressure) narrowed the oil's last stretch and faded the gloop line out before its end.

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

namespace {

// The painted cells of the layer: per column between the first and the last painted column, the number
// of painted cells.
std::vector<int32_t> PaintedHeights(CPaintCellMap* map)
{
    CPaintCellNav nav(map, nullptr);
    std::vector<int32_t> heights(static_cast<size_t>(map->Width()), 0);
    int32_t first = map->Width(), last = -1;
    for (int32_t y = 0; y < map->Height(); ++y) {
        for (int32_t x = 0; x < map->Width(); ++x) {
            const PaintCell* cell = nav.SeekCell(x, y);
            if (cell && cell->Alpha() != 0) {
                ++heights[static_cast<size_t>(x)];
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    if (last < first)
        return {};
    return std::vector<int32_t>(heights.begin() + first, heights.begin() + last + 1);
}

// The mean of heights over the fraction from..to of their length.
double MeanHeight(const std::vector<int32_t>& heights, double from, double to)
{
    const size_t a = static_cast<size_t>(static_cast<double>(heights.size()) * from);
    const size_t b = static_cast<size_t>(static_cast<double>(heights.size()) * to);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += heights[i];
    return b > a ? sum / static_cast<double>(b - a) : 0.0;
}

} // namespace

TEST(FingerStrokeEndWhole, AFingerStrokeKeepsItsWidthToTheLift)
{
    for (int32_t id : { 4900, 4918 }) { // the oil brush, the gloop pen
        SCOPED_TRACE(id);
        TempDir home;
        wholeapp::WholeSession session(home.Path());
        CHCRBackbone* backbone = session.ReadyForFingers();
        ASSERT_NE(backbone, nullptr);
        ASSERT_EQ(kResultOK, backbone->OnMessage(ResourceIds::kMsgSelectTool, 0, id, 0, 1));
        session.Stroke({ 300, 300 }, { 700, 300 });
        session.Wait(0.5);
        CLayerManager* layers = session.Canvas()->GetLayerManager();
        auto* layer = dynamic_cast<CLayer*>(layers->GetLayerAt(layers->GetCurrent()));
        ASSERT_NE(layer, nullptr);
        const std::vector<int32_t> heights = PaintedHeights(layer->GetCellMap());
        ASSERT_GT(heights.size(), 200u) << "the stroke painted too little";
        // The start grows in and the oil's end tapers: compare the stretches after the one and before
        // the other.
        const double early = MeanHeight(heights, 0.10, 0.30);
        const double late = MeanHeight(heights, 0.75, 0.95);
        EXPECT_GT(early, 5.0);
        EXPECT_GE(late, 0.9 * early) << "the line narrows toward the lift: " << early << " then " << late;
    }
}
