// Region compositing: the stack composited into a rectangle with one layer drawn through the transform
// state (identity, move, mirror, turn, quad), the same pixels in bands on any worker count, and the
// stack composited into cells for the cloner.

#include "CanvasViewTestSupport.h"

#include <canvas/LayerTransformHost.h>
#include <tests/canvas/LayerTransformTestSupport.h>

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>

#include <vector>

namespace {

using canvastest::Cell;
using canvastest::PaintRect;
using canvastest::Pixels;

class RegionComposite : public canvastest::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        MakePainting(64, 48);
        // A small opaque block on the top layer, the one to transform.
        PaintRect(*m_top, { 10, 10, 14, 14 }, Cell(0xFF00FF00));
        m_renderer.ResetTransform();
    }

    std::vector<uint32_t> Region(const vCRect& rect)
    {
        CImage out(64, 48);
        EXPECT_EQ(m_renderer.RenderRegion(&out, m_canvas.GetLayerManager(), &rect, 1, 0), kResultOK);
        return Pixels(&out);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int32_t x, int32_t y)
    {
        return p[static_cast<size_t>(y * 64 + x)];
    }
};

TEST_F(RegionComposite, IdentityIsTheUnlitComposite)
{
    m_renderer.SetLighting(0);
    CImage composite(64, 48);
    ASSERT_EQ(m_renderer.Composite(&composite, &m_canvas, 1, 0, -2, nullptr, 0), kResultOK);
    EXPECT_EQ(Region({ 0, 0, 64, 48 }), Pixels(&composite));
}

TEST_F(RegionComposite, MoveMirrorAndTurnPlaceTheLayer)
{
    const std::vector<uint32_t> still = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(still, 10, 10), 0xFF00FF00u);

    // A move by (5, 3) copies the cells there; the old place shows what lies below.
    m_renderer.TransformState().aWords[0] = 5;
    m_renderer.TransformState().aWords[1] = 3;
    std::vector<uint32_t> moved = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(moved, 15, 13), 0xFF00FF00u);
    EXPECT_EQ(At(moved, 18, 16), 0xFF00FF00u);
    EXPECT_NE(At(moved, 10, 10), 0xFF00FF00u);

    // Mirrored about the layer's centre: columns 10..13 land on 50..53.
    m_renderer.ResetTransform();
    m_renderer.TransformState().bFlipX = 1;
    std::vector<uint32_t> mirrored = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(mirrored, 50, 10), 0xFF00FF00u);
    EXPECT_EQ(At(mirrored, 53, 13), 0xFF00FF00u);
    EXPECT_NE(At(mirrored, 10, 10), 0xFF00FF00u);

    // Half a turn about the centre (32, 24): the block lands on 50..53 x 34..37.
    m_renderer.ResetTransform();
    m_renderer.TransformState().fAngle = 0.5f;
    std::vector<uint32_t> turned = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(turned, 51, 35), 0xFF00FF00u);
    EXPECT_NE(At(turned, 11, 11), 0xFF00FF00u);

    // A quad half the size of the source maps the block to half its place.
    m_renderer.ResetTransform();
    CPX3Renderer::STransformState& t = m_renderer.TransformState();
    t.nDistortionMode = 1;
    t.rSource = { 0, 0, 64, 48 };
    t.aQuad[0] = { 0, 0 };
    t.aQuad[1] = { 32, 0 };
    t.aQuad[2] = { 32, 24 };
    t.aQuad[3] = { 0, 24 };
    std::vector<uint32_t> quad = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(quad, 5, 5) & 0xFF00FF00u, 0xFF00FF00u);
    EXPECT_NE(At(quad, 12, 12), 0xFF00FF00u);
    t.nDistortionMode = 2;
    std::vector<uint32_t> bilinear = Region({ 0, 0, 64, 48 });
    EXPECT_EQ(At(bilinear, 5, 5) & 0xFF00FF00u, 0xFF00FF00u);
}

TEST_F(RegionComposite, LockedLayersDoNotMoveAndOutsideRectanglesDrawNothing)
{
    m_top->SetPositionLocked(1);
    m_renderer.TransformState().aWords[0] = 5;
    EXPECT_EQ(At(Region({ 0, 0, 64, 48 }), 10, 10), 0xFF00FF00u);

    CImage out(64, 48);
    const uint32_t sentinel = 0x12345678;
    CImNav(&out).Fill(&sentinel);
    const vCRect outside { 100, 100, 120, 120 };
    EXPECT_EQ(m_renderer.RenderRegion(&out, m_canvas.GetLayerManager(), &outside, 1, 0), kResultOK);
    for (uint32_t p : Pixels(&out))
        ASSERT_EQ(p, sentinel);
    // Only the rectangle is drawn.
    const vCRect part { 8, 8, 16, 16 };
    EXPECT_EQ(m_renderer.RenderRegion(&out, m_canvas.GetLayerManager(), &part, 1, 0), kResultOK);
    EXPECT_EQ(Pixels(&out)[0], sentinel);
    EXPECT_EQ(Pixels(&out)[static_cast<size_t>(10 * 64 + 10)], 0xFF00FF00u);
}

