// Windows on a headless screen: the root backdrop's ownership and size, placing and showing palette
// views, what the main window leaves alone, the press guard, and drawing the root's pixels to the
// screen.
#include "WindowTestSupport.h"

#include <app/CPaletteWindow.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <tests/support/ManualClock.h>
#include <widgets/CCoWidget.h>

#include <functional>

namespace {

// A root that counts its resizes and reports its destruction.
class CountingBackdrop : public CBackdrop {
public:
    explicit CountingBackdrop(int* deleted = nullptr)
        : m_deleted(deleted)
    {
    }
    ~CountingBackdrop() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    [[nodiscard]] int32_t SetSize(int32_t width, int32_t height, int32_t redraw) override
    {
        ++sizeCalls;
        return CBackdrop::SetSize(width, height, redraw);
    }
    [[nodiscard]] int32_t LayoutContent() override { return layoutAnswer; }
    int sizeCalls { 0 };
    int32_t layoutAnswer { 0 };

private:
    int* m_deleted;
};

int32_t TakeKey(void* context, CWidget*, intptr_t* handled, int32_t key)
{
    static_cast<std::vector<int32_t>*>(context)->push_back(key);
    *handled = 1;
    return 0;
}

int32_t SeeKey(void* context, CWidget*, intptr_t*, int32_t key)
{
    static_cast<std::vector<int32_t>*>(context)->push_back(key);
    return 0;
}

// Sees the key and fails without taking it.
int32_t FailOnKey(void* context, CWidget*, intptr_t*, int32_t key)
{
    static_cast<std::vector<int32_t>*>(context)->push_back(key);
    return 5;
}

host::Rect ViewFrame(const host::View* view)
{
    return view->Frame();
}

} // namespace

