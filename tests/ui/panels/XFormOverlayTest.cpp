// The transform overlay through the main window's widget tree: a test target that records every code
// and record it receives, presses, drags, keys, the wheel and gestures dispatched from the root
// backdrop, the real canvas's view mapping and the real popup menu manager.

#include <ui/panels/CXFormOverlayManager.h>

#include <app/AppKeyInput.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/ui/panels/PaneFixture.h>
#include <ui/managers/CPX3MenuManager.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Overlay = CXFormOverlayManager;

// Message data carries addresses as integers. The const is lost on the way, and a query writes its
// answer through the address, so pass a const object just with messages that read, such as the
// tint.
PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

// One call of the apply callback as the target saw it.
struct Heard {
    // Index into the fixture's targets, so a log shared by several targets still tells who was
    // called.
    int32_t target;
    int32_t code;
    // A copy taken during the call. Later changes to the overlay's live record do not alter what
    // the log shows for earlier calls.
    CXFormInfo record;
    // The two halves of the user value given at the start; JoinXFormUserValue puts them together
    // again.
    uint32_t low;
    uint32_t high;
};

// A target that records every call into a log shared by all targets, and may correct the record in
// its code-3 callback (as a target that cannot apply a change does).
struct TestTarget {
    int32_t name { 0 };
    // Must be set before the target is handed to the overlay, as Apply writes through it without a
    // null check. SetUp does this for all three targets.
    std::vector<Heard>* log { nullptr };
    bool clampX { false };
    float clampLimit { 0.0f };

    // Static so that it fits the overlay's plain function pointer. The object comes back as the
    // first argument, the same address that was passed to StartTransform.
    static int32_t Apply(void* target, uint32_t low, uint32_t high, CXFormInfo* record, int32_t code)
    {
        auto* self = static_cast<TestTarget*>(target);
        // The correction comes before the logging, so the log holds the corrected record. It is
        // written into the overlay's own record through the pointer, which is how the overlay
        // learns of it.
        if (code == Overlay::kCodeChanged && self->clampX && record->ptPosition.x > self->clampLimit)
            record->ptPosition.x = self->clampLimit;
        self->log->push_back({ self->name, code, *record, low, high });
        return 0;
    }
};

// A record of a w x h object centred on (0, 0) placed at (x, y).
CXFormInfo Record(uint32_t flags, float w, float h, float x, float y)
{
    // Scale, rotation, mirror and corners keep the defaults of CXFormInfo; the overlay works out
    // the corners when the transform starts.
    CXFormInfo r;
    r.nFlags = flags;
    // Bounds are centred on zero so that the position is also the centre of the object: 100 x 100
    // placed at (300, 300) covers 250 to 350 on both axes. The expected points in the tests rest
    // on this.
    r.rBounds = { -w / 2, -h / 2, w / 2, h / 2 };
    r.ptPosition = { x, y };
    return r;
}

// Reduces the log to its codes, so that one comparison checks the number of calls as well as their
// order.
std::vector<int32_t> Codes(const std::vector<Heard>& log)
{
    std::vector<int32_t> codes;
    for (const Heard& h : log)
        codes.push_back(h.code);
    return codes;
}

// Stands in for the popup on screen: it keeps a copy of the last menu and returns at once, so a
// test can read the rows after the right click without a user choosing anything.
class RecordingPresenter : public CPX3MenuPresenter {
public:
    int32_t ShowMenu(const CPX3MenuItem& root, const vCString&, const vCPoint&) override
    {
        shown = root;
        ++count;
        return 0;
    }
    CPX3MenuItem shown;
    int32_t count { 0 };
};

class XFormOverlayTest : public panetest::PaneFixture {
protected:
    void SetUp() override
    {
        panetest::PaneFixture::SetUp();
        // AttachOverlay fills in canvas and widget. The macro leaves SetUp if a fatal check failed
        // inside it, before SetView would use a null canvas.
        ASSERT_NO_FATAL_FAILURE(AttachOverlay(overlay, canvas, widget));
        menus = std::make_unique<CPX3MenuManager>(manager.get());
        menus->SetPresenter(&presenter);
        overlay.SetMenuManager(menus.get());
        SetView(1.0f, 0.0f);
        // Aggregate assignment also puts clampX and clampLimit back to their defaults, so a test
        // that wants clamping sets them afterwards.
        for (int32_t i = 0; i < 3; ++i)
            targets[i] = { i, &log };
    }
    void TearDown() override
    {
        // The held modifiers live in the application's key input and not in this fixture, so a
        // Shift left down here could change the keys and drags of the next test.
        GetAppKeyInput()->ReleaseModifiers();
        // The overlay is a member and outlives the base TearDown, so it is detached while the
        // widget still exists.
        overlay.AttachToWidget(nullptr);
        panetest::PaneFixture::TearDown();
    }

    // The rotation is in whole turns: 0.25 is a quarter turn. The origin stays at (0, 0).
    void SetView(float zoom, float turns)
    {
        const vCRPoint origin { 0.0f, 0.0f };
        canvas->SetViewTransform(zoom, turns, &origin);
        // The view is changed directly on the canvas here, so the handles are recomputed by hand;
        // otherwise hit tests and Corner would work with positions from the old view.
        overlay.UpdateHandles(0);
    }
    // The record is taken by value so that a test can pass a temporary and there is still an
    // object whose address the overlay can be given.
    void Start(CXFormInfo record, int32_t target = 0, int64_t user = 0)
    {
        overlay.StartTransform(&record, &TestTarget::Apply, &targets[target], user);
    }
    vCPoint View(vCRPoint canvasPoint)
    {
        // Converts in place, which is why the point is a by-value parameter. Rounding to the
        // nearest pixel afterwards avoids the one pixel shift that truncation would give.
        canvas->CanvasToView(&canvasPoint);
        return { static_cast<int32_t>(std::lround(canvasPoint.x)), static_cast<int32_t>(std::lround(canvasPoint.y)) };
    }
    // Corners run round the outline from the top left, so 0 is the top left and 2 the bottom right
    // of an unrotated object. The index is not checked; it must be 0 to 3.
    vCPoint Corner(int32_t k) const
    {
        const vCRPoint c = overlay.GetViewCorners()[k];
        return { static_cast<int32_t>(std::lround(c.x)), static_cast<int32_t>(std::lround(c.y)) };
    }

