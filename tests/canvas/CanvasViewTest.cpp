// The canvas's view operations on a widget tree: zoom clamps at every entry point, rotation, the
// mappings against the widget's origin, zooming about the parent's centre, zoom steps through the
// zoom notice, clamping, invalidation of rotated and mirrored areas, and panning without compositing.

#include "CanvasViewTestSupport.h"

#include <canvas/CanvasViewGeometry.h>

#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>
#include <widgets/WidgetRects.h>

#include <cmath>
#include <limits>

namespace {

using canvastest::CanvasFixture;
using canvastest::MessageTarget;
using canvastest::WidgetTree;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class CanvasView : public CanvasFixture { };

TEST_F(CanvasView, EveryZoomEntryPointLimitsTheZoom)
{
    MakePainting(64, 48);
    WidgetTree tree(400, 300, { 0, 0, 400, 300 });
    m_canvas.SetViewWidget(tree.view);
    const struct {
        float zoom, expected;
    } cases[] = { { 0.0f, kViewZoomMin }, { -3.0f, kViewZoomMin }, { 1e9f, kViewZoomMax }, { 0.5f, 0.5f },
        { kNaN, 0.5f } /* NaN keeps the present zoom */ };
    for (const auto& c : cases) {
        m_canvas.SetZoom(c.zoom, 0);
        EXPECT_EQ(m_canvas.GetZoom(), c.expected) << c.zoom;
        const vCRect& v = m_canvas.GetViewRect();
        EXPECT_EQ(v.Width(), static_cast<int32_t>(std::lround(64 * c.expected))) << c.zoom;
        EXPECT_EQ(v.Height(), static_cast<int32_t>(std::lround(48 * c.expected))) << c.zoom;
        vCRPoint p { 10, 10 };
        m_canvas.ViewToCanvas(&p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.zoom;
    }

    // The script player's one-step change: 20 applies 10 but the interface hears 20; 0 applies 0.1.
    MessageTarget ui;
    SetUITarget(&ui);
    const vCRPoint origin { 5, 6 };
    m_canvas.SetViewTransform(20.0f, -0.25f, &origin);
    EXPECT_EQ(m_canvas.GetZoom(), 10.0f);
    EXPECT_EQ(m_canvas.GetViewRotation(), 0.75f);
    ASSERT_EQ(ui.Count(ResourceIds::kMsgZoom), 1);
    for (const auto& m : ui.messages) {
        if (m.id == ResourceIds::kMsgZoom) {
            EXPECT_EQ(m.value, 20.0f);
        }
        if (m.id == ResourceIds::kMsgRotation) {
            EXPECT_EQ(m.value, 0.75f);
        }
    }
    m_canvas.SetViewTransform(0.0f, 0.0f, &origin);
    EXPECT_EQ(m_canvas.GetZoom(), kScriptZoomMin);
    m_canvas.SetViewTransform(kNaN, kNaN, &origin);
    EXPECT_EQ(m_canvas.GetZoom(), kScriptZoomMin);
    EXPECT_EQ(m_canvas.GetViewRotation(), 0.0f);
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasView, RotationIsKeptInsideOneTurn)
{
    MakePainting(16, 16);
    const struct {
        float turns, expected;
    } cases[] = { { -0.25f, 0.75f }, { 1.0f, 0.0f }, { 1.25f, 0.25f }, { kNaN, 0.0f } };
    for (const auto& c : cases) {
        m_canvas.SetViewRotation(c.turns, 0);
        EXPECT_EQ(m_canvas.GetViewRotation(), c.expected) << c.turns;
    }
}

TEST_F(CanvasView, MappingsDifferByTheWidgetOrigin)
{
    MakePainting(100, 50);
    WidgetTree tree(400, 300, { 30, 20, 330, 220 });
    m_canvas.SetViewWidget(tree.view);
    m_canvas.SetZoom(2.0f, 0);
    m_canvas.SetViewRotation(0.1f, 0);
    m_canvas.SetFlips(1, 0);
    for (vCRPoint p : { vCRPoint { 0, 0 }, vCRPoint { 99, 49 }, vCRPoint { 12.5f, 30.25f } }) {
        // Canvas to the widget's local pixels, then (in backdrop pixels) back.
        vCRPoint v = m_canvas.CanvasToViewPoint(&p);
        v.x += 30;
        v.y += 20;
        vCRPoint back = m_canvas.ViewToCanvasPoint(&v);
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
        // The other way round the result is the point minus the widget's origin.
        vCRPoint q { p.x + 100, p.y + 80 };
        vCRPoint c = m_canvas.ViewToCanvasPoint(&q);
        vCRPoint r = m_canvas.CanvasToViewPoint(&c);
        EXPECT_NEAR(r.x, q.x - 30, 1e-3);
        EXPECT_NEAR(r.y, q.y - 20, 1e-3);
    }
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasView, ZoomKeepsThePaintingPointUnderTheParentsCentre)
{
    MakePainting(200, 100);
    WidgetTree tree(400, 300, { 0, 0, 400, 300 });
    m_canvas.SetViewWidget(tree.view);
    m_canvas.SetViewOrigin(120, 100, 0); // the centre (200, 150) lies inside
    vCRPoint centre { 200, 150 };
    const vCRPoint before = m_canvas.ViewToCanvasPoint(&centre);
    m_canvas.SetZoom(2.0f, 0);
    const vCRPoint after = m_canvas.ViewToCanvasPoint(&centre);
    EXPECT_NEAR(after.x, before.x, 0.5);
    EXPECT_NEAR(after.y, before.y, 0.5);

    // With the centre outside the painting the rectangle's centre stays.
    m_canvas.SetZoom(0.5f, 0);
    m_canvas.SetViewOrigin(0, 0, 0);
    const vCRect v = m_canvas.GetViewRect();
    m_canvas.SetZoom(0.25f, 0);
    const vCRect w = m_canvas.GetViewRect();
    EXPECT_EQ((w.left + w.right) >> 1, (v.left + v.right) >> 1);
    EXPECT_EQ((w.top + w.bottom) >> 1, (v.top + v.bottom) >> 1);
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasView, StepZoomGoesThroughTheZoomNotice)
{
    MakePainting(64, 64);
    MessageTarget backbone;
    backbone.canvas = &m_canvas;
    SetBackboneTarget(&backbone);
    const struct {
        float from;
        int32_t zoomIn;
        float expected;
        int32_t notices;
    } cases[] = { { 0.3f, 1, 0.5f, 1 }, { 0.3f, 0, 0.25f, 1 }, { 8.0f, 1, 8.0f, 0 }, { 0.05f, 0, 0.05f, 0 } };
    for (const auto& c : cases) {
        m_canvas.SetZoom(c.from, 0);
        backbone.messages.clear();
        EXPECT_EQ(m_canvas.StepZoom(c.zoomIn), kResultOK);
        EXPECT_EQ(m_canvas.GetZoom(), c.expected) << c.from << " " << c.zoomIn;
        EXPECT_EQ(backbone.Count(ResourceIds::kMsgZoom), c.notices);
        // A step is bracketed by the view-change notices.
        EXPECT_EQ(backbone.Count(ResourceIds::kMsgViewChange), 2 * c.notices);
    }
}

TEST_F(CanvasView, ClampAndShadowFollowTheViewRectangle)
{
    MakePainting(100, 100);
    WidgetTree tree(1000, 1000, { 0, 0, 1000, 1000 });
    m_canvas.SetViewWidget(tree.view);
    m_canvas.SetViewOrigin(5000, -4000, 0);
    m_canvas.ClampViewToWidget(0);
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 900, 0, 1000, 100 }));
    // The default shadow: offset (2, 2), margin 9; the bounds take in both.
    EXPECT_EQ(m_canvas.ShadowRect(), (vCRect { 893, -7, 1011, 111 }));
    EXPECT_EQ(m_canvas.ViewBounds(), (vCRect { 893, -7, 1011, 111 }));
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasView, InvalidationFollowsMirrorAndRotation)
{
    MakePainting(100, 100);
    WidgetTree tree(400, 400, { 0, 0, 400, 400 });
    m_canvas.SetViewWidget(tree.view);
    m_canvas.SetViewOrigin(100, 100, 0);
    tree.root->ClearDirtyRegion();

    // Mirrored: the left strip of the painting is drawn at its right edge.
    m_canvas.SetFlips(1, 0);
    const vCRect left { 0, 0, 10, 100 };
    m_canvas.InvalidateCanvasRect(&left, 0);
    EXPECT_EQ(tree.root->GetDirtyRegion().Bounds(), (vCRect { 190, 100, 200, 200 }));

    // Half a turn sends the top-left corner to the bottom right.
    tree.root->ClearDirtyRegion();
    m_canvas.SetFlips(0, 0);
    m_canvas.SetViewRotation(0.5f, 0);
    tree.root->ClearDirtyRegion();
    const vCRect corner { 0, 0, 10, 10 };
    m_canvas.InvalidateCanvasRect(&corner, 0);
    const vCRect dirty = tree.root->GetDirtyRegion().Bounds();
    EXPECT_TRUE(dirty.left >= 188 && dirty.left <= 191 && dirty.right >= 200 && dirty.right <= 202) << dirty.left;
    EXPECT_TRUE(dirty.top >= 188 && dirty.top <= 191 && dirty.bottom >= 200 && dirty.bottom <= 202) << dirty.top;

    // A turned painting is invalidated as strips hugging it, not as its whole bounding box.
    tree.root->ClearDirtyRegion();
    m_canvas.SetViewRotation(0.125f, 0);
    tree.root->ClearDirtyRegion();
    m_canvas.RedrawView(0);
    const CRegion& region = tree.root->GetDirtyRegion();
    EXPECT_GT(region.GetCount(), 1);
    int64_t area = 0;
    for (int32_t i = 0; i < region.GetCount(); ++i)
        area += int64_t { region.GetRect(i).Width() } * region.GetRect(i).Height();
    const vCRect box = region.Bounds();
    EXPECT_LT(area, int64_t { box.Width() } * box.Height() * 9 / 10);
    EXPECT_GE(area, 100 * 100);
    m_canvas.SetViewWidget(nullptr);
}