TEST(Window, OwnsItsRootAndKeepsItAtTheWindowsSize)
{
    CApp app;
    CAppWindow* window = PXNew<CAppWindow>();
    int deleted = 0;
    auto* first = PXNew<CountingBackdrop>(&deleted);
    window->AttachRootWidget(first, 1);
    EXPECT_EQ(window->GetRoot(), first);

    struct Case {
        int32_t width;
        int32_t height;
        int expectedCalls;
        int32_t expectedWidth;
        int32_t expectedHeight;
    };
    const Case cases[] = {
        { 7, 500, 0, 0, 0 }, // below 8 wide: nothing
        { 8, 1, 1, 8, 1 }, // the height is not tested
        { 8, 1, 1, 8, 1 }, // the root's size already: the root is not called
        { 300, 200, 2, 300, 200 },
    };
    for (const Case& c : cases) {
        window->SetSize(c.width, c.height);
        EXPECT_EQ(first->sizeCalls, c.expectedCalls);
        EXPECT_EQ(first->GetWidth(), c.expectedWidth);
        EXPECT_EQ(first->GetHeight(), c.expectedHeight);
    }

    // Keep size 0: the new root is stored and the old one lives on, no longer presenting here.
    auto* second = PXNew<CountingBackdrop>(&deleted);
    window->AttachRootWidget(second, 0);
    EXPECT_EQ(window->GetRoot(), second);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(first->GetHost(), nullptr);
    EXPECT_NE(second->GetHost(), nullptr);
    // Keep size 1: the new root takes the old root's size and the old one is deleted.
    ASSERT_EQ(kResultOK, second->SetSize(120, 80, 0));
    auto* third = PXNew<CountingBackdrop>(&deleted);
    window->AttachRootWidget(third, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(third->GetWidth(), 120);
    EXPECT_EQ(third->GetHeight(), 80);
    // Attaching the root it already has keeps it (keep size 1 would otherwise delete the root it keeps).
    window->AttachRootWidget(third, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(window->GetRoot(), third);
    EXPECT_NE(third->GetHost(), nullptr);

    // Closing the window deletes its root.
    EXPECT_EQ(kResultOK, window->Close());
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(GetWindowList().GetCount(), 0);
    PXDelete(first);
}

TEST(Window, PaletteViewsArePlacedInPixelsOnTheScreen)
{
    // A portrait screen of 1536 x 2048 pixels.
    CApp app;
    host::HeadlessDisplay display(host::Screen { 768, 1024, 2 });
    VantorMainViewBase main(&display.Loop(), display.GetScreen().Bounds());
    display.RootView().AddSubview(main.GetView());
    SetMainViewController(&main);
    EXPECT_EQ(app.GetScreenScale(), 2.0f);
    EXPECT_EQ(app.GetMainScreenBounds(), (vCRRect { 0, 0, 768, 1024 }));

    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 200, 100, 600, 400 };
    ASSERT_EQ(palette->Create(&rect, 3, 1), 1);
    const host::View* view = palette->GetViewController()->GetView();
    EXPECT_EQ(view->Superview(), main.GetView());
    EXPECT_EQ(ViewFrame(view), (host::Rect { 100, 50, 200, 150 }));
    EXPECT_EQ(palette->GetRoot()->GetWidth(), 400);
    EXPECT_EQ(palette->GetRoot()->IsTransparent(), 1);
    EXPECT_EQ(palette->GetStyle(), 3);
    EXPECT_EQ(palette->GetFrame(), (vCRect { 200, 100, 600, 400 }));
    EXPECT_EQ(palette->GetPosition(), (vCPoint { 200, 100 }));

    struct Case {
        const char* what;
        std::function<int32_t(CPaletteWindow*)> call;
        int32_t result;
        vCRect frame; // pixels
    };
    const Case cases[] = {
        { "whole screen and more: restored mode at the origin",
            [](CPaletteWindow* w) { return w->SetViewSize(4000, 5000, 0); }, kResultOK, { 0, 0, 1536, 2048 } },
        { "too wide only: clamped that way and centred", [](CPaletteWindow* w) { return w->SetViewSize(4000, 500, 0); },
            kResultOK, { 0, 774, 1536, 1274 } },
        { "a side below 1", [](CPaletteWindow* w) { return w->SetViewSize(0, 5, 0); }, kResultBadArgument,
            { 0, 774, 1536, 1274 } },
        { "half the screen", [](CPaletteWindow* w) { return w->SetScreenSize(0.5f, 0.5f, 0); }, kResultOK,
            { 384, 512, 1152, 1536 } },
        { "screen size truncates", [](CPaletteWindow* w) { return w->SetScreenSize(0.3333f, 0.3333f, 0); }, kResultOK,
            { 512, 683, 1023, 1365 } },
        { "screen position rounds", [](CPaletteWindow* w) { return w->SetScreenPosition(0.1f, 0.1f, 0); }, kResultOK,
            { 154, 205, 665, 887 } },
        { "frame answers 10 but resizes and moves", [](CPaletteWindow* w) { return w->SetFrame(10, 20, 300, 200, 0); },
            kResultBadFormat, { 10, 20, 310, 220 } },
        { "fit keeps the origin", [](CPaletteWindow* w) { return w->FitViewToSize(100, 50, 0); }, kResultOK,
            { 10, 20, 110, 70 } },
        { "bounds",
            [](CPaletteWindow* w) {
                vCRect r { 40, 60, 240, 160 };
                return w->SetBounds(&r);
            },
            kResultOK, { 40, 60, 240, 160 } },
        { "centred", [](CPaletteWindow* w) { return w->Centre(); }, kResultOK, { 668, 974, 868, 1074 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(palette), c.result);
        EXPECT_EQ(palette->GetFrame(), c.frame);
        EXPECT_EQ(palette->GetWidth(), c.frame.Width());
        EXPECT_EQ(palette->GetRoot()->GetWidth(), c.frame.Width());
        // The view is the same rectangle in points.
        host::Rect points = ViewFrame(view);
        EXPECT_FLOAT_EQ(points.width * 2, static_cast<float>(c.frame.Width()));
        EXPECT_FLOAT_EQ(points.x * 2, static_cast<float>(c.frame.left));
    }
    EXPECT_EQ(app.IsRestoredMode(), 1);

    // Shown, faded, hidden and closed.
    EXPECT_EQ(palette->IsShown(), 1);
    EXPECT_EQ(kResultOK, palette->SetAlpha(0.5f));
    EXPECT_EQ(palette->GetAlpha(), 0.5f);
    EXPECT_EQ(kResultOK, palette->Show(0));
    EXPECT_EQ(palette->IsShown(), 0);
    EXPECT_TRUE(view->IsHidden());
    EXPECT_FALSE(palette->IsViewInPopover());
    EXPECT_EQ(kResultOK, palette->Show(1));
    EXPECT_FALSE(view->IsHidden());
    EXPECT_EQ(main.GetView()->Subviews().size(), 1u);
    EXPECT_EQ(kResultOK, palette->Close());
    EXPECT_TRUE(main.GetView()->Subviews().empty());
    EXPECT_EQ(GetWindowList().GetCount(), 0);
    SetMainViewController(nullptr);
}

TEST(Window, APaletteWithoutAMainViewControllerIsMadeWithoutAView)
{
    CApp app;
    host::HeadlessDisplay display;
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 10, 10, 110, 60 };
    EXPECT_EQ(palette->Create(&rect, 0, 0), 1);
    EXPECT_EQ(palette->GetViewController(), nullptr);
    ASSERT_NE(palette->GetRoot(), nullptr);
    EXPECT_EQ(palette->GetRoot()->GetWidth(), 100);
    EXPECT_EQ(app.IsRunning(), 1) << "the running state is on again after creation";
    // Every view operation does nothing; the frame is the window's size.
    EXPECT_EQ(palette->SetPosition(50, 50, 0), kResultOK);
    EXPECT_EQ(palette->GetFrame(), (vCRect { 0, 0, 100, 50 }));
    EXPECT_EQ(palette->GetPosition(), (vCPoint { 0, 0 }));
    EXPECT_EQ(palette->IsShown(), 0);
    EXPECT_EQ(palette->GetAlpha(), 1.0f);
    EXPECT_EQ(palette->IsPointerInside(), 0);
    EXPECT_EQ(kResultOK, palette->Close());
}

TEST(Window, TheMainWindowsViewIsLeftToTheMainInterface)
{
    MainWindowRig rig(2);
    CMacWindow* main = rig.Window();
    ASSERT_NE(main, nullptr);
    host::View* view = rig.View();
    const host::Rect before = view->Frame();
    EXPECT_EQ(kResultOK, main->SetPosition(100, 100, 0));
    main->PlaceViewUnscaled({ 5, 5, 50, 50 });
    EXPECT_EQ(kResultOK, main->Show(0));
    EXPECT_EQ(kResultOK, main->SetAlpha(0.25f));
    EXPECT_EQ(kResultOK, main->BringToFront());
    EXPECT_EQ(kResultOK, main->SendToBack());
    main->RemoveView();
    EXPECT_EQ(kResultOK, main->SetViewInteractionEnabled(0));
    EXPECT_EQ(kResultOK, main->SetViewPositionBias(3, 4));
    EXPECT_EQ(view->Frame(), before);
    EXPECT_EQ(view->Alpha(), 1.0f);
    EXPECT_FALSE(view->IsHidden());
    EXPECT_EQ(view->Superview(), &rig.display.RootView());
    EXPECT_TRUE(view->IsUserInteractionEnabled());
    EXPECT_EQ(rig.View()->GetHPosBias(), 0);
    EXPECT_EQ(main->IsShown(), 0);
    EXPECT_EQ(main->GetAlpha(), 1.0f);
    // What it does do: its frame is the view's bounds in pixels, conversions, and redraw requests.
    host::Rect frame;
    main->GetViewFrame(&frame);
    EXPECT_EQ(frame, (host::Rect { 0, 0, 2048, 1536 }));
    host::Point p { 300, 200 };
    main->ConvertPointToScreen(&p);
    EXPECT_EQ(p, (host::Point { 300, 200 }));
    rig.display.Present();
    main->InvalidateViewRect({ 20, 40, 100, 60 });
    EXPECT_EQ(rig.display.RootView().DirtyScreenArea(), (host::Rect { 10, 20, 50, 30 }));
}

TEST(Window, PointerPositionsAndConversionsAreKeyWindowPixels)
{
    // A palette 100 points in and 50 down on a screen of scale 2: pixels of the screen and of the view
    // differ by the view's place in pixels, not in points.
    MainWindowRig rig(2);
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 200, 100, 600, 400 };
    ASSERT_EQ(palette->Create(&rect, 0, 0), 1);
    struct Case {
        vCPoint pointer;
        int32_t inside;
        host::Point inView;
    };
    const Case cases[] = {
        { { 250, 150 }, 1, { 50, 50 } },
        { { 150, 150 }, 0, { -50, 50 } },
        { { 599, 399 }, 1, { 399, 299 } },
        { { 600, 150 }, 0, { 400, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        EXPECT_EQ(kResultOK, rig.app.SetPointerPosition(c.pointer));
        EXPECT_EQ(palette->IsPointerInside(), c.inside);
        host::Point p { static_cast<float>(c.pointer.x), static_cast<float>(c.pointer.y) };
        palette->ConvertPointFromScreen(&p);
        EXPECT_EQ(p, c.inView);
        palette->ConvertPointToScreen(&p);
        EXPECT_EQ(p, (host::Point { static_cast<float>(c.pointer.x), static_cast<float>(c.pointer.y) }));
    }
    EXPECT_EQ(kResultOK, palette->Close());
}

TEST(Window, TouchesOutsideAPaletteReachTheWindowUnderIt)
{
    MainWindowRig rig;
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 200, 100, 400, 300 };
    ASSERT_EQ(palette->Create(&rect, 0, 0), 1);
    std::vector<int32_t> paletteDowns;
    palette->GetRoot()->Hooks().SetLeftDownHook(
        [](void* context, CWidget*, intptr_t*, vCPoint p) {
            static_cast<std::vector<int32_t>*>(context)->push_back(p.x);
            return 0;
        },
        &paletteDowns);
    // On the palette: its own root, at its own pixels.
    rig.display.Down(1, { 250, 150 });
    rig.display.Up(1, { 250, 150 });
    EXPECT_EQ(paletteDowns, (std::vector<int32_t> { 50 }));
    EXPECT_TRUE(rig.log.empty());
    // Beside it: the main window's canvas.
    rig.display.Down(2, { 500, 150 });
    rig.display.Up(2, { 500, 150 });
    EXPECT_EQ(paletteDowns.size(), 1u);
    EXPECT_EQ(Kinds(rig.log), (std::vector<std::string> { "down", "move", "up" }));
    EXPECT_EQ(kResultOK, palette->Close());
}

// A pane's palette takes a touch only where its root has drawn (root threshold 128, as the panes set
// it): the palette must draw its widgets into its root, or the screen shows nothing of it and every
// touch on it falls through to the main window.
TEST(Window, APaletteDrawsItsWidgetsAndTakesTouchesWhereItHasDrawn)
{
    MainWindowRig rig;
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 200, 100, 400, 300 };
    ASSERT_EQ(palette->Create(&rect, 0, 0), 1);
    CBackdrop* root = palette->GetRoot();
    EXPECT_EQ(root->IsDrawingEnabled(), 1);
    // A see-through fill; a green patch over the palette's left half takes the presses.
    root->SetFillColour(0x00000000u);
    root->SetOpctFlag(128);
    auto* patch = PXNew<CCoWidget>();
    patch->SetColour(0xFF00FF00u, 0);
    ASSERT_EQ(kResultOK, patch->SetPosition(0, 0, 0));
    ASSERT_EQ(kResultOK, patch->SetSize(100, 200, 0));
    ASSERT_EQ(kResultOK, patch->SetVisible(1, 0));
    patch->SetOpctFlag(1);
    patch->AddMessageMask(0xFFFFFFFFu, 0);
    std::vector<int32_t> patchDowns;
    patch->Hooks().SetLeftDownHook(
        [](void* context, CWidget*, intptr_t* handled, vCPoint p) {
            static_cast<std::vector<int32_t>*>(context)->push_back(p.x);
            *handled = 1;
            return 0;
        },
        &patchDowns);
    ASSERT_EQ(kResultOK, root->AddChild(patch, 0));
    ASSERT_EQ(kResultOK, root->InvalidateAll(1));
    rig.display.Present();
    EXPECT_EQ(rig.display.PixelAt(250, 150), 0xFF00FF00u);
    EXPECT_EQ(rig.display.PixelAt(350, 150), CBackdrop::kDefaultFillColour);

    struct Case {
        const char* where;
        host::Point at;
        size_t patchDowns; // after the tap
        size_t canvasEvents;
    };
    const Case cases[] = {
        { "on the patch: the palette's widget", { 230, 150 }, 1, 0 },
        { "on the palette's see-through half: the main window", { 350, 150 }, 1, 3 },
    };
    int64_t finger = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        rig.display.Down(finger, c.at);
        rig.display.Up(finger, c.at);
        ++finger;
        EXPECT_EQ(patchDowns.size(), c.patchDowns);
        EXPECT_EQ(rig.log.size(), c.canvasEvents);
    }
    // The patch hears the press at its own pixels.
    ASSERT_FALSE(patchDowns.empty());
    EXPECT_EQ(patchDowns.front(), 30);
    EXPECT_EQ(kResultOK, palette->Close());
}

