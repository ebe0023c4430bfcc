// Headless, through the touch pipeline: a finger drag on the screen reaches the canvas's view widget
// through the main window, and the sticker spray stamps stickers into the paint layer along it; the
// same drag replayed from the same stroke counter and generator stamps the same cells.

#include "../tools/TouchCanvasTestSupport.h"

#include "StickerTestSupport.h"

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>

#include <canvas/CPaintCellMap.h>

#include <stickers/CStickerGun.h>
#include <stickers/CStickerLayer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 120;
constexpr int32_t kOriginX = 100;
constexpr int32_t kOriginY = 150;

// The backbone as the spray asks it: an opaque orange foreground.
class OrangeBackbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        if (id == ResourceIds::kMsgForegroundColour && data) {
            float* out = reinterpret_cast<float*>(data);
            out[0] = 1.0f;
            out[1] = 0.5f;
            out[2] = 0.1f;
            out[6] = 1.0f;
        }
        return 0;
    }
};

class StickerSprayTouch : public touchtest::TouchCanvasTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenCanvas(kWidth, kHeight));
        spray.SetCurrentSheet(sheet->Handle());
        spray.SetSize(6.0f);
        SelectTool(&spray);
        ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
        canvas.SetViewOrigin(kOriginX, kOriginY, 0);
    }
    // A drag along canvas row 60 from x = 20 to 180, moves 20 ms apart.
    void Drag()
    {
        touchtest::DragAlongRow60(rig.display, kOriginX, kOriginY, [this](uint64_t ms) { Advance(ms); });
        ASSERT_NO_FATAL_FAILURE(FinishEnd(spray));
        ASSERT_EQ(spray.HasDeferredEnd(), 0);
    }
    std::vector<uint32_t> Colours()
    {
        std::vector<uint32_t> out;
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const PaintCell* cell = nav.NextCell(1);
                out.push_back(cell ? cell->colour : 0u);
            }
        }
        return out;
    }

    OrangeBackbone colours;
    TargetsScope targets { nullptr, &colours };
    std::unique_ptr<CStickerSheet> sheet { stickertest::MakeTwoStickerSheet() };
    CStickerGun spray;
};

// The canvas's hosts of the touch tests: the compositor, the tools, and the undo steps begun and the
// sticker records made.
class RecordingHost : public CompositorBackbone, public CToolCanvasHost, public CCanvasUndoHost {
public:
    void BeginStep(int32_t stepType, int32_t, int32_t) override { steps.push_back(stepType); }
    void RecordStickerAdded(int32_t layerIndex, PXMsgWord, PXMsgWord) override { added.push_back(layerIndex); }
    std::vector<int32_t> steps;
    std::vector<int32_t> added;
};

// The same window and canvas with a sticker layer over the paint layer, current.
class StickerSprayOnStickerLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.result, 0);
        host.compositor = &renderer;
        ASSERT_EQ(renderer.Init(), kResultOK);
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(kWidth, kHeight), kResultOK);
        paint = new CLayer;
        ASSERT_EQ(paint->SetSize(kWidth, kHeight), 0);
        ASSERT_EQ(canvas.GetLayerManager()->GetLayers().Add(paint), kResultOK);
        stickers = new CStickerLayer(&canvas);
        ASSERT_EQ(stickers->SetSize(kWidth, kHeight), 0);
        ASSERT_EQ(canvas.GetLayerManager()->GetLayers().Add(stickers), kResultOK);
        canvas.GetLayerManager()->SetCurrentLayer(1);
        spray.SetCurrentSheet(sheet->Handle());
        spray.SetSize(6.0f);
        canvas.SetCurrentTool(&spray);
        Advance(1000);
        ASSERT_EQ(canvas.AttachToWidget(rig.canvas), kResultOK);
        canvas.SetViewOrigin(kOriginX, kOriginY, 0);
    }
    void Advance(uint64_t ms)
    {
        clock.AdvanceMs(ms);
        rig.display.AdvanceTime(static_cast<double>(ms) / 1000.0);
    }

    ManualClock clock { 0 };
    ClockScope clockScope { &clock };
    MainWindowRig rig;
    RecordingHost host;
    canvastest::CountingRenderer renderer;
    CCanvas canvas { { .compositor = &host, .undo = &host, .tools = &host } };
    CLayer* paint { nullptr };
    CStickerLayer* stickers { nullptr };
    OrangeBackbone colours;
    TargetsScope targets { nullptr, &colours };
    std::unique_ptr<CStickerSheet> sheet { stickertest::MakeTwoStickerSheet() };
    CStickerGun spray;
};

} // namespace

TEST_F(StickerSprayOnStickerLayer, ADragPlacesInstancesOnTheStickerLayerInOneStickerStep)
{
    touchtest::DragAlongRow60(rig.display, kOriginX, kOriginY, [this](uint64_t ms) { Advance(ms); });
    for (int32_t i = 0; i < 20 && spray.HasDeferredEnd(); ++i) {
        Advance(16);
        ASSERT_EQ(rig.Window()->Idle(), kResultOK);
    }
    // The sticker layer stays the target: its instances, no new paint layer, nothing on the paint layer.
    EXPECT_GT(stickers->InstanceCount(), 3);
    EXPECT_EQ(stickers->InstanceCount(), spray.PlacementCount());
    EXPECT_EQ(canvas.GetLayerManager()->GetCount(), 2);
    EXPECT_NE(paint->GetCellMap()->IsEmpty(), 0);
    // One sticker step (type 27) holding a record per instance on layer 1.
    ASSERT_EQ(host.steps.size(), 1u);
    EXPECT_EQ(host.steps[0], 27);
    EXPECT_EQ(host.added, std::vector<int32_t>(static_cast<size_t>(stickers->InstanceCount()), 1));
}

TEST_F(StickerSprayTouch, ADragStampsStickersAlongItAndAReplayStampsTheSameCells)
{
    const RandomState seed = spray.GetRandomState();
    const int32_t counter = spray.GetStrokeCounter();
    ASSERT_NO_FATAL_FAILURE(Drag());
    EXPECT_GT(spray.PlacementCount(), 3);
    const std::vector<uint32_t> first = Colours();
    int32_t stamped = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (first[static_cast<size_t>(y * kWidth + x)] >> 24 == 0)
                continue;
            ++stamped;
            // Stickers lie along the finger's row, within their size and scatter of it.
            EXPECT_LT(std::abs(y - 60), 40) << x << "," << y;
        }
    }
    EXPECT_GT(stamped, 200);

    // The same drag from the same counter and generator, on the emptied layer.
    layer->GetCellMap()->Clear();
    spray.SetRandomState(seed);
    ASSERT_EQ(spray.SetStrokeCounter(counter), kResultOK);
    Advance(1000);
    ASSERT_NO_FATAL_FAILURE(Drag());
    EXPECT_EQ(Colours(), first);
}
