#include <host/HostHeadless.h>

#include <gtest/gtest.h>
#include <tests/support/TempDir.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using host::HeadlessDisplay;
using host::Point;
using host::Rect;
using host::Touch;
using host::TouchEvent;
using host::TouchSet;
using host::View;

namespace {

// Records every delivery as text: "<kind> <id>:<x>,<y>[<previous>] tap<n> @<ms> of <n for view>".
class RecordingView : public View {
public:
    using View::View;
    std::vector<std::string> log;

    void TouchesBegan(const TouchSet& t, const TouchEvent& e) override { Record("began", t, e); }
    void TouchesMoved(const TouchSet& t, const TouchEvent& e) override { Record("moved", t, e); }
    void TouchesEnded(const TouchSet& t, const TouchEvent& e) override { Record("ended", t, e); }
    void TouchesCancelled(const TouchSet& t, const TouchEvent& e) override { Record("cancelled", t, e); }

private:
    void Record(const char* kind, const TouchSet& touches, const TouchEvent& event)
    {
        std::string line = kind;
        for (const Touch* t : touches) {
            Point p = t->LocationIn(this), q = t->PreviousLocationIn(this);
            line += " " + std::to_string(t->Id()) + ":" + std::to_string(static_cast<int>(p.x)) + ","
                + std::to_string(static_cast<int>(p.y)) + "[" + std::to_string(static_cast<int>(q.x)) + ","
                + std::to_string(static_cast<int>(q.y)) + "] tap" + std::to_string(t->TapCount()) + " @"
                + std::to_string(static_cast<int>(t->Timestamp() * 1000 + 0.5));
        }
        line += " of " + std::to_string(event.TouchesForView(this).size());
        log.push_back(line);
    }
};

// Paints its bounds in one colour and counts its Draw calls.
class SolidView : public View {
public:
    SolidView(const Rect& frame, host::Color color)
        : View(frame)
        , m_color(color)
    {
    }
    int draws = 0;
    Rect lastDirty;
    void Draw(host::GraphicsContext& gc, const Rect& dirty) override
    {
        ++draws;
        lastDirty = dirty;
        gc.SetFillColor(m_color);
        gc.FillRect(Bounds());
    }

private:
    host::Color m_color;
};

// Draws a translucent picture with one pixel per frame pixel over its bounds, as the engine's window
// view draws its offscreen image: the context turned upside down and the rows laid bottom up.
class PictureView : public View {
public:
    PictureView(const Rect& frame, int width, int height)
        : View(frame)
        , m_width(width)
        , m_height(height)
        , m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height))
    {
        // Premultiplied: opaque, translucent and transparent pixels side by side.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t a = (x / 3 + y) % 3 == 0 ? 255u : static_cast<uint32_t>(x * 7 + y * 13) % 256u;
                uint32_t c = static_cast<uint32_t>(x * 11 + y * 5) % (a + 1);
                m_pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]
                    = a << 24 | c << 16 | (a - c) << 8 | (a / 3);
            }
    }
    void Draw(host::GraphicsContext& gc, const Rect&) override
    {
        gc.Translate(0, Bounds().height);
        gc.Scale(1, -1);
        gc.DrawImage({ m_pixels.data(), m_width, m_height, m_width * 4, host::PixelFormat::Premultiplied32 },
            { 0, 0, Bounds().width, Bounds().height }, host::ImageFilter::Nearest, host::ImageRows::BottomUp);
    }

private:
    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
};

// The display's view tree composited the general way: the frame filled black, then every view drawn
// over it.
std::vector<uint32_t> CompositedTheGeneralWay(host::Display& display)
{
    int w = display.FrameWidth(), h = display.FrameHeight();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    auto gc = host::GraphicsContext::ForPixels(pixels.data(), w, h, w * 4, host::PixelFormat::Premultiplied32);
    gc->SetBlendMode(host::BlendMode::Copy);
    gc->SetFillColor({ 0, 0, 0, 1 });
    gc->FillRect({ 0, 0, static_cast<float>(w), static_cast<float>(h) });
    gc->SetBlendMode(host::BlendMode::SourceOver);
    gc->Scale(display.GetScreen().scale, display.GetScreen().scale);
    display.RootView().DrawHierarchy(*gc);
    gc->Flush();
    return pixels;
}

} // namespace