TEST_F(RegionComposite, BandsGiveTheSamePixelsOnEveryWorkerCount)
{
    m_renderer.TransformState().fAngle = 0.1f;
    m_renderer.TransformState().fScaleX = 1.5f;
    const int32_t saved = g_nWorkerCount.load();
    g_nWorkerCount = 1;
    const std::vector<uint32_t> one = Region({ 0, 0, 64, 48 });
    for (int32_t workers : { 2, 4, 8 }) {
        g_nWorkerCount = workers;
        EXPECT_EQ(Region({ 0, 0, 64, 48 }), one) << workers;
    }
    g_nWorkerCount = saved;
}

TEST_F(RegionComposite, CloneCellsCarryTheCompositeColourAndCombinedThickness)
{
    m_renderer.SetLighting(0);
    CImage composite(64, 48);
    ASSERT_EQ(m_renderer.Composite(&composite, &m_canvas, 1, 0, -2, nullptr, 0), kResultOK);
    const std::vector<uint32_t> expected = Pixels(&composite);
    std::vector<PaintCell> cells(64 * 3);
    const vCRect run { 0, 0, 64, 48 };
    // Rows 15..17 cross the half-covering bar (rows 16..24, thickness 3000 at alpha 0x80).
    ASSERT_EQ(m_renderer.CompositeCellsForClone(&m_canvas, &run, 15, 17, cells.data(), 64), kResultOK);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(cells[static_cast<size_t>(r * 64 + x)].colour, expected[static_cast<size_t>((15 + r) * 64 + x)])
                << x << "," << 15 + r;
    // w = (0x80 x 256) >> 8 = 128: the height 3000 x 128, kept as thickness >> 8 = 1500.
    EXPECT_EQ(cells[0].thickness, 0);
    EXPECT_EQ(cells[64 + 40].thickness, 1500);
    EXPECT_EQ(m_renderer.CompositeCellsForClone(&m_canvas, nullptr, 0, 0, cells.data(), 64), kResultBadArgument);
}

// A running layer transform previewed step after step: after each preview the composite equals the
// painting composited whole with the layer drawn through that step's record, so the area an earlier
// preview drew the layer into is drawn again and nothing outside the layer's areas changes.
TEST_F(RegionComposite, APreviewRedrawsWhereTheLayerWasAndWhereItIs)
{
    class Log : public vCCmdTarget {
    public:
        int32_t OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override { return 0; }
    } backbone;
    SetBackboneTarget(&backbone);
    m_renderer.SetLighting(0);
    ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -2, nullptr, 0), kResultOK);
    const std::vector<uint32_t> still = Pixels(m_canvas.GetCompositeImage());
    // The host outlives the layer, which holds it until it goes.
    static transformtest::FakeHost host;
    host.canvas = { 64, 48 };
    ASSERT_EQ(m_top->Transform(&host), kResultOK);
    CXFormInfo record = host.started;
    (void)host.callback(host.target, 1, 0, &record, 0);

    struct Step {
        const char* what;
        float turns, scale;
        vCRPoint position;
    };
    const Step steps[] = {
        { "moved by (6, 4)", 0.0f, 1.0f, { 6, 4 } },
        { "a quarter turn at half size", 0.25f, 0.5f, { 6, 4 } },
        { "moved back a little", 0.0f, 1.0f, { -3, 0 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        record.fRotation = step.turns;
        record.ptScale = { step.scale, step.scale };
        record.ptPosition = step.position;
        (void)host.callback(host.target, 1, 0, &record, 3);
        EXPECT_EQ(m_canvas.PreviewLayerTransform(m_top), kResultOK);
        const std::vector<uint32_t> shown = Pixels(m_canvas.GetCompositeImage());
        const std::vector<uint32_t> whole = Region({ 0, 0, 64, 48 });
        for (size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(shown[i], whole[i]) << i % 64 << "," << i / 64;
        EXPECT_NE(shown, still);
    }
    // Another layer, or no running transform, shows nothing.
    const std::vector<uint32_t> before = Pixels(m_canvas.GetCompositeImage());
    EXPECT_EQ(m_canvas.PreviewLayerTransform(m_bottom), kResultOK);
    m_top->EndTransformSession();
    EXPECT_EQ(m_canvas.PreviewLayerTransform(m_top), kResultOK);
    EXPECT_EQ(Pixels(m_canvas.GetCompositeImage()), before);
}

} // namespace