TEST_F(CanvasView, PanningMovesPixelsWithoutCompositing)
{
    MakePainting(120, 90);
    WidgetTree tree(320, 240, { 0, 0, 320, 240 });
    m_canvas.SetViewWidget(tree.view);
    m_canvas.SetViewOrigin(40, 30, 0);
    ASSERT_EQ(kResultOK, tree.root->InvalidateRect({ 0, 0, 320, 240 }, 0));
    ASSERT_EQ(kResultOK, tree.root->Update());
    const int32_t composites = m_renderer.composites;

    const vCPoint to { 77, 61 };
    m_canvas.ScrollViewTo(&to);
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 77, 61, 197, 151 }));
    EXPECT_EQ(m_renderer.composites, composites) << "panning never recomposites";
    const std::vector<uint32_t> scrolled = canvastest::Pixels(tree.root->GetOffscreenImage());

    // The screen after the scroll equals a fresh drawing at the new place.
    ASSERT_EQ(kResultOK, tree.root->InvalidateRect({ 0, 0, 320, 240 }, 0));
    ASSERT_EQ(kResultOK, tree.root->Update());
    EXPECT_EQ(scrolled, canvastest::Pixels(tree.root->GetOffscreenImage()));
    // And the painting is there: its top-left pixel is the composite's.
    EXPECT_EQ(scrolled[61 * 320 + 77], canvastest::Pixels(m_canvas.GetCompositeImage())[0]);

    // A scroll far away is clamped into the widget.
    const vCPoint far { -5000, 9000 };
    m_canvas.ScrollViewTo(&far);
    EXPECT_EQ(m_canvas.GetViewRect(), (vCRect { 0, 150, 120, 240 }));
    m_canvas.SetViewWidget(nullptr);
}

