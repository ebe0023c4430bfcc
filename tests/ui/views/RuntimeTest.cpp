#include <tests/ui/views/ViewScene.h>
#include <ui/views/CDocumentLock.h>

#include <app/CApp.h>

#include <future>
#include <thread>

TEST(Runtime, DelayedCallsRunAfterQueuedTasksAndOnlyWhenDue)
{
    ViewScene scene;
    scene.runtime.Post([&] { scene.log.push_back("queued"); });
    scene.runtime.PerformAfterDelay(nullptr, 0.0, [&] { scene.log.push_back("delayed 0"); });
    scene.runtime.PerformAfterDelay(&scene, 0.5, [&] { scene.log.push_back("delayed 0.5"); });
    scene.runtime.PerformAfterDelay(&scene.window, 0.5, [&] { scene.log.push_back("cancelled"); });
    scene.runtime.Post([&] { scene.log.push_back("queued later"); });
    scene.runtime.CancelPreviousPerformRequests(&scene.window);
    scene.loop.RunPending();
    EXPECT_EQ(scene.log, (std::vector<std::string> { "queued", "queued later", "delayed 0" }));
    scene.Advance(0.49);
    EXPECT_EQ(scene.log.size(), 3u);
    scene.Advance(0.01);
    EXPECT_EQ(scene.log.back(), "delayed 0.5");
    EXPECT_EQ(scene.log.size(), 4u);
}

TEST(Runtime, BackgroundResultsArriveOnTheMainThread)
{
    ViewScene scene;
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id worker;
    std::thread::id delivered;
    int result = 0;
    scene.runtime.PerformInBackground<int>(
        [&] {
            worker = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            delivered = std::this_thread::get_id();
            result = value;
        });
    scene.loop.WaitForBackgroundWork();
    EXPECT_EQ(result, 0); // not before the main queue runs
    scene.loop.RunPending();
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker, main);
    EXPECT_EQ(delivered, main);
}

TEST(Runtime, AnEndThatWasNeverBegunLeavesTouchesOff)
{
    ViewScene scene;
    scene.Add<CView>(MakeRect(0, 0, 100, 100));
    const auto save = scene.runtime.BeginIgnoringInteraction(); // a background save holds touches off
    EXPECT_FALSE(scene.runtime.EndIgnoringInteraction(save + 100)); // a stray end of no hold
    EXPECT_FALSE(scene.runtime.EndIgnoringInteraction(0));
    EXPECT_TRUE(scene.runtime.IsIgnoringInteraction());
    EXPECT_FALSE(scene.window.SendTouch(TouchPhase::Began, { 10, 10 }));
    const auto load = scene.runtime.BeginIgnoringInteraction();
    EXPECT_TRUE(scene.runtime.EndIgnoringInteraction(save));
    EXPECT_FALSE(scene.runtime.EndIgnoringInteraction(save)); // the same end twice
    EXPECT_EQ(scene.runtime.IgnoreCount(), 1);
    EXPECT_TRUE(scene.runtime.EndIgnoringInteraction(load));
    EXPECT_EQ(scene.runtime.IgnoreCount(), 0);
    EXPECT_TRUE(scene.window.SendTouch(TouchPhase::Began, { 10, 10 }));
}

TEST(Runtime, AnimationBlockSetsFinalValuesAtOnceAndPostsItsEnd)
{
    ViewScene scene;
    CView* view = scene.Add<CView>(MakeRect(0, 0, 100, 100));
    view->SetAlpha(0.0f);
    scene.runtime.BeginAnimations("fade in");
    scene.runtime.SetAnimationDuration(1.0);
    scene.runtime.SetAnimationCurve(AnimationCurve::Linear);
    scene.runtime.SetAnimationDidStop([&](const std::string& name, bool finished) {
        scene.log.push_back(name + (finished ? ":finished" : ":stopped"));
    });
    view->SetAlpha(1.0f);
    view->SetFrame(MakeRect(100, 0, 100, 100));
    scene.runtime.CommitAnimations();
    EXPECT_EQ(view->Alpha(), 1.0f); // the model is final at once
    EXPECT_EQ(view->Frame().left, 100);
    EXPECT_EQ(view->ShownAlpha(), 0.0f); // what is shown starts where it was
    scene.Advance(0.5);
    EXPECT_NEAR(view->ShownAlpha(), 0.5f, 0.02f);
    EXPECT_NEAR(view->ShownFrame().left, 50, 2);
    EXPECT_TRUE(scene.log.empty());
    scene.Advance(0.5);
    EXPECT_EQ(scene.log, (std::vector<std::string> { "fade in:finished" }));
    EXPECT_EQ(view->ShownAlpha(), 1.0f);
    EXPECT_EQ(view->ShownFrame().left, 100);
    EXPECT_EQ(scene.runtime.RunningAnimations(), 0);

    // A view that dies while it animates is left alone by the rest of the animation.
    scene.runtime.BeginAnimations("gone");
    view->SetAlpha(0.0f);
    scene.runtime.CommitAnimations();
    view->RemoveFromSuperview();
    scene.Advance(1.0);
    EXPECT_EQ(scene.runtime.RunningAnimations(), 0);
}

namespace {

// The real application object, counting the engine idle work its idle tick does.
class CountingApp : public CApp {
public:
    int32_t OnAppIdle() override
    {
        ++engineIdle;
        return 0;
    }
    int engineIdle { 0 };
};

} // namespace

TEST(Runtime, ADocumentJobHoldsTheIdleLoopOffTheEngineUntilItsCompletion)
{
    CountingApp app;
    app.StartRunning();
    ViewScene scene;
    CDocumentLock lock;
    std::promise<void> started;
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    bool completed = false;
    lock.RunJob(
        scene.runtime,
        [&] {
            started.set_value();
            goSignal.wait(); // the "save" runs until the test has looked
        },
        [&] { completed = true; });
    started.get_future().wait();
    EXPECT_FALSE(lock.Mutex().try_lock()); // the job holds the engine
    (void)app.OnIdle(0);
    EXPECT_EQ(app.engineIdle, 0); // the idle loop does no engine work meanwhile
    go.set_value();
    scene.loop.WaitForBackgroundWork();
    (void)app.OnIdle(0);
    EXPECT_EQ(app.engineIdle, 0); // still held: the completion has not run on the main thread
    scene.loop.RunPending();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(lock.IsHeld());
    (void)app.OnIdle(0);
    EXPECT_EQ(app.engineIdle, 1);

    // A hold taken while the application was stopped (a modal loop) leaves it stopped.
    app.StopRunning();
    lock.Hold();
    EXPECT_TRUE(lock.Release());
    EXPECT_FALSE(lock.Release()); // nothing left to release
    EXPECT_EQ(app.IsRunning(), 0);
}