    // --- Events from the root backdrop. ---
    intptr_t Press(vCPoint p)
    {
        // Two results are kept apart: the dispatch's return value must be 0, while handled tells
        // whether anything took the event. Tests compare the latter with 0.
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchLeftDown(&handled, p));
        return handled;
    }
    void Move(vCPoint p)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchMouseMove(&handled, p));
    }
    void Release(vCPoint p)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchLeftUp(&handled, p));
    }
    // Makes a single move between press and release, so a drag that changes the record gives
    // exactly one code 3 between the 2 and the 4.
    void Drag(vCPoint from, vCPoint to)
    {
        Press(from);
        Move(to);
        Release(to);
    }
    intptr_t Key(int32_t key)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchKeyDown(&handled, key));
        return handled;
    }
    intptr_t Wheel(vCPoint p, vCPoint delta)
    {
        // The dispatch takes the delta before the point, the reverse of this helper's order. Both
        // are vCPoint, so the compiler would not notice a swap.
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchWheel(&handled, delta, p));
        return handled;
    }
    // Phase 0 begins a gesture, 1 changes it and 2 ends it. The data is taken by value so that a
    // braced list can be passed and its address handed on.
    void Gesture(vCPoint p, CGestureData data, int32_t phase)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchGesture(&handled, p, &data, phase));
    }
    void RightClick(vCPoint p)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchRightDown(&handled, p));
    }
    // The modifiers stay held for all later events until the next call; pass None to let go.
    static void Hold(host::KeyModifiers held) { GetAppKeyInput()->ModifiersChanged(held); }

    CCanvas* canvas { nullptr };
    CWidget* widget { nullptr };
    Overlay overlay;
    RecordingPresenter presenter;
    std::unique_ptr<CPX3MenuManager> menus;
    std::vector<Heard> log;
    TestTarget targets[3];
};

// Leaves out the edge handles, the free quad and mirroring, so that a test which needs one of them
// adds its flag visibly.
constexpr uint32_t kAffine = CXFormInfo::kMovable | CXFormInfo::kRotatable | CXFormInfo::kScalable;

// --- The transform's life and the codes the target hears. ---

TEST_F(XFormOverlayTest, ANewStartLetsTheOldTargetGoBeforeTheNewOneStarts)
{
    // A negative user value checks the sign across the split into two unsigned words; the second
    // start uses a value wider than 32 bits, which would lose its top if one word were dropped.
    Start(Record(kAffine, 100, 100, 300, 300), 0, -2);
    Start(Record(kAffine, 50, 50, 200, 200), 1, 0x123456789ABCLL);
    // The replaced target hears a release with neither apply (11) nor cancel (10) before it, and
    // hears it before the new target starts.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(0, log[0].target);
    EXPECT_EQ(Overlay::kCodeStarted, log[0].code);
    EXPECT_EQ(0, log[1].target);
    EXPECT_EQ(Overlay::kCodeReleased, log[1].code);
    EXPECT_EQ(1, log[2].target);
    EXPECT_EQ(Overlay::kCodeStarted, log[2].code);
    // The user value comes back whole in two words, negative ones included.
    EXPECT_EQ(-2, JoinXFormUserValue(log[0].low, log[0].high));
    EXPECT_EQ(0x123456789ABCLL, JoinXFormUserValue(log[2].low, log[2].high));
    // The start filled the corners from the bounds and the position (no scale or rotation yet).
    EXPECT_FLOAT_EQ(175.0f, log[2].record.aCorners[0].x);
    // The 50 x 50 object at (200, 200) reaches 25 each way, so the left side is at 175 and the
    // bottom at 225.
    EXPECT_FLOAT_EQ(225.0f, log[2].record.aCorners[2].y);
    EXPECT_EQ(&targets[1], overlay.GetTarget());
}

// In the expected lists 0 is the start, 11 apply, 10 cancel and 1 the release. The data word of a
// starting command chooses between apply (1) and cancel (0), and choosing any tool but the move
// tool applies.
TEST_F(XFormOverlayTest, MessagesApplyOrCancelAndEndTheTransform)
{
    struct Case {
        uint32_t id;
        PXMsgWord data;
        int32_t set;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        { ResourceIds::kMsgCommandStart, 1, 1, { 0, 11, 1 } },
        { ResourceIds::kMsgCommandStart, 0, 1, { 0, 10, 1 } },
        { ResourceIds::kMsgCommandStart, 1, 0, { 0 } }, // a query: nothing
        { ResourceIds::kMsgLayerStackChanged, 0, 1, { 0, 10, 1 } },
        { ResourceIds::kMsgLayerTextEdit, 0, 1, { 0, 11, 1 } },
        { ResourceIds::kMsgSelectTool, 4900, 1, { 0, 11, 1 } },
        { ResourceIds::kMsgSelectTool, Overlay::kMoveToolId, 1, { 0 } },
    };
    for (const Case& c : cases) {
        log.clear();
        Start(Record(kAffine, 100, 100, 300, 300));
        EXPECT_EQ(0, overlay.OnMessage(c.id, 0, c.data, 0, c.set));
        EXPECT_EQ(c.codes, Codes(log)) << std::hex << c.id << " data " << c.data;
        // A list with just the start in it means that the message left the transform alone, so the
        // overlay must still be showing; in the other cases it must have gone.
        EXPECT_EQ(c.codes.size() == 1 ? 1 : 0, overlay.IsOverlayShowing());
        // Ends the transform in the cases that survived their message. The release this logs is
        // cleared at the top of the next round.
        overlay.EndTransform(overlay.GetTarget(), 0);
    }
}

