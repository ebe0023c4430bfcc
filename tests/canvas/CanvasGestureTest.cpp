// The canvas's view input: pinches keep the painting point under the fingers and change the view once,
// at their end, with a throttled live preview; two-finger taps fit the view keeping its rotation;
// three-finger taps open a touched sticker or toggle the clear-canvas mode; the wheel pans or zooms; the
// transform tools' presses bracket the view change. Also the whole road from fingers on the headless
// screen to the canvas's view.

#include "CanvasMessageTestSupport.h"

#include <app/CApp.h>
#include <canvas/CLayerBase.h>
#include <foundation/ResultCode.h>
#include <host/HostMouseFingers.h>
#include <resources/ResourceIds.h>
#include <tests/app/WindowTestSupport.h>
#include <tests/support/ManualClock.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace canvasmsgtest;

class CanvasGesture : public CanvasInputFixture {
protected:
    int32_t Gesture(vCPoint p, float scale, float dx, float dy, int32_t phase)
    {
        const CGestureData data { scale, 0.0f, dx, dy };
        intptr_t handled = 0;
        const int32_t r = CCanvas::GestureHook(&m_canvas, m_tree.view, &handled, p, &data, phase);
        m_handled = handled;
        return r;
    }
    // A whole pinch: start, one change, end.
    void Pinch(vCPoint p, float scale, float dx, float dy)
    {
        ASSERT_EQ(Gesture(p, 1.0f, 0, 0, 0), 0);
        ASSERT_EQ(Gesture(p, scale, dx, dy, 1), 0);
        ASSERT_EQ(Gesture(p, scale, dx, dy, 2), 0);
    }
    int32_t Wheel(int32_t dx, int32_t dy)
    {
        intptr_t handled = 0;
        const int32_t r = CCanvas::WheelHook(&m_canvas, m_tree.view, &handled, { 200, 150 }, { dx, dy });
        m_handled = handled;
        return r;
    }
    intptr_t ViewWord() const { return reinterpret_cast<intptr_t>(m_tree.view); }

    ManualClock m_clock { 1000 };
    ClockScope m_clockScope { &m_clock };
    intptr_t m_handled { 0 };
};

TEST_F(CanvasGesture, APinchKeepsThePaintingPointUnderTheFingersWithinItsZoomRange)
{
    // A 200 x 150 painting at (100, 75) in a 400 x 300 widget; the fingers' centre is the widget's.
    struct Case {
        float scale, dx, dy;
        float zoom;
        vCRect view;
    };
    const Case cases[] = {
        { 2.0f, 0, 0, 2.0f, { 0, 0, 400, 300 } }, { 0.1f, 0, 0, 0.3f, { 170, 127, 230, 172 } }, // stops at 0.3
        { 20.0f, 0, 0, 8.0f, { -600, -450, 1000, 750 } }, // stops at 8.0
        { 1.0f, 13.4f, -7.6f, 1.0f, { 113, 67, 313, 217 } }, // only pans, by the rounded displacement
    };
    MakePainting(200, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        m_canvas.SetZoom(1.0f, 0);
        m_canvas.SetViewOrigin(100, 75, 0);
        m_host.calls.clear();
        m_chain.sent.clear();
        m_ui.sent.clear();
        Pinch({ 200, 150 }, c.scale, c.dx, c.dy);
        EXPECT_EQ(m_canvas.GetZoom(), c.zoom);
        EXPECT_EQ(m_canvas.GetViewRect(), c.view);
        EXPECT_EQ(m_canvas.IsViewGesture(), 0);
        EXPECT_EQ(m_handled, ViewWord());
        // The view change is bracketed; the preview starts once and ends; the readout shows the zoom.
        ASSERT_EQ(m_chain.Count(ResourceIds::kMsgViewChange), 2);
        EXPECT_EQ(m_chain.DataOf(ResourceIds::kMsgViewChange), (std::vector<PXMsgWord> { 0, 1 }));
        EXPECT_EQ(m_host.calls, (std::vector<std::string> { "start", "end" }));
        EXPECT_EQ(m_host.startImage, m_canvas.GetCompositeImage());
        EXPECT_EQ(m_host.lastScale, c.zoom);
        ASSERT_FALSE(m_ui.sent.empty());
        EXPECT_EQ(m_ui.sent.back().id, ResourceIds::kMsgZoomReadout);
        EXPECT_EQ(m_ui.sent.back().value, c.zoom);
    }
}