TEST(Window, KeysAPaletteDoesNotTakeGoToTheMainWindow)
{
    MainWindowRig rig;
    std::vector<int32_t> mainKeys, paletteKeys;
    rig.root->Hooks().SetKeyDownHook(&SeeKey, &mainKeys);
    rig.root->Hooks().SetKeyUpHook(&SeeKey, &mainKeys);
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 0, 0, 100, 100 };
    ASSERT_EQ(palette->Create(&rect, 0, 0), 1);
    EXPECT_EQ(kResultOK, palette->OnKeyDown(65));
    EXPECT_EQ(kResultOK, palette->OnKeyUp(66));
    EXPECT_EQ(mainKeys, (std::vector<int32_t> { 65, 66 }));
    palette->GetRoot()->Hooks().SetKeyDownHook(&TakeKey, &paletteKeys);
    EXPECT_EQ(kResultOK, palette->OnKeyDown(67));
    EXPECT_EQ(paletteKeys, (std::vector<int32_t> { 67 }));
    EXPECT_EQ(mainKeys.size(), 2u);
    // A palette widget that fails without taking the key still leaves it to the main window.
    palette->GetRoot()->Hooks().SetKeyDownHook(&FailOnKey, &paletteKeys);
    EXPECT_EQ(kResultOK, palette->OnKeyDown(68));
    EXPECT_EQ(paletteKeys, (std::vector<int32_t> { 67, 68 }));
    EXPECT_EQ(mainKeys, (std::vector<int32_t> { 65, 66, 68 }));
    EXPECT_EQ(kResultOK, palette->Close());
}