TEST_F(XFormOverlayTest, TheShowingQueryAnswersZeroWhileHiddenEvenWithATarget)
{
    auto query = [&] {
        // Starts at a value that is neither answer, so a query that writes nothing is not mistaken
        // for a hidden overlay.
        int32_t answer = -1;
        EXPECT_EQ(0, overlay.OnMessage(ResourceIds::kMsgTransformOverlayB, 0, Word(&answer), 0, 0));
        return answer;
    };
    EXPECT_EQ(0, query());
    Start(Record(kAffine, 100, 100, 300, 300));
    EXPECT_EQ(1, query());
    EXPECT_EQ(1u, widget->GetOpctFlag()); // the widget takes the pointer

    log.clear();
    overlay.ShowOverlay(0, 1);
    EXPECT_EQ(0, query());
    EXPECT_EQ(0, overlay.IsOverlayShowing());
    EXPECT_NE(nullptr, overlay.GetTarget());
    EXPECT_EQ(0u, widget->GetOpctFlag()); // the pointer falls through to the canvas
    overlay.ShowOverlay(1, 1);
    EXPECT_EQ(1, query());
    // Hiding and showing each tell the target with one code 7, and neither lets it go.
    EXPECT_EQ((std::vector<int32_t> { 7, 7 }), Codes(log));

    // Ending the transform of another object only hides it; the target stays and hears no 1.
    log.clear();
    // targets[2] was never started, so it does not match the current target and the call must not
    // release targets[0].
    overlay.EndTransform(&targets[2], 1);
    EXPECT_EQ(0, query());
    EXPECT_EQ(&targets[0], overlay.GetTarget());
    EXPECT_TRUE(log.empty());
}

// Lightness is replaced by 0.8 and alpha by 0x80. Red at saturation 1 then spans 0.6 to 1.0 per
// channel, which is 0x99 to 0xFF. Grey and black have no saturation, so all channels become 0.8 *
// 255 = 204 = 0xCC, whatever their own lightness was.
TEST_F(XFormOverlayTest, TheTintKeepsTheHueAtLightnessFourFifthsAndGreyBecomesCCCCCC)
{
    struct Case {
        uint32_t colour;
        uint32_t tint;
    };
    const Case cases[] = {
        { 0xFF808080u, 0x80CCCCCCu },
        { 0xFF000000u, 0x80CCCCCCu },
        { 0xFFFF0000u, 0x80FF9999u }, // hue 0, saturation 1, lightness 0.8
        { 0xFF0000FFu, 0x809999FFu },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, overlay.OnMessage(ResourceIds::kMsgInterfaceTint, 0, Word(&c.colour), 0, 1));
        EXPECT_EQ(c.tint, overlay.GetTint()) << std::hex << c.colour;
    }
}

TEST_F(XFormOverlayTest, ATargetThatCorrectsTheRecordIsFollowedByTheHandlesInTheSameCommit)
{
    // Set before the start, but the start itself is not clamped: the target corrects the record
    // just for code 3.
    targets[0].clampX = true;
    targets[0].clampLimit = 310.0f;
    Start(Record(kAffine, 100, 100, 300, 300));
    Drag(View({ 300, 300 }), View({ 340, 300 }));
    EXPECT_FLOAT_EQ(310.0f, overlay.GetLiveRecord().ptPosition.x);
    // The drag asks for x = 340 and the target answers 310, so the bottom right corner belongs at
    // 310 + 50 = 360. At 390 the handles would be following the pointer instead of the corrected
    // record.
    const vCPoint expected = View({ 360, 350 });
    EXPECT_EQ(expected.x, Corner(2).x);
    EXPECT_EQ(expected.y, Corner(2).y);
}

// --- Geometry and hit testing. ---

TEST_F(XFormOverlayTest, CornerBoxesAreTwentyPixelsOrTheImageSizeAndIncludeTheirBorder)
{
    Start(Record(kAffine, 200, 200, 400, 400));
    const vCPoint c = Corner(2);
    struct Case {
        int32_t dx, dy;
        int32_t handle;
    };
    // Without pictures the box reaches 10 pixels each way with the border included. One pixel
    // further is outside the object and falls into the rotation band, handle 10.
    const Case plain[] = { { 10, 10, 4 }, { -10, -10, 4 }, { 11, 0, 10 }, { 0, 11, 10 } };
    for (const Case& k : plain)
        EXPECT_EQ(k.handle, overlay.HitTest({ c.x + k.dx, c.y + k.dy })) << k.dx << "," << k.dy;

    auto* image = PXNew<CImage>();
    ASSERT_EQ(kResultOK, image->Create(40, 30));
    overlay.SetHandleImages(image, nullptr, nullptr);
    // The 40 x 30 picture replaces the default size, so the reach becomes 20 sideways and 15 up
    // and down; 21 and 16 are the first misses.
    const Case sized[] = { { 20, 15, 4 }, { -20, -15, 4 }, { 21, 0, 10 }, { 0, 16, 10 } };
    for (const Case& k : sized)
        EXPECT_EQ(k.handle, overlay.HitTest({ c.x + k.dx, c.y + k.dy })) << k.dx << "," << k.dy;

    // A quarter turn of the view turns the box with the handle: 30 wide and 40 high on screen.
    SetView(1.0f, 0.25f);
    // The corner is read again because the view turned. The box now reaches 15 sideways and 20 up
    // and down, so 19 hits vertically and misses horizontally. The miss is checked just as not
    // being the corner.
    const vCPoint t = Corner(2);
    EXPECT_EQ(4, overlay.HitTest({ t.x + 14, t.y + 19 }));
    EXPECT_EQ(4, overlay.HitTest({ t.x, t.y - 19 }));
    EXPECT_NE(4, overlay.HitTest({ t.x + 19, t.y }));
}

TEST_F(XFormOverlayTest, TheBundlesHandlePicturesAreOwnedCopiesThatSizeTheHitBoxes)
{
    overlay.LoadHandleImages();
    ASSERT_NE(nullptr, overlay.GetCornerImage());
    ASSERT_NE(nullptr, overlay.GetEdgeImage());
    const int32_t w = overlay.GetCornerImage()->Width();
    // Either picture size is accepted, and the expected values below follow from the width found:
    // edge pictures are 12 wide for corners of 20, and 24 for corners of 40.
    EXPECT_TRUE(w == 20 || w == 40) << w;
    EXPECT_EQ(w * 12 / 20, overlay.GetEdgeImage()->Width());
    Start(Record(kAffine, 200, 200, 400, 400));
    const vCPoint c = Corner(2);
    // The box is at least 10 pixels each way, as without pictures. A 20 pixel picture gives 10 and
    // a 40 pixel picture gives 20.
    const int32_t half = std::max(10, w / 2);
    EXPECT_EQ(4, overlay.HitTest({ c.x + half, c.y + half }));
    EXPECT_NE(4, overlay.HitTest({ c.x + half + 1, c.y }));
}