TEST(HostHeadless, DeliversOneFingerToTheViewItLandedOn)
{
    HeadlessDisplay display;
    RecordingView view({ 100, 100, 200, 200 });
    display.RootView().AddSubview(&view);

    display.AdvanceTime(1);
    display.Down(7, { 110, 120 });
    display.AdvanceTime(0.05);
    display.Move(7, { 115, 121 });
    display.Move(7, { 400, 400 }); // outside the view: still its touch
    display.AdvanceTime(0.05);
    display.Up(7, { 400, 400 });
    display.Move(7, { 1, 1 }); // lifted: ignored
    EXPECT_EQ(view.log,
        (std::vector<std::string> {
            "began 1:10,20[10,20] tap1 @1000 of 1",
            "moved 1:15,21[10,20] tap1 @1050 of 1",
            "moved 1:300,300[15,21] tap0 @1050 of 1", // moved away: no tap any more
            "ended 1:300,300[300,300] tap0 @1100 of 1",
        }));
    EXPECT_EQ(display.TouchCount(), 0u);
}

// Events carry their own times, which a busy program handles later: the touches have the event's time,
// not the handling's, and the input clock follows the events, standing still while input is held.
TEST(HostHeadless, EventsKeepTheirOwnTimesAndTheInputClockFollowsThem)
{
    HeadlessDisplay display;
    RecordingView view({ 100, 100, 200, 200 });
    display.RootView().AddSubview(&view);

    display.AdvanceTime(1);
    EXPECT_EQ(display.InputTime(), 1.0);
    display.Down(7, { 110, 120 });
    display.HoldInput();
    display.AdvanceTime(0.7); // busy: the events made meanwhile wait
    EXPECT_EQ(display.InputTime(), 1.0);
    display.Move(7, { 115, 121 }, 1.05);
    EXPECT_EQ(display.InputTime(), 1.05);
    display.Up(7, { 116, 121 }, 1.25); // held 0.25 s by the events' times: still a tap
    EXPECT_EQ(view.log,
        (std::vector<std::string> {
            "began 1:10,20[10,20] tap1 @1000 of 1",
            "moved 1:15,21[10,20] tap1 @1050 of 1",
            "ended 1:16,21[15,21] tap1 @1250 of 1",
        }));
    display.ReadInput();
    EXPECT_EQ(display.InputTime(), 1.7);
    EXPECT_EQ(host::MainInputTime(), 1.7);
}

TEST(HostHeadless, GroupsFingersPerEventAndCountsTaps)
{
    HeadlessDisplay display;
    RecordingView view({ 0, 0, 500, 500 });
    display.RootView().AddSubview(&view);

    // Two fingers in one event; the view sees both touches until the last one's ended call.
    display.Down({ { 1, { 10, 10 } }, { 2, { 50, 10 } } });
    display.Move(2, { 52, 10 });
    display.Up(1, { 10, 10 });
    display.Up(2, { 52, 10 });
    EXPECT_EQ(view.log,
        (std::vector<std::string> {
            "began 1:10,10[10,10] tap1 @0 2:50,10[50,10] tap1 @0 of 2",
            "moved 2:52,10[50,10] tap1 @0 of 2",
            "ended 1:10,10[10,10] tap1 @0 of 2",
            "ended 2:52,10[52,10] tap1 @0 of 1",
        }));

    // Quick taps in the same place count up; a slow or distant one starts again; a long hold is no tap.
    struct Step {
        double wait;
        Point at;
        double hold;
        int expectedTap; // the tap count the ended call reports
    };
    const Step steps[] = {
        { 1.0, { 200, 200 }, 0.05, 1 }, { 0.2, { 205, 203 }, 0.05, 2 }, { 0.2, { 200, 200 }, 0.05, 3 },
        { 0.2, { 260, 200 }, 0.05, 1 }, // too far from the last tap
        { 0.5, { 260, 200 }, 0.05, 1 }, // too late
        { 0.1, { 260, 200 }, 0.6, 0 }, // held too long
    };
    for (const Step& s : steps) {
        display.AdvanceTime(s.wait);
        display.Down(3, s.at);
        display.AdvanceTime(s.hold);
        view.log.clear();
        display.Up(3, s.at);
        ASSERT_EQ(view.log.size(), 1u);
        EXPECT_NE(view.log[0].find("tap" + std::to_string(s.expectedTap) + " "), std::string::npos) << view.log[0];
    }
}

