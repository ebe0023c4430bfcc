// The display's draw hook and region compositing in bands on a real pool of 2, 4 and 8 workers give the
// pixels of one thread. Run under ThreadSanitizer (label concurrency): bands share the canvas, the
// composite and the stack read-only and write disjoint rows.

#include "../CanvasViewTestSupport.h"

#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>

#include <vector>

namespace {

using canvastest::Pixels;

// Gives each test its own thread pool as the application pool and puts the global worker count
// back afterwards. Each test renders once with the count at 1 as the reference, then raises the
// count and compares whole images.
class CanvasDisplayThreads : public canvastest::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        // The tests overwrite this global and leave it at their last value, 8, so it is kept for
        // TearDown.
        m_savedWorkers = g_nWorkerCount.load();
        CThreadPool::SetAppPool(&m_pool);
    }
    void TearDown() override
    {
        // The pool is a fixture member, destroyed after TearDown, so the global pointer must let
        // go of it first.
        CThreadPool::SetAppPool(nullptr);
        g_nWorkerCount = m_savedWorkers;
        CanvasFixture::TearDown();
    }

    CThreadPool m_pool { 8 };
    int32_t m_savedWorkers { 1 };
};

TEST_F(CanvasDisplayThreads, BandsDrawTheSamePixelsOnEveryWorkerCount)
{
    MakePainting(160, 120);
    canvastest::WidgetTree tree(240, 200, { 0, 0, 240, 200 });
    m_canvas.SetViewWidget(tree.view);
    const vCRect all { 0, 0, 240, 200 };
    // The 160 x 120 painting scales to 160 x 120, 80 x 60 and 272 x 204, so it is both smaller and
    // larger than the 240 x 200 view.
    for (float zoom : { 1.0f, 0.5f, 1.7f }) {
        for (float turns : { 0.0f, 0.1f }) {
            m_canvas.SetZoom(zoom, 0);
            m_canvas.SetViewRotation(turns, 0);
            m_canvas.SetViewOrigin(20, 15, 0);
            // The reference is redrawn for each zoom and rotation, since both change the pixels.
            g_nWorkerCount = 1;
            CImage one(240, 200);
            ASSERT_EQ(CCanvas::DrawHook(&m_canvas, tree.view, all, &one, 255), kResultOK);
            const std::vector<uint32_t> expected = Pixels(&one);
            for (int32_t workers : { 2, 4, 8 }) {
                g_nWorkerCount = workers;
                CImage banded(240, 200);
                ASSERT_EQ(CCanvas::DrawHook(&m_canvas, tree.view, all, &banded, 255), kResultOK);
                EXPECT_EQ(Pixels(&banded), expected) << zoom << " " << turns << " " << workers;
            }
        }
    }
    // The tree is local while the canvas belongs to the fixture, so the canvas must drop the view
    // before the tree goes.
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasDisplayThreads, RegionBandsMatchOneThread)
{
    MakePainting(160, 120);
    m_renderer.ResetTransform();
    // With a rotation, one output row crosses many source rows, so bands read beyond their own
    // rows.
    m_renderer.TransformState().fAngle = 0.2f;
    m_renderer.TransformState().fScaleY = 0.7f;
    const vCRect all { 0, 0, 160, 120 };
    g_nWorkerCount = 1;
    CImage one(160, 120);
    ASSERT_EQ(m_renderer.RenderRegion(&one, m_canvas.GetLayerManager(), &all, 1, 0), kResultOK);
    for (int32_t workers : { 2, 8 }) {
        g_nWorkerCount = workers;
        CImage banded(160, 120);
        ASSERT_EQ(m_renderer.RenderRegion(&banded, m_canvas.GetLayerManager(), &all, 1, 0), kResultOK);
        EXPECT_EQ(Pixels(&banded), Pixels(&one)) << workers;
    }
}

} // namespace