TEST(Window, GesturePhasesFromTenGoToTheRootsThreeFingerHandler)
{
    MainWindowRig rig;
    CMacWindow* main = rig.Window();
    CGestureData data { 1.5f, 0.25f, 4, 5 };
    vCPoint at { 30, 40 };
    for (int32_t phase : { 0, 1, 2, 10, 11, 12 })
        main->OnGesture(&at, &data, phase);
    EXPECT_EQ(Kinds(rig.log),
        (std::vector<std::string> { "gesture0", "gesture1", "gesture2", "three0", "three1", "three2" }));
    EXPECT_EQ(rig.log[4].data.scale, 1.5f);
    EXPECT_EQ(rig.log[4].point, at);
    // Without a root every entry point answers 0 and does nothing.
    CAppWindow bare;
    EXPECT_EQ(bare.OnLeftDown(&at), kResultOK);
    EXPECT_EQ(bare.Idle(), kResultOK);
    bare.OnGesture(&at, &data, 11);
    EXPECT_EQ(rig.log.size(), 6u);

    // The glue rounds the gesture point half away from zero exactly: 0.49999997 lies below one half.
    CMacWindow::SendGesture(main, { 0.49999997f, 2.5f }, { 0, 0 }, 1, 0, { 0, 0 }, 1);
    ASSERT_EQ(rig.log.size(), 7u);
    EXPECT_EQ(rig.log.back().point, (vCPoint { 0, 3 }));
}