TEST_F(XFormOverlayTest, CornersComeBeforeEdgesAndEdgesBeforeTheInside)
{
    // A 16 x 16 object: every corner box covers the centre; the first corner wins.
    Start(Record(kAffine | CXFormInfo::kEdgeHandles, 16, 16, 400, 400));
    // The corners lie 8 from the centre and their boxes reach 10, so all four contain it. The
    // search order decides, and a change to it would show here.
    EXPECT_EQ(0, overlay.HitTest(View({ 400, 400 })));

    Start(Record(kAffine | CXFormInfo::kEdgeHandles, 200, 200, 400, 400));
    struct Case {
        vCRPoint at;
        int32_t handle;
    };
    // Handles count round the outline from the top left: corners are even and edge midpoints odd,
    // with 1 at the top, 3 right, 5 bottom and 7 left. 9 is the inside. The object covers 300 to
    // 500, so (400, 290) is outside it, yet the edge box wins over the rotation band.
    const Case cases[] = {
        { { 400, 300 }, 1 },
        { { 500, 400 }, 3 },
        { { 400, 500 }, 5 },
        { { 300, 400 }, 7 },
        { { 400, 400 }, 9 },
        { { 360, 310 }, 9 },
        { { 400, 290 }, 1 },
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.handle, overlay.HitTest(View(k.at))) << k.at.x << "," << k.at.y;

    // Without the edge-handles flag the midpoints are the inside.
    Start(Record(kAffine, 200, 200, 400, 400));
    EXPECT_EQ(9, overlay.HitTest(View({ 400, 302 })));
}

TEST_F(XFormOverlayTest, TheRotationBandIsTwentyFourPixelsWideOrTwentyFourOverTheZoomForAFreeQuad)
{
    SetView(2.0f, 0.0f);
    struct Case {
        uint32_t flags;
        int32_t outside;
        int32_t handle;
    };
    // At zoom 2 an affine object keeps its band of 24 view pixels, while a free quad has 24 / 2 =
    // 12. The last pixel of the band still counts; one further hits nothing, which is -1.
    const Case cases[] = {
        { kAffine, 24, 10 },
        { kAffine, 25, -1 },
        { kAffine | CXFormInfo::kFreeQuad, 12, 10 },
        { kAffine | CXFormInfo::kFreeQuad, 13, -1 },
    };
    for (const Case& c : cases) {
        Start(Record(c.flags, 100, 100, 200, 200));
        // Beside the middle of the right edge, far from the corners.
        const vCPoint right = View({ 250, 200 });
        // The object is 200 view pixels high at this zoom, so the corners are 100 away from this
        // point and their boxes cannot interfere.
        EXPECT_EQ(c.handle, overlay.HitTest({ right.x + c.outside, right.y })) << c.flags << " " << c.outside;
        EXPECT_EQ(9, overlay.HitTest({ right.x - 2, right.y }));
    }
}

TEST_F(XFormOverlayTest, HiddenDrawsNothingAndShownDrawsOnlyItsStripsAndBoxes)
{
    CImage image;
    ASSERT_EQ(kResultOK, image.Create(main->GetWidth(), main->GetHeight()));
    const vCRect all { 0, 0, main->GetWidth(), main->GetHeight() };
    auto pixel = [&](int32_t x, int32_t y) {
        void* bits = nullptr;
        EXPECT_EQ(kResultOK, image.LockPixels(&bits));
        // Rows are stepped by the image's own row size, which may be larger than four bytes times
        // the width. The memcpy reads the pixel without relying on alignment.
        const auto* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * image.GetRowBytes();
        uint32_t value = 0;
        std::memcpy(&value, row + static_cast<size_t>(x) * 4, 4);
        EXPECT_EQ(kResultOK, image.UnlockPixels());
        return value;
    };
    auto countDrawn = [&] {
        int32_t drawn = 0;
        for (int32_t y = 0; y < image.Height(); ++y)
            for (int32_t x = 0; x < image.Width(); ++x)
                drawn += pixel(x, y) != 0 ? 1 : 0;
        return drawn;
    };
    EXPECT_EQ(0, Overlay::DrawHook(&overlay, widget, all, &image, 255));
    // Shows two things at once: a new image starts out all zero, and a hidden overlay leaves it
    // so. The later count relies on the first.
    EXPECT_EQ(0, countDrawn());
    Start(Record(kAffine, 200, 100, 400, 300));
    EXPECT_EQ(0, Overlay::DrawHook(&overlay, widget, all, &image, 255));
    const int32_t drawn = countDrawn();
    // The outline: about its perimeter in pixels, nothing inside.
    EXPECT_GT(drawn, 500);
    EXPECT_LT(drawn, 1500);
    EXPECT_EQ(0u, pixel(View({ 400, 300 }).x, View({ 400, 300 }).y));
}

// --- Drags. ---

TEST_F(XFormOverlayTest, CornerAndEdgeDragsScaleByTheDistanceFromTheCentre)
{
    // The points are offsets from the centre at (300, 300). The scale is the pointer's distance
    // from the centre divided by its distance at the press, and an edge handle changes just its
    // own axis: 75 / 50 = 1.5 downwards leaves x at 1.
    struct Case {
        uint32_t flags;
        float size;
        vCRPoint from, to;
        float sx, sy;
    };
    const Case cases[] = {
        { kAffine, 100, { 50, 50 }, { 100, 100 }, 2.0f, 2.0f }, // 70.7 to 141.4 from the centre
        { kAffine | CXFormInfo::kEdgeHandles, 100, { 50, 0 }, { 100, 0 }, 2.0f, 1.0f },
        { kAffine | CXFormInfo::kEdgeHandles, 100, { 0, 50 }, { 0, 75 }, 1.0f, 1.5f },
        { kAffine, 4, { 2, 2 }, { 150, 150 }, 50.0f, 50.0f }, // towards 75: held at 50
        { kAffine, 100, { 50, 50 }, { 0, 0 }, 0.02f, 0.02f }, // towards 0: held at 0.02
    };
    for (const Case& c : cases) {
        // Cleared before the start, so that the code 0 of this round is part of the expected list
        // and the release from the previous round is not.
        log.clear();
        Start(Record(c.flags, c.size, c.size, 300, 300));
        Drag(View({ 300 + c.from.x, 300 + c.from.y }), View({ 300 + c.to.x, 300 + c.to.y }));
        // The tolerance takes up the rounding of the pointer to whole view pixels.
        EXPECT_NEAR(c.sx, overlay.GetLiveRecord().ptScale.x, 0.02f) << c.to.x;
        EXPECT_NEAR(c.sy, overlay.GetLiveRecord().ptScale.y, 0.02f) << c.to.y;
        EXPECT_EQ((std::vector<int32_t> { 0, 2, 3, 4 }), Codes(log));
        overlay.EndTransform(overlay.GetTarget(), 0);
    }
}