TEST(HostHeadless, DropsFingersNoViewTakesAndSurvivesDestroyedViews)
{
    HeadlessDisplay display;
    RecordingView single({ 0, 0, 100, 100 });
    single.SetMultipleTouchEnabled(false);
    display.RootView().AddSubview(&single);
    View blocker({ 200, 0, 100, 100 });
    blocker.SetUserInteractionEnabled(false);
    display.RootView().AddSubview(&blocker);

    display.Down(1, { 10, 10 });
    display.Down(2, { 20, 20 }); // second finger on a single-touch view: dropped
    display.Down(3, { 2000, 50 }); // off the screen: lands on nothing
    display.Move({ { 2, { 30, 30 } }, { 3, { 260, 50 } } });
    EXPECT_EQ(single.log.size(), 1u);
    EXPECT_EQ(display.TouchCount(), 1u);

    // The platform cancels: every touch gets a cancelled call and is gone.
    display.CancelAllTouches();
    EXPECT_EQ(single.log.back(), "cancelled 1:10,10[10,10] tap1 @0 of 1");
    EXPECT_EQ(display.TouchCount(), 0u);

    // A view that does not take touches lets them through to the one below.
    display.Down(5, { 250, 50 });
    EXPECT_EQ(display.TouchCount(), 1u);
    display.Up(5, { 250, 50 });

    // A view destroyed while a finger is on it is never called again.
    {
        RecordingView doomed({ 400, 0, 100, 100 });
        display.RootView().AddSubview(&doomed);
        display.Down(4, { 410, 10 });
        EXPECT_EQ(doomed.log.size(), 1u);
    }
    display.Move(4, { 420, 10 });
    display.Up(4, { 420, 10 });
    EXPECT_EQ(display.TouchCount(), 0u);
}

TEST(HostHeadless, AFingerListedTwiceChangesOnceAndHandlersCannotFeedInput)
{
    HeadlessDisplay display;
    RecordingView view({ 0, 0, 500, 500 });
    display.RootView().AddSubview(&view);
    // The first listing of a finger in an event counts; the second is ignored.
    display.Down({ { 1, { 10, 10 } }, { 1, { 90, 90 } } });
    display.Move({ { 1, { 12, 12 } }, { 1, { 30, 30 } } });
    display.Up({ { 1, { 13, 13 } }, { 1, { 40, 40 } } });
    EXPECT_EQ(view.log,
        (std::vector<std::string> {
            "began 1:10,10[10,10] tap1 @0 of 1",
            "moved 1:12,12[10,10] tap1 @0 of 1",
            "ended 1:13,13[12,12] tap1 @0 of 1",
        }));
    EXPECT_EQ(display.TouchCount(), 0u);

    // A handler that lifts, lands or cancels fingers while its touches are being delivered changes
    // nothing: those touches stay as they are.
    class FeedingView : public RecordingView {
    public:
        FeedingView(HeadlessDisplay& display, const Rect& frame)
            : RecordingView(frame)
            , m_display(display)
        {
        }
        void TouchesBegan(const TouchSet& t, const TouchEvent& e) override
        {
            RecordingView::TouchesBegan(t, e);
            m_display.Up(2, { 610, 10 });
            m_display.Down(3, { 620, 20 });
            m_display.CancelAllTouches();
        }

    private:
        HeadlessDisplay& m_display;
    };
    FeedingView feeder(display, { 600, 0, 100, 100 });
    display.RootView().AddSubview(&feeder);
    display.Down(2, { 610, 10 });
    EXPECT_EQ(display.TouchCount(), 1u);
    display.Up(2, { 611, 10 });
    EXPECT_EQ(feeder.log,
        (std::vector<std::string> { "began 2:10,10[10,10] tap1 @0 of 1", "ended 2:11,10[10,10] tap1 @0 of 1" }));
    EXPECT_EQ(display.TouchCount(), 0u);
}