TEST(Window, TearingDownTheMainWindowClearsThePointers)
{
    MainWindowRig rig;
    CMacWindow* main = rig.Window();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CBackdrop::GetMainBackdrop(), rig.root);
    EXPECT_EQ(rig.controller.getCMacWindow(), main);
    // The root registered as the interface target: deleting it must not leave the registration behind.
    SetUITarget(rig.root);
    EXPECT_EQ(kResultOK, main->Delete());
    EXPECT_EQ(GetUITarget(), nullptr);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(CBackdrop::GetMainBackdrop(), nullptr);
    EXPECT_EQ(rig.controller.getCMacWindow(), nullptr);
    // The view is still there and takes touches without a window to feed.
    rig.display.Down(1, { 10, 10 });
    rig.display.Up(1, { 10, 10 });
    EXPECT_TRUE(rig.log.empty());
}

TEST(Window, TheMainWindowDropsPressesOnGuardedWidgetsRightAfterStart)
{
    struct Case {
        const char* what;
        uint64_t elapsedMs;
        bool onGuarded;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "guarded, at 50 ms", 50, true, { "move", "up" } },
        { "guarded, at 99 ms", 99, true, { "move", "up" } },
        { "guarded, at 100 ms", 100, true, { "down", "move", "up" } },
        { "not guarded, at 50 ms", 50, false, { "down", "move", "up" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(5);
        ClockScope scope(&clock);
        MainWindowRig rig;
        // What the main backdrop does: track the pointer and guard the canvas area.
        rig.root->SetPointerTracking(1);
        EXPECT_EQ(kResultOK, rig.root->GetPressGuards().Add(rig.canvas));
        if (!c.onGuarded)
            rig.root->GetPressGuards()[0] = rig.root;
        clock.AdvanceMs(c.elapsedMs);
        rig.display.Down(1, { 300, 200 });
        rig.display.Up(1, { 300, 200 });
        EXPECT_EQ(Kinds(rig.log), c.expected);
        EXPECT_EQ(rig.root->GetWidgetUnderPointer(), rig.canvas);
    }
}

TEST(Window, TheMainWindowShowsItsRootOnTheScreenUpright)
{
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        MainWindowRig rig(scale);
        ASSERT_EQ(rig.result, 0);
        int32_t s = static_cast<int32_t>(scale);
        // The root is sized to the main view in pixels, drawn whole and shown.
        EXPECT_EQ(rig.root->GetWidth(), 1024 * s);
        EXPECT_EQ(rig.root->GetHeight(), 768 * s);
        EXPECT_EQ(rig.Window()->GetWidth(), 1024 * s);
        EXPECT_EQ(rig.root->IsDrawingEnabled(), 1);
        // A red patch near the top left of the root: it must appear there, not mirrored.
        auto* patch = PXNew<CCoWidget>();
        patch->SetColour(0xFFFF0000u, 0);
        ASSERT_EQ(kResultOK, patch->SetPosition(10 * s, 20 * s, 0));
        ASSERT_EQ(kResultOK, patch->SetSize(30 * s, 10 * s, 0));
        ASSERT_EQ(kResultOK, patch->SetVisible(1, 0));
        ASSERT_EQ(kResultOK, rig.canvas->AddChild(patch, 0));
        EXPECT_EQ(kResultOK, rig.root->Update());
        rig.display.Present();
        EXPECT_EQ(rig.display.PixelAt(10 * s, 20 * s), 0xFFFF0000u);
        EXPECT_EQ(rig.display.PixelAt(39 * s, 29 * s), 0xFFFF0000u);
        EXPECT_EQ(rig.display.PixelAt(40 * s, 20 * s), CBackdrop::kDefaultFillColour);
        EXPECT_EQ(rig.display.PixelAt(10 * s, 30 * s), CBackdrop::kDefaultFillColour);
        EXPECT_EQ(rig.display.PixelAt(10 * s, 767 * s - 20 * s), CBackdrop::kDefaultFillColour);
    }
}