TEST_F(CanvasGesture, ThePinchPreviewsWithoutChangingTheViewAndUpdatesAtMostEvery40Ms)
{
    MakePainting(200, 150);
    m_host.overlayShowing = 1;
    const vCRect before = m_canvas.GetViewRect();
    const int32_t composites = m_renderer.composites;
    ASSERT_EQ(Gesture({ 200, 150 }, 1.0f, 0, 0, 0), 0);
    EXPECT_EQ(m_canvas.IsViewGesture(), 1);
    EXPECT_EQ(m_host.shown, (std::vector<int32_t> { 0 })); // the overlay hides for the gesture

    struct Step {
        uint64_t advanceMs;
        float scale;
        const char* call; // the preview call the step makes, or none
    };
    const Step steps[] = {
        { 0, 1.5f, "start" },
        { 20, 1.6f, nullptr }, // too soon after the start
        { 21, 1.7f, "continue" },
        { 10, 1.7f, nullptr }, // nothing changed
        { 10, 1.8f, nullptr }, // 20 ms after the last update
        { 21, 1.9f, "continue" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scale);
        m_clock.AdvanceMs(s.advanceMs);
        const size_t calls = m_host.calls.size();
        ASSERT_EQ(Gesture({ 200, 150 }, s.scale, 0, 0, 1), 0);
        if (s.call) {
            ASSERT_EQ(m_host.calls.size(), calls + 1);
            EXPECT_EQ(m_host.calls.back(), s.call);
        } else {
            EXPECT_EQ(m_host.calls.size(), calls);
        }
        // Only the preview moves: the view itself waits for the end.
        EXPECT_EQ(m_canvas.GetViewRect(), before);
        EXPECT_EQ(m_canvas.GetZoom(), 1.0f);
    }
    // The preview's offset is the previewed rectangle's centre less half the painting's size: at 1.9
    // the rectangle is {10, 7, 390, 292} (the top rounds 142.5 away from zero).
    EXPECT_EQ(m_host.lastOffset.x, 200.0f - 100.0f);
    EXPECT_EQ(m_host.lastOffset.y, 149.0f - 75.0f);
    EXPECT_EQ(m_renderer.composites, composites) << "the painting is not recomposited during a pinch";

    ASSERT_EQ(Gesture({ 200, 150 }, 1.9f, 0, 0, 2), 0);
    EXPECT_EQ(m_canvas.GetZoom(), 1.9f);
    EXPECT_EQ(m_canvas.IsViewGesture(), 0);
    EXPECT_EQ(m_host.calls.back(), "end");
    EXPECT_EQ(m_host.shown, (std::vector<int32_t> { 0, 1 })); // shown again: it was showing
}

TEST_F(CanvasGesture, APinchWhileAStrokeEndIsDeferredOnlyTakesTheGesture)
{
    MakePainting(200, 150);
    m_canvas.SetStrokeTool(ToolTag(1));
    m_host.deferredEnd = 1;
    const vCRect before = m_canvas.GetViewRect();
    Pinch({ 200, 150 }, 2.0f, 10, 10);
    EXPECT_EQ(m_handled, ViewWord());
    EXPECT_EQ(m_canvas.GetViewRect(), before);
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f);
    EXPECT_TRUE(m_chain.sent.empty());
    EXPECT_TRUE(m_host.calls.empty());
    // Gesture data that is not a number changes nothing once the stroke is over.
    m_host.deferredEnd = 0;
    Pinch({ 200, 150 }, std::nanf(""), std::nanf(""), 0);
    EXPECT_EQ(m_canvas.GetViewRect(), before);
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f);
}