TEST_F(XFormOverlayTest, ShiftSnapsARotationDragToTwentyFourthsOfATurn)
{
    Start(Record(kAffine, 100, 100, 300, 300));
    // Ten pixels to the right of the edge at 350 and level with the centre: inside the rotation
    // band, and far from the corner boxes at 250 and 350.
    const vCPoint band = View({ 360, 300 });
    ASSERT_EQ(10, overlay.HitTest(band));
    Hold(host::KeyModifiers::Shift);
    Press(band);
    // Around the centre these points lie at 90, about 69 and about 141 degrees from the press. The
    // last two are not multiples of 15 degrees, a twenty-fourth of a turn, so they would fail the
    // check below without the snap.
    const int32_t moves[][2] = { { 300, 360 }, { 320, 352 }, { 257, 335 } };
    for (const auto& m : moves) {
        Move(View({ static_cast<float>(m[0]), static_cast<float>(m[1]) }));
        const float turns24 = overlay.GetLiveRecord().fRotation * 24.0f;
        EXPECT_FLOAT_EQ(std::round(turns24), turns24);
    }
    Release(View({ 257, 335 }));
    // Turning leaves the centre in place.
    EXPECT_FLOAT_EQ(300.0f, overlay.GetLiveRecord().ptPosition.x);
    EXPECT_NE(0.0f, overlay.GetLiveRecord().fRotation);
}

TEST_F(XFormOverlayTest, AFreeQuadRefusesACornerDraggedPastTheOppositeEdgeAndKeepsItsLastShape)
{
    Start(Record(kAffine | CXFormInfo::kFreeQuad, 100, 100, 300, 300));
    Press(Corner(2));
    Move(View({ 330, 340 }));
    // A copy, because the accessor gives the live record itself and a reference would follow the
    // refused moves too.
    const CXFormInfo kept = overlay.GetLiveRecord();
    EXPECT_FLOAT_EQ(330.0f, kept.aCorners[2].x);
    log.clear();
    Move(View({ 240, 230 })); // across the top-left corner: the quad would cross itself
    Move(View({ 300, 300 })); // the centre: concave
    // Compared byte for byte: a refused move must leave all four corners untouched, not just near
    // their old places.
    EXPECT_EQ(0, std::memcmp(&kept.aCorners, overlay.GetLiveRecord().aCorners, sizeof(kept.aCorners)));
    Release(View({ 300, 300 }));
    // The end is sent although the moves since the clear were refused, so a target that opened a
    // change on code 2 can close it.
    EXPECT_EQ(Overlay::kCodeChangeEnds, log.back().code);
}

TEST_F(XFormOverlayTest, MovesLandOnWholePixelsAndAMoveToTheSamePointSendsNothing)
{
    // At zoom 4 one view pixel is a quarter of a canvas pixel, so the second move below asks for
    // 1.5 and 0.5 and would leave fractions in the position without rounding.
    SetView(4.0f, 0.0f);
    Start(Record(kAffine, 100, 100, 300, 300));
    const vCPoint from = View({ 300, 300 });
    Press(from);
    log.clear();
    Move({ from.x + 1, from.y }); // a quarter pixel on the canvas
    Move({ from.x + 6, from.y + 2 });
    for (const Heard& h : log) {
        EXPECT_EQ(std::trunc(h.record.ptPosition.x), h.record.ptPosition.x);
        EXPECT_EQ(std::trunc(h.record.ptPosition.y), h.record.ptPosition.y);
    }
    SetView(1.0f, 0.0f);
    const vCPoint at = View({ 310, 300 });
    // The first move to this point may still change the record, so the log is cleared after it;
    // the repeat must then be silent.
    Move(at);
    log.clear();
    Move(at);
    EXPECT_TRUE(log.empty());
    Release(at);
}

TEST_F(XFormOverlayTest, APressOutsideTheHandlesAppliesAndEnds)
{
    Start(Record(kAffine, 100, 100, 300, 300));
    log.clear();
    // The point is far beyond the 24 pixel band. The press counts as handled even though it ends
    // the transform, so the same click does not also reach the canvas.
    EXPECT_NE(0, Press(View({ 700, 600 })));
    EXPECT_EQ((std::vector<int32_t> { 11, 1 }), Codes(log));
    EXPECT_EQ(nullptr, overlay.GetTarget());
    // The pointer falls through to the canvas again.
    EXPECT_EQ(0u, widget->GetOpctFlag());
}

// --- The wheel and gestures. ---

TEST_F(XFormOverlayTest, TheWheelMovesOrWithCtrlScales)
{
    Start(Record(kAffine, 100, 100, 300, 300));
    const vCPoint inside = View({ 300, 300 });
    EXPECT_NE(0, Wheel(inside, { 0, 10 }));
    EXPECT_FLOAT_EQ(297.0f, overlay.GetLiveRecord().ptPosition.y); // 10 / 3 up, then whole pixels
    // With Ctrl the same delta of 10 takes 0.01 off both scales instead of moving the object.
    Hold(host::KeyModifiers::Control);
    EXPECT_NE(0, Wheel(inside, { 0, 10 }));
    EXPECT_FLOAT_EQ(0.99f, overlay.GetLiveRecord().ptScale.x);
    EXPECT_FLOAT_EQ(0.99f, overlay.GetLiveRecord().ptScale.y);
    // Outside every handle the wheel goes on to the canvas.
    EXPECT_EQ(0, Wheel(View({ 800, 700 }), { 0, 10 }));
}