TEST(Window, AMainWindowWhoseRootFailsToLayOutLetsItGo)
{
    CApp app;
    host::HeadlessDisplay display;
    VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
    SetMainViewController(&controller);
    CountingBackdrop root;
    root.layoutAnswer = 22;
    EXPECT_EQ(app.CreateMainWindow(&root, 640, 480), kResultUnavailable);
    CMacWindow* main = GetMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetRoot(), nullptr);
    EXPECT_EQ(root.GetHost(), nullptr);
    EXPECT_EQ(root.GetWidth(), 640) << "sized from the arguments";
    EXPECT_EQ(root.IsDrawingEnabled(), 0);
    EXPECT_EQ(app.CreateMainWindow(nullptr, 0, 0), kResultBadArgument);
    EXPECT_EQ(kResultOK, main->Close());
    SetMainViewController(nullptr);
}

TEST(Window, ARootThatCannotGrowMakesTheApplicationQuitAtItsNextIdleTick)
{
    CApp app;
    app.StartRunning();
    int deleted = 0;
    CAppWindow* window = PXNew<CAppWindow>();
    auto* root = PXNew<CountingBackdrop>(&deleted);
    window->AttachRootWidget(root, 1);
    window->SetSize(64, 48);
    SetMainWindow(window);

    // Wider than an image may be: the offscreen image cannot follow, and the window keeps its old size.
    window->SetSize(40000, 48);
    EXPECT_EQ(root->GetWidth(), 64);
    // The window outlives the call that failed, so its caller may go on using it...
    EXPECT_EQ(GetWindowList().GetCount(), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(app.IsQuitRequested(), 0);
    EXPECT_EQ(app.IsQuitPending(), 1);
    // ...and the next idle tick quits, closing every window.
    EXPECT_EQ(app.OnIdle(0), kResultOK);
    EXPECT_EQ(app.IsQuitRequested(), 1);
    EXPECT_EQ(app.IsQuitPending(), 0);
    EXPECT_EQ(GetWindowList().GetCount(), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(GetMainWindow(), nullptr);
}

TEST(Window, TheApplicationForwardsCursorRequestsToTheMainRoot)
{
    MainWindowRig rig;
    EXPECT_EQ(rig.app.IsWidgetCursorVisible(), 0);
    auto* cursor = PXNew<CCoWidget>();
    ASSERT_EQ(kResultOK, cursor->SetSize(4, 4, 0));
    ASSERT_EQ(rig.root->SetCursorWidget(cursor, { 1, 1 }), kResultOK);
    ASSERT_EQ(kResultOK, cursor->SetVisible(1, 0));
    // Showing the system cursor hides the widget cursor; showing the widget cursor brings it back.
    rig.app.ShowCursor();
    EXPECT_EQ(cursor->IsVisible(), 0);
    rig.app.ShowWidgetCursor();
    EXPECT_EQ(cursor->IsVisible(), 1);
    // The system cursor is never hidden on this platform, so the widget cursor does not count as shown.
    EXPECT_EQ(rig.app.IsWidgetCursorVisible(), 0);
    rig.app.HideWidgetCursor();
    EXPECT_EQ(cursor->IsVisible(), 0);
    EXPECT_EQ(kResultOK, rig.app.SetPointerPosition({ 101, 51 }));
    rig.app.UpdateCursorPosition();
    EXPECT_EQ(cursor->GetFrame().left, 100);
    EXPECT_EQ(cursor->GetFrame().top, 50);
}

TEST(Window, APaletteClosedByItsOwnEventsTakesItsViewAlong)
{
    // A pane that closes its palette when it is tapped, or on a two-finger tap: the view that delivered
    // the event goes with the window, and the rest of the delivery must not touch either.
    struct Case {
        const char* what;
        std::vector<host::FingerInput> fingers;
        bool onRelease;
    };
    const Case cases[] = {
        { "a tap's release", { { 1, { 250, 150 } } }, true },
        { "a two-finger tap's press", { { 1, { 240, 150 } }, { 2, { 260, 150 } } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowRig rig;
        auto* palette = PXNew<CPaletteWindow>();
        vCRect rect { 200, 100, 400, 300 };
        ASSERT_EQ(palette->Create(&rect, 0, 0), 1);
        auto close = [](void* context, CWidget*, intptr_t*, vCPoint) {
            EXPECT_EQ(kResultOK, static_cast<CPaletteWindow*>(context)->Close());
            return 0;
        };
        if (c.onRelease)
            palette->GetRoot()->Hooks().SetLeftUpHook(close, palette);
        else
            palette->GetRoot()->Hooks().SetMiddleDownHook(close, palette);
        rig.display.FingersDown(c.fingers);
        rig.display.FingersUp(c.fingers);
        EXPECT_EQ(GetWindowList().GetCount(), 1);
        EXPECT_TRUE(rig.View()->Subviews().empty());
        // The screen goes on as before.
        rig.display.Down(9, { 250, 150 });
        rig.display.Up(9, { 250, 150 });
        EXPECT_EQ(Kinds(rig.log), (std::vector<std::string> { "down", "move", "up" }));
    }
}

TEST(Window, APopoverPaletteTakesItsRectangleAsPointsAndIsReleasedWithoutASuperview)
{
    MainWindowRig rig(2);
    auto* palette = PXNew<CPaletteWindow>();
    vCRect rect { 200, 100, 600, 400 };
    ASSERT_EQ(palette->CreatePlain(&rect), 1);
    auto* controller = dynamic_cast<PaletteViewController*>(palette->GetViewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getCMacWindow(), palette);
    const host::View* view = controller->GetView();
    // Added nowhere (the pane presents it), and not divided by the scale.
    EXPECT_EQ(view->Superview(), nullptr);
    EXPECT_TRUE(rig.View()->Subviews().empty());
    EXPECT_EQ(ViewFrame(view), (host::Rect { 200, 100, 400, 300 }));
    EXPECT_EQ(palette->GetRoot()->GetWidth(), 400);
    EXPECT_EQ(palette->GetRoot()->IsTransparent(), 1);

    EXPECT_FALSE(palette->IsViewInPopover());
    controller->setInPopover(true);
    EXPECT_TRUE(palette->IsViewInPopover());
    EXPECT_EQ(kResultOK, palette->Show(0));
    EXPECT_FALSE(palette->IsViewInPopover()) << "a hidden view is in no popover";
    EXPECT_EQ(kResultOK, palette->Show(1));
    controller->popoverControllerDidDismissPopover();
    EXPECT_FALSE(palette->IsViewInPopover());
    // Closing releases the controller it made, and its view, although the view has no superview.
    EXPECT_EQ(kResultOK, palette->Close());
    EXPECT_EQ(GetWindowList().GetCount(), 1);
}

TEST(Window, ANewDisplayStateLeavesTheMainWindowsRootAndViewAlone)
{
    MainWindowRig rig;
    CMacWindow* main = rig.Window();
    const host::Rect before = rig.View()->Frame();
    // The zoom flag is set: the new state re-applies display state 1 through the empty frame of this
    // platform, so the window's size becomes 0 x 0, while the root (below 8 wide) and the view stay.
    main->SetState(3, 0);
    EXPECT_EQ(main->GetDisplayState(), 3);
    EXPECT_EQ(main->GetWidth(), 0);
    EXPECT_EQ(main->GetHeight(), 0);
    EXPECT_EQ(rig.root->GetWidth(), 1024);
    EXPECT_EQ(rig.root->GetHeight(), 768);
    EXPECT_EQ(rig.View()->Frame(), before);
    // Without the zoom flag only the state is stored.
    main->SetRootSize(1024, 768);
    main->SetZoomFlag(0);
    main->SetState(4, 0);
    EXPECT_EQ(main->GetDisplayState(), 4);
    EXPECT_EQ(main->GetWidth(), 1024);
}

TEST(Window, AWheelTheTreeTakesAnswersOne)
{
    struct Case {
        const char* what;
        WidgetWheelHookProc hook;
        int32_t expected;
        int32_t handled;
    };
    const Case cases[] = {
        { "taken",
            [](void*, CWidget* w, intptr_t* handled, vCPoint, vCPoint) {
                *handled = reinterpret_cast<intptr_t>(w);
                return 0;
            },
            1, 1 },
        { "left", [](void*, CWidget*, intptr_t*, vCPoint, vCPoint) { return 0; }, 0, 0 },
        { "failed", [](void*, CWidget*, intptr_t*, vCPoint, vCPoint) { return 5; }, 5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowRig rig;
        rig.canvas->Hooks().SetWheelHook(c.hook, nullptr);
        vCPoint at { 40, 50 };
        int32_t handled = 0;
        EXPECT_EQ(rig.Window()->OnWheel(&at, { 0, 3 }, &handled), c.expected);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(at, (vCPoint { 40, 50 })) << "the dispatch works on a copy of the point";
    }
}