TEST(HostHeadless, DelayedDecisionsRunOnTheFixedClock)
{
    // The pattern of a view that waits 0.1 s before deciding what a finger means, and changes its mind
    // when a second finger comes.
    class DecidingView : public View {
    public:
        DecidingView(host::RunLoop& loop)
            : View(Rect { 0, 0, 1024, 768 })
            , m_loop(loop)
        {
        }
        std::vector<std::string> decisions;
        void TouchesBegan(const TouchSet&, const TouchEvent& event) override
        {
            size_t n = event.TouchesForView(this).size();
            m_loop.CancelPreviousPerformRequests(this);
            std::string what = n == 1 ? "stroke" : "gesture";
            m_loop.PerformAfterDelay(this, 0.1, [this, what] {
                decisions.push_back(what + "@" + std::to_string(static_cast<int>(m_loop.Now() * 1000 + 0.5)));
            });
        }

    private:
        host::RunLoop& m_loop;
    };
    HeadlessDisplay display;
    DecidingView view(display.Loop());
    display.RootView().AddSubview(&view);
    display.Down(1, { 100, 100 });
    display.AdvanceTime(0.099);
    EXPECT_TRUE(view.decisions.empty());
    display.AdvanceTime(0.001);
    EXPECT_EQ(view.decisions, (std::vector<std::string> { "stroke@100" }));
    display.Up(1, { 100, 100 });

    display.Down(1, { 100, 100 });
    display.AdvanceTime(0.05);
    display.Down(2, { 200, 100 }); // within 0.1 s: the stroke decision is cancelled
    display.AdvanceTime(1);
    EXPECT_EQ(view.decisions, (std::vector<std::string> { "stroke@100", "gesture@250" }));
}

TEST(HostHeadless, CompositesTheViewTreeAndRedrawsOnlyWhatChanged)
{
    HeadlessDisplay display(host::Screen::Tablet(2));
    ASSERT_EQ(display.FrameWidth(), 2048);
    ASSERT_EQ(display.FrameHeight(), 1536);
    SolidView red({ 10, 10, 100, 50 }, { 1, 0, 0, 1 });
    SolidView green({ 20, 20, 10, 10 }, { 0, 1, 0, 1 });
    View tinted({ 500, 500, 20, 20 });
    tinted.SetBackgroundColor({ 1, 1, 1, 1 });
    tinted.SetAlpha(0.5f);
    display.RootView().AddSubview(&red);
    red.AddSubview(&green); // at (30, 30) on the screen
    display.RootView().AddSubview(&tinted);

    std::vector<uint32_t> screen = display.ReadScreen();
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 2048 + x]; };
    EXPECT_EQ(at(0, 0), 0xFF000000u); // black behind everything
    EXPECT_EQ(at(20, 20), 0xFFFF0000u); // points times 2
    EXPECT_EQ(at(219, 119), 0xFFFF0000u);
    EXPECT_EQ(at(220, 120), 0xFF000000u);
    EXPECT_EQ(at(60, 60), 0xFF00FF00u);
    EXPECT_EQ(at(79, 79), 0xFF00FF00u);
    EXPECT_EQ(at(80, 80), 0xFFFF0000u);
    EXPECT_NEAR(static_cast<int>(at(1010, 1010) & 0xFF), 128, 1); // half white over black
    EXPECT_EQ(display.FrameCount(), 1u);
    EXPECT_EQ(red.draws, 1);

    // Nothing changed: nothing drawn. One view invalidated: only what overlaps it is drawn again,
    // and its Draw hears which part.
    EXPECT_FALSE(display.Present());
    green.SetNeedsDisplayInRect({ 0, 0, 5, 5 });
    EXPECT_TRUE(display.Present());
    EXPECT_EQ(red.draws, 2);
    EXPECT_EQ(green.lastDirty, (Rect { 0, 0, 5, 5 }));
    EXPECT_EQ(red.lastDirty, (Rect { 20, 20, 5, 5 }));

    // Hiding uncovers what was below; transforms turn the drawing.
    green.SetHidden(true);
    EXPECT_EQ(display.ReadScreen()[60 * 2048 + 60], 0xFFFF0000u);
    red.SetTransform(host::Affine::Scaling(-1, 1)); // mirrored about its centre: green's place moves
    green.SetHidden(false);
    std::vector<uint32_t> mirrored = display.ReadScreen();
    EXPECT_EQ(mirrored[60 * 2048 + 60], 0xFFFF0000u);
    EXPECT_EQ(mirrored[60 * 2048 + 170], 0xFF00FF00u); // x 30..40 points mirrored to 80..90
}