// The orientation the fit reads beside the fixture's compositor; no overlay, nothing recorded.
class Orientation : public CCanvasInterfaceHost {
public:
    int32_t GetOrientation() override { return orientation; }
    int32_t orientation { 0 };
};

TEST_F(CanvasView, FittingCentresAndTurnsByOrientation)
{
    Orientation interfaceHost;
    MessageTarget backbone;
    backbone.canvas = &m_canvas;
    SetBackboneTarget(&backbone);
    const struct {
        const char* what;
        int32_t w, h, orientation;
        float zoom, turns;
        vCRect view;
    } cases[] = {
        // f = min(400 / 100, 300 / 100, 2) = 2, centred on the parent's centre (200, 150).
        { "square, portrait device", 100, 100, 1, 2.0f, 0.0f, { 100, 50, 300, 250 } },
        { "square, upside down", 100, 100, 2, 2.0f, 0.5f, { 100, 50, 300, 250 } },
        // Landscape painting on a landscape device: a quarter turn and f = min(400 / 100, 300 / 200, 2).
        { "landscape, orientation 3", 200, 100, 3, 1.5f, 0.25f, { 50, 75, 350, 225 } },
        // Unknown orientation leaves the rotation.
        { "portrait, unknown", 100, 200, 0, 1.5f, 0.0f, { 125, 0, 275, 300 } },
    };
    for (const auto& c : cases) {
        canvastest::TestCanvas canvas;
        canvas.SetHosts({ .compositor = &m_backbone, .ui = &interfaceHost });
        backbone.canvas = &canvas;
        ASSERT_EQ(canvas.Init(), kResultOK);
        ASSERT_EQ(canvas.SetCanvasSize(c.w, c.h), kResultOK);
        WidgetTree tree(400, 300, { 0, 0, 400, 300 });
        canvas.SetViewWidget(tree.view);
        canvas.SetFlips(1, 1);
        interfaceHost.orientation = c.orientation;
        EXPECT_EQ(canvas.FitViewToWidget(), 0) << c.what;
        EXPECT_EQ(canvas.GetZoom(), c.zoom) << c.what;
        EXPECT_EQ(canvas.GetViewRotation(), c.turns) << c.what;
        EXPECT_EQ(canvas.GetViewRect(), c.view) << c.what;
        vCRPoint corner { 0, 0 };
        canvas.CanvasToView(&corner);
        if (c.turns == 0.0f) {
            EXPECT_EQ(corner.x, static_cast<float>(c.view.left)) << c.what << ": both flips are cleared";
        }
        canvas.SetViewWidget(nullptr);
    }
}

} // namespace