TEST_F(CanvasGesture, TheWheelPansByAThirdOrZooms)
{
    MakePainting(200, 150);
    struct Case {
        int32_t wheelPans; // the wheel-pans word
        float zoomBefore;
        vCPoint delta;
        float zoom; // the zoom after
        vCPoint moved; // how far the view moved (pan mode)
        int32_t zoomNotices;
    };
    const Case cases[] = {
        { 1, 1.0f, { 2, 2 }, 1.0f, { 0, 0 }, 0 }, // integer division by 3 moves nothing
        { 1, 1.0f, { 30, -60 }, 1.0f, { -10, 20 }, 0 },
        { 0, 1.0f, { 0, 100 }, 1.0f - 0.001f * 1.0f * 100.0f, { 0, 0 }, 1 }, // 0.9
        { 0, 1.0f, { 0, -2000 }, 3.0f, { 0, 0 }, 1 },
        { 0, 8.0f, { 0, -100 }, 8.0f, { 0, 0 }, 0 }, // at the top: nothing and no notice
        { 0, 0.05f, { 0, 100 }, 0.05f, { 0, 0 }, 0 }, // at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x << "," << c.delta.y << " pans " << c.wheelPans);
        int32_t pans = c.wheelPans;
        ASSERT_EQ(m_canvas.OnMessage(ResourceIds::kMsgWheelPans, 0, reinterpret_cast<PXMsgWord>(&pans), 0, 1), 0);
        m_canvas.SetZoom(c.zoomBefore, 0);
        m_canvas.SetViewOrigin(100, 75, 0);
        const vCRect before = m_canvas.GetViewRect();
        m_chain.sent.clear();
        ASSERT_EQ(Wheel(c.delta.x, c.delta.y), 0);
        EXPECT_EQ(m_handled, ViewWord());
        EXPECT_FLOAT_EQ(m_canvas.GetZoom(), c.zoom);
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgZoom), c.zoomNotices);
        if (c.wheelPans) {
            const vCRect after = m_canvas.GetViewRect();
            EXPECT_EQ(after.left - before.left, c.moved.x);
            EXPECT_EQ(after.top - before.top, c.moved.y);
            EXPECT_EQ(after.Width(), before.Width());
        }
        // Every change is bracketed by the view-change notices; a zoom that cannot change sends none.
        const int32_t brackets = (c.wheelPans || c.zoomNotices) ? 2 : 0;
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgViewChange), brackets);
    }
}

// The application with the Command key held or not.
class KeyApp : public CApp {
public:
    int32_t IsKeyDown(int32_t key) override { return key == kKeyCommand ? commandDown : 0; }
    int32_t commandDown { 0 };
};

TEST_F(CanvasGesture, TheWheelZoomsWhileTheCommandKeyIsHeldEvenWhenItPans)
{
    MakePainting(200, 150);
    KeyApp app;
    struct Case {
        int32_t commandDown;
        float zoom;
        int32_t movedY;
    };
    const Case cases[] = { { 0, 1.0f, -10 }, { 1, 1.0f - 0.001f * 1.0f * 30.0f, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandDown);
        app.commandDown = c.commandDown;
        m_canvas.SetZoom(1.0f, 0);
        m_canvas.SetViewOrigin(100, 75, 0);
        ASSERT_EQ(m_canvas.GetWheelPans(), 1);
        ASSERT_EQ(Wheel(0, 30), 0);
        EXPECT_FLOAT_EQ(m_canvas.GetZoom(), c.zoom);
        if (!c.commandDown) {
            EXPECT_EQ(m_canvas.GetViewRect().top - 75, c.movedY);
        }
    }
}

TEST_F(CanvasGesture, WheelAndTwoFingerTapsWaitWhileAScriptPlaysAndAreRecordedWhileOneRecords)
{
    MakePainting(200, 150);
    m_host.scriptState = CCanvasScriptHost::kScriptPlaying;
    const vCRect before = m_canvas.GetViewRect();
    ASSERT_EQ(Wheel(0, 300), 0);
    intptr_t handled = 0;
    ASSERT_EQ(CCanvas::MiddleDownHook(&m_canvas, m_tree.view, &handled, { 200, 150 }), kResultOK);
    EXPECT_EQ(m_canvas.GetViewRect(), before);
    EXPECT_TRUE(m_chain.sent.empty());
    EXPECT_EQ(m_host.recorded, 0);

    m_host.scriptState = CCanvasScriptHost::kScriptRecording;
    ASSERT_EQ(Wheel(0, 30), 0);
    ASSERT_EQ(CCanvas::MiddleDownHook(&m_canvas, m_tree.view, &handled, { 200, 150 }), kResultOK);
    EXPECT_EQ(m_host.recorded, 2);
}

TEST_F(CanvasGesture, ATwoFingerTapFitsThePaintingKeepingItsRotation)
{
    MakePainting(200, 150);
    m_canvas.SetViewRotation(0.25f, 0);
    intptr_t handled = 0;
    ASSERT_EQ(CCanvas::MiddleDownHook(&m_canvas, m_tree.view, &handled, { 10, 10 }), kResultOK);
    ASSERT_GE(m_chain.sent.size(), 1u);
    const Sent& fit = m_chain.sent.front();
    EXPECT_EQ(fit.id, ResourceIds::kMsgFitView);
    EXPECT_EQ(fit.sender, 0);
    EXPECT_EQ(fit.data, 0);
    EXPECT_EQ(fit.twoFingerTap, 1);
    EXPECT_EQ(m_canvas.TwoFingerTap(), 0);
    // Turned a quarter, the painting is 150 wide and 200 high on screen: 300 / 200 limits the zoom.
    EXPECT_EQ(m_canvas.GetViewRotation(), 0.25f);
    EXPECT_FLOAT_EQ(m_canvas.GetZoom(), 1.5f);
}