TEST(HostHeadless, WritesTheScreenToAPNGFile)
{
    TempDir dir;
    HeadlessDisplay display(host::Screen { 32, 16, 1 });
    SolidView blue({ 0, 0, 16, 16 }, { 0, 0, 1, 1 });
    display.RootView().AddSubview(&blue);
    std::string error;
    ASSERT_TRUE(display.WriteScreenPNG(dir.File("screen.png"), &error)) << error;
    std::string png = ReadWholeFile(dir.File("screen.png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The header chunk's width and height, big-endian.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x10", 8));
    EXPECT_FALSE(display.WriteScreenPNG(dir.File("no/such/folder.png"), &error));
    EXPECT_EQ(display.PixelAt(3, 3), 0xFF0000FFu);
    EXPECT_EQ(display.PixelAt(20, 3), 0xFF000000u);
    EXPECT_EQ(display.PixelAt(-1, 3), 0u);
}

TEST(HostHeadless, AnInvalidScreenFallsBackToTheTablet)
{
    HeadlessDisplay display(host::Screen { 0, 10, 1 });
    EXPECT_EQ(display.GetScreen().widthPoints, 1024);
    EXPECT_EQ(display.RootView().Frame(), (Rect { 0, 0, 1024, 768 }));
}

TEST(HostHeadless, WindowBackEndFailsCleanlyWithoutADisplay)
{
    // No display to open a window on, whether a driver is named or SDL is left to fall back on one
    // that shows nothing: an error, never a crash and never an invisible window.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const char* driver : { "x11", "" }) {
        if (*driver)
            setenv("SDL_VIDEODRIVER", driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        std::string error;
        EXPECT_EQ(host::CreateSDLDisplay(host::Screen::Tablet(), &error), nullptr) << driver;
        EXPECT_NE(error.find("cannot open a window"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(host::CreateSDLDisplay(host::Screen { 1, 1, 9 }, &error), nullptr);
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

TEST(HostHeadless, ADisplayIsTheMainScreenWhileItExists)
{
    EXPECT_FALSE(host::MainScreen().has_value());
    auto first = std::make_unique<HeadlessDisplay>(host::Screen::Tablet(2));
    ASSERT_TRUE(host::MainScreen().has_value());
    EXPECT_EQ(host::MainScreen()->scale, 2);
    auto second = std::make_unique<HeadlessDisplay>(host::Screen { 800, 600, 1 });
    EXPECT_EQ(host::MainScreen()->widthPoints, 800);
    // An older display that goes leaves the newer registration alone.
    first.reset();
    ASSERT_TRUE(host::MainScreen().has_value());
    EXPECT_EQ(host::MainScreen()->widthPoints, 800);
    second.reset();
    EXPECT_FALSE(host::MainScreen().has_value());
}

TEST(HostHeadless, PresentGivesThePixelsOfTheGeneralComposite)
{
    // The display copies a picture over its black instead of filling and blending where it can; the
    // frame must match the plain fill-then-draw composite after every kind of redraw, at whole and
    // fractional scales.
    for (float scale : { 1.0f, 2.0f, 1.5f }) {
        SCOPED_TRACE(scale);
        HeadlessDisplay display(host::Screen { 64, 48, scale });
        PictureView picture(display.GetScreen().Bounds(), display.FrameWidth(), display.FrameHeight());
        View panel({ 10, 8, 30, 20 });
        panel.SetBackgroundColor({ 1, 1, 1, 0.5f });
        panel.SetAlpha(0.6f);
        SolidView inner({ 4, 4, 10, 6 }, { 0, 0.5f, 1, 1 });
        SolidView turned({ 40, 20, 16, 16 }, { 1, 0.25f, 0, 0.75f });
        turned.SetTransform(host::Affine::Rotation(0.3f));
        turned.SetAlpha(0.8f);
        SolidView offGrid({ 5.25f, 30.5f, 7.5f, 4.25f }, { 0.5f, 1, 0.5f, 1 });
        display.RootView().AddSubview(&picture);
        display.RootView().AddSubview(&panel);
        panel.AddSubview(&inner);
        display.RootView().AddSubview(&turned);
        display.RootView().AddSubview(&offGrid);

        struct Step {
            const char* name;
            std::function<void()> change;
        };
        const Step steps[] = {
            { "first frame", [] {} },
            { "part of a translucent view",
                [&] {
                    panel.SetNeedsDisplayInRect({ 2, 2, 5, 5 });
                } },
            { "part of the picture off the pixel grid",
                [&] {
                    picture.SetNeedsDisplayInRect({ 3.25f, 1.5f, 20, 10 });
                } },
            { "the whole picture", [&] { picture.SetNeedsDisplay(); } },
            { "the picture hidden", [&] { picture.SetHidden(true); } },
            { "the picture translucent",
                [&] {
                    picture.SetHidden(false);
                    picture.SetAlpha(0.7f);
                } },
            { "the picture moved half a point",
                [&] {
                    picture.SetAlpha(1);
                    picture.SetCenter({ 32.5f, 24 });
                } },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            std::vector<uint32_t> presented = display.ReadScreen(), expected = CompositedTheGeneralWay(display);
            ASSERT_EQ(presented.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(presented[i], expected[i])
                    << "at " << i % display.FrameWidth() << ", " << i / display.FrameWidth();
        }
    }
}

namespace {

// Logs what reaches the keyboard.
class LoggingKeys : public host::KeyResponder {
public:
    std::vector<std::string> log;
    void KeyDown(const host::KeyInput& input) override { log.push_back("down " + std::to_string(input.key)); }
    void KeyUp(const host::KeyInput& input) override { log.push_back("up " + std::to_string(input.key)); }
    void TextTyped(std::u16string_view, host::KeyModifiers) override { log.push_back("text"); }
    bool WantsText() override
    {
        ++asked;
        return false;
    }
    void ModifiersChanged(host::KeyModifiers held) override
    {
        log.push_back("modifiers " + std::to_string(static_cast<int>(held)));
    }
    int asked { 0 };
};

// A headless display whose window loses the focus while an operation runs, as the window back end
// reports it.
class FocusDisplay : public HeadlessDisplay {
public:
    void LoseFocusDuringOperation() { FocusLostInOperation(); }
};

} // namespace

// During an operation every kind of input is dropped and nothing is asked of the responder; the window
// is still answered (the frame presented, a close request kept) without running posted work. Once the
// operation is over, a task posted at its end cancels the finger that was down, tells the keyboard the
// modifiers held and sends the program to the background for the focus it lost.
TEST(HostHeadless, AnOperationDropsInputAndActsOnWhatItHeldBackOnceItIsOver)
{
    FocusDisplay display;
    RecordingView view({ 100, 100, 200, 200 });
    display.RootView().AddSubview(&view);
    SolidView panel({ 0, 0, 10, 10 }, { 1, 0, 0, 1 });
    display.RootView().AddSubview(&panel);
    LoggingKeys keys;
    display.SetKeyResponder(&keys);
    std::vector<std::string> dropped;
    display.SetDropHandler([&dropped](const std::string& path) { dropped.push_back(path); });
    int backgrounds = 0;
    display.SetBackgroundHandler([&backgrounds] { ++backgrounds; });
    display.Present();

    display.Down(1, { 110, 110 }); // down before the operation: it is the view's
    ASSERT_EQ(view.log.size(), 1u);
    const int asked = keys.asked;
    bool posted = false;

    display.BeginOperation();
    display.Loop().Post([&posted] { posted = true; });
    // Nested operations end with the outermost.
    display.BeginOperation();
    const std::vector<std::pair<const char*, std::function<void()>>> inputs = {
        { "a finger lands",
            [&] {
                display.Down(2, { 150, 150 });
            } },
        { "the finger down moves",
            [&] {
                display.Move(1, { 120, 120 });
            } },
        { "the finger down lifts",
            [&] {
                display.Up(1, { 120, 120 });
            } },
        { "a key goes down", [&] { display.KeyDown('z'); } },
        { "a key goes up", [&] { display.KeyUp('z'); } },
        { "a modifier key", [&] { display.KeyDown(host::keys::kControl); } },
        { "text is typed", [&] { display.Type("a"); } },
        { "a file is dropped", [&] { display.DropFile("/tmp/x.ptg"); } },
        { "the modifiers are reset", [&] { display.ResetKeyModifiers(host::KeyModifiers::Shift); } },
    };
    for (const auto& [what, give] : inputs) {
        SCOPED_TRACE(what);
        give();
        EXPECT_EQ(view.log.size(), 1u);
        EXPECT_TRUE(keys.log.empty());
        EXPECT_TRUE(dropped.empty());
    }
    EXPECT_EQ(keys.asked, asked) << "the keyboard was asked during the operation";
    display.LoseFocusDuringOperation();
    display.RequestClose();

    panel.SetNeedsDisplay();
    const uint64_t frames = display.FrameCount();
    display.AnswerWindow();
    EXPECT_EQ(display.FrameCount(), frames + 1);
    EXPECT_EQ(display.WindowAnswers(), 1u);
    EXPECT_EQ(panel.draws, 2);
    EXPECT_FALSE(posted) << "posted work ran in the window's answer";
    EXPECT_TRUE(display.IsCloseRequested());

    display.EndOperation();
    EXPECT_TRUE(display.InOperation());
    display.EndOperation();
    EXPECT_FALSE(display.InOperation());
    EXPECT_EQ(backgrounds, 0) << "the program left the foreground inside the operation";
    EXPECT_EQ(view.log.size(), 1u);

    (void)display.Run();
    EXPECT_TRUE(posted);
    ASSERT_EQ(view.log.size(), 2u);
    EXPECT_EQ(view.log[1].rfind("cancelled 1:", 0), 0u) << view.log[1];
    EXPECT_EQ(display.TouchCount(), 0u);
    EXPECT_EQ(backgrounds, 1);
    // The modifiers held (Shift, then the reset for the lost focus) reach the keyboard now.
    EXPECT_FALSE(keys.log.empty());
    for (const std::string& line : keys.log)
        EXPECT_EQ(line.rfind("modifiers", 0), 0u) << line;
    EXPECT_TRUE(dropped.empty());

    // Input goes through again.
    display.Down(3, { 150, 150 });
    EXPECT_EQ(view.log.size(), 3u);
    display.KeyDown('z');
    EXPECT_EQ(keys.log.back(), "down 122");
}