TEST_F(XFormOverlayTest, AGestureScalesTurnsAndPansAndItsEndAlwaysSendsFour)
{
    Start(Record(kAffine, 100, 100, 300, 300));
    const vCPoint at = View({ 300, 300 });
    log.clear();
    Gesture(at, {}, 0);
    Gesture(at, { 2.0f, 0.0f, 0.0f, 0.0f }, 1);
    EXPECT_FLOAT_EQ(2.0f, overlay.GetLiveRecord().ptScale.x);
    Gesture(at, { 100.0f, 0.0f, 0.0f, 0.0f }, 1);
    EXPECT_FLOAT_EQ(50.0f, overlay.GetLiveRecord().ptScale.x);
    // Gesture data is the total since the gesture began, not a step since the last event. Sending
    // the same values again in the end phase therefore changes nothing, and the pan stays at 310
    // instead of reaching 320.
    Gesture(at, { 100.0f, 0.0f, 10.0f, 0.0f }, 1);
    EXPECT_FLOAT_EQ(310.0f, overlay.GetLiveRecord().ptPosition.x);
    log.clear();
    Gesture(at, { 100.0f, 0.0f, 10.0f, 0.0f }, 2); // nothing changes, the end still tells
    EXPECT_EQ((std::vector<int32_t> { 4 }), Codes(log));

    // Values that are not numbers change nothing.
    const CXFormInfo before = overlay.GetLiveRecord();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    log.clear();
    Gesture(at, {}, 0);
    Gesture(at, { nan, nan, nan, std::numeric_limits<float>::infinity() }, 1);
    // One value that is not a number spoils the whole event: the finite turn and pan beside it are
    // dropped as well. The expected codes have no 3 between the begin and the end.
    Gesture(at, { nan, 0.25f, 3.0f, 0.0f }, 2);
    EXPECT_EQ(0, std::memcmp(&before, &overlay.GetLiveRecord(), sizeof(CXFormInfo)));
    EXPECT_EQ((std::vector<int32_t> { 2, 4 }), Codes(log));
}

// --- Keys and the popup menu. ---

TEST_F(XFormOverlayTest, KeysApplyCancelStepAndNudge)
{
    struct Case {
        int32_t key;
        host::KeyModifiers held;
        std::vector<int32_t> codes;
        bool taken;
    };
    // Key 9 is Tab, 13 Return and 27 Escape. Tab applies and then sends 8, or 9 with Shift, with
    // no release after it. A letter such as z needs Ctrl to cancel and is otherwise passed on,
    // while h is taken even when mirroring is not allowed.
    const Case cases[] = {
        { 9, host::KeyModifiers::None, { 11, 8 }, true },
        { 9, host::KeyModifiers::Shift, { 11, 9 }, true },
        { 13, host::KeyModifiers::None, { 11, 1 }, true },
        { 27, host::KeyModifiers::None, { 10, 1 }, true },
        { 'z', host::KeyModifiers::Control, { 10, 1 }, true },
        { 'z', host::KeyModifiers::None, {}, false },
        { 'h', host::KeyModifiers::None, {}, true }, // taken, no mirror flag: nothing changes
        { Overlay::kKeyRight, host::KeyModifiers::Shift, { 3 }, true },
        { 'q', host::KeyModifiers::None, {}, false },
    };
    for (const Case& c : cases) {
        Start(Record(kAffine, 100, 100, 300, 300));
        log.clear();
        Hold(c.held);
        EXPECT_EQ(c.taken, Key(c.key) != 0) << c.key;
        EXPECT_EQ(c.codes, Codes(log)) << c.key;
        // Let go before the next round, or a held Shift or Ctrl would change the meaning of its
        // key.
        Hold(host::KeyModifiers::None);
        overlay.EndTransform(overlay.GetTarget(), 0);
    }
}

TEST_F(XFormOverlayTest, EscapeHandsBackTheStartRecordThenLetsGo)
{
    Start(Record(kAffine, 100, 100, 300, 300));
    Drag(View({ 300, 300 }), View({ 340, 320 }));
    ASSERT_FLOAT_EQ(340.0f, overlay.GetLiveRecord().ptPosition.x);
    log.clear();
    Key(27);
    ASSERT_EQ((std::vector<int32_t> { 10, 1 }), Codes(log));
    // The cancel call must already carry the start record, since that is what lets a target put
    // itself back; the release repeats it.
    EXPECT_FLOAT_EQ(300.0f, log[0].record.ptPosition.x);
    EXPECT_FLOAT_EQ(300.0f, log[1].record.ptPosition.x);
}

TEST_F(XFormOverlayTest, TheMenuOffersWhatTheStartRecordAllowsAndDisablesUnchangedResets)
{
    constexpr uint32_t B = Overlay::kEntryGroupBreak;
    constexpr uint32_t A = Overlay::kEntryApply, C = Overlay::kEntryCancel;
    constexpr uint32_t MH = Overlay::kEntryMirrorH, MV = Overlay::kEntryMirrorV;
    constexpr uint32_t RP = Overlay::kEntryResetPosition, RS = Overlay::kEntryResetScale;
    constexpr uint32_t RR = Overlay::kEntryResetRotation, RA = Overlay::kEntryResetAll;
    struct Case {
        uint32_t flags;
        bool moved, scaled;
        std::vector<uint32_t> ids;
        std::vector<uint32_t> disabled;
    };
    // A lone reset entry gets no reset-all beside it. Single resets are disabled while their own
    // value is unchanged. Reset-all differs by flags: with 0x85 it stays disabled until both
    // position and scale have changed, and with 0x27 it is enabled from the start.
    const Case cases[] = {
        { 0x27, false, false, { A, C, B, MH, MV, B, RP, RS, RR, B, RA }, { RP, RS, RR } },
        { 0x85, false, false, { A, C, B, RP, RS, B, RA }, { RP, RS, RA } },
        { 0x85, true, false, { A, C, B, RP, RS, B, RA }, { RS, RA } },
        { 0x85, true, true, { A, C, B, RP, RS, B, RA }, {} },
        { 0x01, false, false, { A, C, B, RP }, { RP } },
    };
    for (const Case& c : cases) {
        Start(Record(c.flags, 100, 100, 300, 300));
        const vCPoint inside = View({ 300, 300 });
        if (c.moved)
            EXPECT_NE(0, Key(Overlay::kKeyDown));
        // The scale arrives in the end phase, so one begin and one end are enough to change it.
        if (c.scaled)
            Gesture(inside, {}, 0), Gesture(inside, { 1.5f, 0.0f, 0.0f, 0.0f }, 2);
        std::vector<uint32_t> ids, checked, disabled;
        overlay.FillMenu(&ids, &checked, &disabled);
        EXPECT_EQ(c.ids, ids) << std::hex << c.flags;
        EXPECT_EQ(c.disabled, disabled) << std::hex << c.flags;

        // The popup shows the same entries, the group breaks as separators.
        RightClick(inside);
        std::vector<uint32_t> rows, dimmed;
        for (const CPX3MenuItem& row : presenter.shown.m_subMenu) {
            rows.push_back(row.m_nCommandID);
            if (row.m_bDisabled)
                dimmed.push_back(row.m_nCommandID);
        }
        std::vector<uint32_t> expected;
        // A group break has no row with its id in the popup, so breaks are left out before the two
        // lists are compared.
        for (uint32_t id : c.ids) {
            if (id != B)
                expected.push_back(id);
        }
        EXPECT_EQ(expected, rows);
        EXPECT_EQ(c.disabled, dimmed);
        EXPECT_EQ(Overlay::kMenuId, presenter.shown.m_nMenuID);
        overlay.EndTransform(overlay.GetTarget(), 0);
    }
}