TEST_F(CanvasGesture, AThreeFingerTapOpensATouchedStickerOrTogglesTheClearCanvasMode)
{
    MakePainting(200, 150);
    CLayerManager* layers = m_canvas.GetLayerManager();
    ASSERT_EQ(layers->CreateLayer(2, kLayerTypeSticker), kResultOK);
    CLayerBase* sticker = layers->GetLayers()[2];
    ASSERT_EQ(sticker->GetType(), kLayerTypeSticker);

    struct Case {
        const char* name;
        int32_t idle;
        int32_t current; // layer index
        int32_t hit; // the sticker instance under the point, -1 none
        int32_t locked;
        int32_t result;
        int32_t toggles;
        int32_t opened;
        int32_t refusals;
    };
    const Case cases[] = {
        { "stroke running", 0, 0, -1, 0, 0, 0, 0, 0 },
        { "paint layer", 1, 0, 3, 0, 0, 1, 0, 0 },
        { "sticker hit", 1, 2, 3, 0, 77, 0, 1, 0 },
        { "sticker missed", 1, 2, -1, 0, 0, 1, 0, 0 },
        { "locked sticker layer", 1, 2, 3, 1, 55, 0, 0, 1 },
    };
    m_host.openAnswer = 77;
    m_ui.answers[ResourceIds::kMsgLayerLockedNotice] = 55;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_canvas.SetIdle(c.idle);
        layers->SetCurrentLayer(c.current);
        m_host.stickerHit = c.hit;
        sticker->SetPaintLocked(c.locked);
        m_host.commands.clear();
        m_host.opened.clear();
        m_ui.sent.clear();
        intptr_t handled = 0;
        EXPECT_EQ(CCanvas::RightDownHook(&m_canvas, m_tree.view, &handled, { 200, 150 }), c.result);
        EXPECT_EQ(static_cast<int32_t>(std::count(
                      m_host.commands.begin(), m_host.commands.end(), ResourceIds::kCmdToggleClearCanvasMode)),
            c.toggles);
        EXPECT_EQ(static_cast<int32_t>(m_host.opened.size()), c.opened);
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.refusals);
        if (c.opened) {
            EXPECT_EQ(m_host.opened[0], (std::pair<int32_t, int32_t> { 2, 3 }));
            // The point reached the stickers in canvas pixels: the widget's centre is the painting's.
            EXPECT_FLOAT_EQ(m_host.hitPoint.x, 100.0f);
            EXPECT_FLOAT_EQ(m_host.hitPoint.y, 75.0f);
        }
        EXPECT_EQ(handled, c.idle ? ViewWord() : 0);
        EXPECT_EQ(m_canvas.IsViewGesture(), 0);
        EXPECT_EQ(CBackdrop::GetModalCount(), 0);
    }
    sticker->SetPaintLocked(0);
}

TEST_F(CanvasGesture, TransformToolPressesBracketTheViewChangeAndLeaveNothingModal)
{
    MakePainting(200, 150);
    struct Case {
        const char* name;
        int32_t (CCanvas::*press)(CToolBase*);
        int32_t recorded; // recorded transforms while a script records
    };
    const Case cases[] = {
        { "move", &CCanvas::DragMoveTool, 0 },
        { "rotate", &CCanvas::DragRotateTool, 0 },
        { "zoom", &CCanvas::DragZoomTool, 1 },
    };
    m_host.scriptState = CCanvasScriptHost::kScriptRecording;
    m_host.overlayShowing = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_chain.sent.clear();
        m_host.recorded = 0;
        m_host.shown.clear();
        EXPECT_EQ((m_canvas.*c.press)(ToolTag(2)), 0);
        std::vector<Sent> changes;
        for (const Sent& s : m_chain.sent)
            if (s.id == ResourceIds::kMsgViewChange)
                changes.push_back(s);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[0].data, 0);
        EXPECT_EQ(changes[1].data, 1);
        EXPECT_EQ(changes[0].viewGesture, 1);
        EXPECT_EQ(m_canvas.IsViewGesture(), 0);
        EXPECT_EQ(CBackdrop::GetModalCount(), 0);
        EXPECT_EQ(m_host.recorded, c.recorded);
    }
    // Only the move tool puts back the overlay that was showing.
    EXPECT_TRUE(m_host.shown.empty());
    ASSERT_EQ(m_canvas.DragMoveTool(ToolTag(2)), kResultOK);
    EXPECT_EQ(m_host.shown, (std::vector<int32_t> { 1 }));
}

// --- The whole road: fingers on the headless screen, the touch pipeline, the window, the canvas. ---

class CanvasGestureWindow : public CanvasInputFixture {
protected:
    void Attach(MainWindowRig& rig, int32_t w, int32_t h)
    {
        ASSERT_EQ(rig.result, 0);
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(w, h), kResultOK);
        auto* layer = new CLayer;
        ASSERT_EQ(layer->SetSize(w, h), 0);
        EXPECT_EQ(kResultOK, m_canvas.GetLayerManager()->GetLayers().Add(layer));
        ASSERT_EQ(m_canvas.AttachToWidget(rig.canvas), kResultOK);
        m_centre = { rig.canvas->GetWidth() / 2, rig.canvas->GetHeight() / 2 };
        m_canvas.SetViewOrigin(m_centre.x - w / 2, m_centre.y - h / 2, 0);
    }
    vCPoint m_centre { 0, 0 };
};

TEST_F(CanvasGestureWindow, TwoFingersSpreadZoomAboutTheirCentreAndATwoFingerTapFits)
{
    MainWindowRig rig;
    Attach(rig, 600, 450);
    const float cx = static_cast<float>(m_centre.x);
    const float cy = static_cast<float>(m_centre.y);
    vCRPoint under { cx, cy };
    m_canvas.ViewToCanvas(&under);

    rig.display.Down({ { 1, { cx - 40, cy } }, { 2, { cx + 40, cy } } });
    rig.display.AdvanceTime(0.15);
    rig.display.Move({ { 1, { cx - 60, cy } }, { 2, { cx + 60, cy } } });
    rig.display.Move({ { 1, { cx - 80, cy } }, { 2, { cx + 80, cy } } });
    EXPECT_EQ(m_canvas.GetZoom(), 1.0f) << "the view changes only when the fingers lift";
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), "start"), m_host.calls.end());
    rig.display.Up({ { 1, { cx - 80, cy } }, { 2, { cx + 80, cy } } });
    EXPECT_FLOAT_EQ(m_canvas.GetZoom(), 2.0f);
    EXPECT_EQ(m_canvas.IsViewGesture(), 0);
    EXPECT_EQ(m_host.calls.back(), "end");
    // The painting point that was under the fingers' centre still is.
    vCRPoint now { cx, cy };
    m_canvas.ViewToCanvas(&now);
    EXPECT_NEAR(now.x, under.x, 0.5f);
    EXPECT_NEAR(now.y, under.y, 0.5f);

    // A quick two-finger tap is a middle click: the painting fits the screen again.
    rig.display.AdvanceTime(1.0);
    rig.display.Down({ { 1, { 100, 100 } }, { 2, { 140, 120 } } });
    rig.display.AdvanceTime(0.2);
    rig.display.Up({ { 1, { 100, 100 } }, { 2, { 140, 120 } } });
    EXPECT_EQ(m_chain.Count(ResourceIds::kMsgFitView), 1);
    const float fit = std::min({ static_cast<float>(rig.canvas->GetWidth()) / 600.0f,
        static_cast<float>(rig.canvas->GetHeight()) / 450.0f, 2.0f });
    ASSERT_LT(fit, 2.0f);
    EXPECT_FLOAT_EQ(m_canvas.GetZoom(), fit);
}

// Shift with a left drag up or down turns the two mirrored fingers; the view takes only their spread,
// so it zooms and never rotates (what the README promises for that drag).
TEST_F(CanvasGestureWindow, AShiftDragUpOrDownZoomsAndNeverRotates)
{
    MainWindowRig rig;
    Attach(rig, 600, 450);
    host::MouseFingers mouse(rig.display.GetScreen());
    const host::Point press { static_cast<float>(m_centre.x), static_cast<float>(m_centre.y) };
    rig.display.FingersDown(mouse.Press(host::MouseButton::Left, host::MouseModifiers::Shift, press));
    rig.display.AdvanceTime(0.15);
    for (float dy = 20; dy <= 80; dy += 20)
        rig.display.FingersMoved(mouse.Move({ press.x, press.y + dy }));
    rig.display.FingersUp(mouse.Release(host::MouseButton::Left, { press.x, press.y + 80 }));
    // The fingers went from 120 points apart to 2 x hypot(60, 80) = 200: a spread of 5 / 3.
    EXPECT_NEAR(m_canvas.GetZoom(), 5.0f / 3.0f, 1e-4f);
    EXPECT_EQ(m_canvas.GetViewRotation(), 0.0f);
}

} // namespace