TEST_F(XFormOverlayTest, MenuChoicesChangeTheRecordAndEndOnApplyOrCancel)
{
    Start(Record(0x27, 100, 100, 300, 300));
    RightClick(View({ 300, 300 }));
    log.clear();
    // 2 means that the overlay took the choice; another menu's id gives 0, as checked at the end.
    EXPECT_EQ(2, menus->OnMenuItemSelected(Overlay::kMenuId, Overlay::kEntryMirrorH, &overlay));
    EXPECT_EQ(1, overlay.GetLiveRecord().nMirrorH);
    EXPECT_EQ((std::vector<int32_t> { 3 }), Codes(log));
    std::vector<uint32_t> ids, checked, disabled;
    overlay.FillMenu(&ids, &checked, &disabled);
    EXPECT_EQ((std::vector<uint32_t> { Overlay::kEntryMirrorH }), checked);

    // The same kind of choice, arriving as a message instead of through the menu manager. The log
    // was not cleared in between, so the 3 from mirroring still leads the list.
    EXPECT_EQ(2, overlay.OnMessage(ResourceIds::kMsgMenuItemChosen, Overlay::kMenuId, Overlay::kEntryApply, 0, 1));
    EXPECT_EQ((std::vector<int32_t> { 3, 11, 1 }), Codes(log));

    // After the end a choice changes no record that a later target could pick up.
    const CXFormInfo after = overlay.GetLiveRecord();
    log.clear();
    // The choice is still answered with 2 when there is no target, because the menu id is the
    // overlay's, but neither the record nor the log may change.
    EXPECT_EQ(2, overlay.OnMenuCommand(Overlay::kMenuId, Overlay::kEntryMirrorV));
    EXPECT_EQ(2, overlay.OnMenuCommand(Overlay::kMenuId, Overlay::kEntryResetAll));
    EXPECT_EQ(0, std::memcmp(&after, &overlay.GetLiveRecord(), sizeof(CXFormInfo)));
    EXPECT_TRUE(log.empty());
    // Another menu's choices are not the overlay's.
    EXPECT_EQ(0, overlay.OnMenuCommand(121003, Overlay::kEntryApply));
}

// --- Through the backbone the program hands it to. ---

TEST_F(XFormOverlayTest, TheBackboneOffersItsMessagesToTheOverlayFirstAndServesTheCanvasThroughIt)
{
    // Takes away the canvas that AttachOverlay set, so that the next check can pass just if the
    // backbone supplies it.
    overlay.SetCanvas(nullptr);
    backbone->SetTransformOverlay(&overlay);
    EXPECT_EQ(canvas, overlay.GetCanvas()); // handing it in tells it the canvas
    CTransformOverlayHost* overlayHost = &overlay;
    CXFormInfo record = Record(kAffine, 100, 100, 300, 300);
    overlayHost->StartTransform(&record, &TestTarget::Apply, &targets[0], 7);
    CTransformOverlayHost* host = &canvas->OverlayHost();
    EXPECT_EQ(1, host->IsOverlayShowing());
    EXPECT_EQ(widget, host->GetOverlayWidget());
    EXPECT_EQ(1, host->IsOverlaySender(reinterpret_cast<PXMsgWord>(&overlay)));
    int32_t showing = -1;
    EXPECT_EQ(0, backbone->OnMessage(ResourceIds::kMsgTransformOverlayB, 0, Word(&showing), 0, 0));
    EXPECT_EQ(1, showing);
    host->ShowOverlay(0, 1);
    EXPECT_EQ(0, host->IsOverlayShowing());
    host->ShowOverlay(1, 1);
    // Drops the start and the two 7s from hiding and showing, so the list below holds just what
    // the command caused.
    log.clear();
    // A command about to run applies the transform, as every forwarded notice reaches the overlay.
    EXPECT_EQ(0, backbone->OnMessage(ResourceIds::kMsgCommandStart, 0, 1, 0, 1));
    EXPECT_EQ((std::vector<int32_t> { 11, 1 }), Codes(log));
    // A new painting's canvas lets the target go without apply or cancel.
    overlayHost->StartTransform(&record, &TestTarget::Apply, &targets[1], 0);
    log.clear();
    host->EndCurrentTransform(0);
    EXPECT_EQ((std::vector<int32_t> { 1 }), Codes(log));
    backbone->SetTransformOverlay(nullptr);
    // Asks the canvas for its host again after the overlay was taken out: the answer must be a
    // plain 0, although the overlay object still exists.
    EXPECT_EQ(0, canvas->OverlayHost().IsOverlayShowing());
}

// --- A real layer through the backbone's canvas host. ---

TEST_F(XFormOverlayTest, ALayersTransformShowsInTheOverlayAndItsRemovalLetsTheOverlayGo)
{
    CLayerManager* stack = canvas->GetLayerManager();
    // Without the overlay handed in, the canvas host has no transform host: nothing starts.
    EXPECT_EQ(nullptr, canvas->GetHosts().layerTransforms);
    backbone->SetTransformOverlay(&overlay);
    ASSERT_EQ(kResultOK, canvas->SetCanvasSize(256, 192));
    ASSERT_EQ(kResultOK, stack->AddLayer(true, false, -1, stack->GetCount(), false));
    const int32_t index = stack->GetCurrent();
    auto* layer = dynamic_cast<CLayer*>(stack->GetLayerAt(index));
    ASSERT_NE(nullptr, layer);
    const PaintCell cell { 0xFF3060A0u, 9, 2, 3 };
    {
        // Fills a 40 x 40 block so that the layer has something to transform; (70, 50), read back
        // later, lies inside it. The braces end the navigator before the transform starts to work
        // on the same cells.
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 40; y < 80; ++y)
            for (int32_t x = 60; x < 100; ++x)
                nav.WriteCellAt(x, y, &cell);
    }
    const uint32_t start = ResourceIds::kMsgLayerStartTransform;

    // Escape cancels: the layer's cells stay, the overlay lets it go.
    ASSERT_NE(nullptr, canvas->GetHosts().layerTransforms);
    ASSERT_EQ(kResultOK, stack->OnMessage(start, 0, static_cast<PXMsgWord>(index), 0, 1));
    EXPECT_EQ(static_cast<void*>(layer), overlay.GetTarget());
    EXPECT_EQ(1, overlay.IsOverlayShowing());
    EXPECT_NE(0, Key(27));
    EXPECT_EQ(nullptr, overlay.GetTarget());
    {
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        const PaintCell* kept = nav.SeekCell(70, 50);
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ(cell.colour, kept->colour);
    }

    // Removed from the stack (and deleted) while it is the target: the overlay drops it and hides,
    // and nothing reaches the deleted layer (AddressSanitizer watches the key and the message).
    ASSERT_EQ(kResultOK, stack->OnMessage(start, 0, static_cast<PXMsgWord>(index), 0, 1));
    ASSERT_EQ(static_cast<void*>(layer), overlay.GetTarget());
    // Deletes the layer, so the pointer held here dangles from now on and must not be used, not
    // even to compare it with the overlay's target.
    stack->RemoveLayerAt(index);
    EXPECT_EQ(nullptr, overlay.GetTarget());
    EXPECT_EQ(0, overlay.IsOverlayShowing());
    // With no target the overlay does not take Return, so the key stays free for others.
    EXPECT_EQ(0, Key(13));
    EXPECT_EQ(0, overlay.OnMessage(ResourceIds::kMsgCommandStart, 0, 1, 0, 1));
    backbone->SetTransformOverlay(nullptr);
}

// Every layer's transform through the real overlay and the backbone: the stack itself is the target;
// Escape cancels it through the backbone, which hands the end to the stack, and every cell stays.
TEST_F(XFormOverlayTest, EveryLayersTransformEndsThroughTheBackbone)
{
    CLayerManager* stack = canvas->GetLayerManager();
    backbone->SetTransformOverlay(&overlay);
    ASSERT_EQ(kResultOK, canvas->SetCanvasSize(256, 192));
    ASSERT_EQ(kResultOK, stack->AddLayer(true, false, -1, stack->GetCount(), false));
    auto* layer = dynamic_cast<CLayer*>(stack->GetLayerAt(stack->GetCurrent()));
    ASSERT_NE(nullptr, layer);
    const PaintCell cell { 0xFF3060A0u, 9, 2, 3 };
    {
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 40; y < 80; ++y)
            for (int32_t x = 60; x < 100; ++x)
                nav.WriteCellAt(x, y, &cell);
    }
    // Minus one in both words asks for all layers at once instead of a single index, and the stack
    // then passes itself to the overlay as the target.
    const auto all = static_cast<PXMsgWord>(-1);
    ASSERT_EQ(kResultOK, stack->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, all, all, 1));
    EXPECT_EQ(static_cast<void*>(stack), overlay.GetTarget());
    EXPECT_EQ(1, overlay.IsOverlayShowing());
    // -1 stands for a running transform of the whole stack and -2, checked after Escape, for none.
    EXPECT_EQ(-1, stack->GetGroupTransformIndex());
    EXPECT_NE(0, Key(27));
    EXPECT_EQ(nullptr, overlay.GetTarget());
    EXPECT_EQ(-2, stack->GetGroupTransformIndex()) << "the cancel reached the stack";
    {
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        const PaintCell* kept = nav.SeekCell(70, 50);
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ(cell.colour, kept->colour);
    }
    backbone->SetTransformOverlay(nullptr);
}

// --- A target that goes while it is the target. ---

TEST_F(XFormOverlayTest, ATargetDestroyedWhileItIsTheTargetIsNeverCalledAgain)
{
    struct Going {
        Overlay* overlay;
        std::vector<int32_t> codes;
        // The rule a target has to keep: tell the overlay before its memory goes, as the overlay
        // holds a bare pointer and cannot notice the deletion itself.
        ~Going() { overlay->DropTarget(this); }
        static int32_t Apply(void* target, uint32_t, uint32_t, CXFormInfo*, int32_t code)
        {
            static_cast<Going*>(target)->codes.push_back(code);
            return 0;
        }
    };
    auto* going = new Going { &overlay, {} };
    CXFormInfo record = Record(kAffine, 100, 100, 300, 300);
    overlay.StartTransform(&record, &Going::Apply, going, 0);
    const vCPoint inside = View({ 300, 300 });
    Press(inside);
    Move(View({ 320, 300 }));
    // The button is still down, so the overlay must drop the drag as well as the target; the move
    // and release below arrive with neither.
    delete going; // in the middle of a drag
    EXPECT_EQ(nullptr, overlay.GetTarget());
    EXPECT_EQ(0, overlay.IsOverlayShowing());
    EXPECT_EQ(0u, widget->GetOpctFlag());
    // Everything that would reach the target now reaches nothing (AddressSanitizer watches).
    Move(View({ 340, 300 }));
    Release(View({ 340, 300 }));
    EXPECT_EQ(0, Key(27));
    EXPECT_EQ(0, overlay.OnMessage(ResourceIds::kMsgCommandStart, 0, 1, 0, 1));
    EXPECT_EQ(2, overlay.OnMenuCommand(Overlay::kMenuId, Overlay::kEntryApply));
    overlay.ShowOverlay(1, 1);
    // A null argument equals the null current target, so a plain comparison would match; it must
    // still call nothing.
    overlay.EndTransform(nullptr, 1);
    // The interrupted drag must not leave a modal backdrop behind, which would hold back input
    // after the target has gone.
    EXPECT_EQ(0, CBackdrop::GetModalCount());
}

} // namespace
