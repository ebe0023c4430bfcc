#pragma once

#include <ui/views/ViewTypes.h>

#include <host/HostRunLoop.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CView;
class CTransitionWidget;

// The transitions an animation block can run on a view whose contents it changes.
enum class ViewTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2 };

// The main thread's services for views and screens, over the window's run loop: tasks for the main
// queue, delayed calls on the loop's clock, background work whose results come back on the main thread,
// the ignore-interaction counter and animation blocks.
//
// Animation blocks: between BeginAnimations and CommitAnimations, views record each change of alpha and
// frame; the model values are final at once, and at the commit what is shown moves from the old to the
// new values over the duration on the loop's clock (a timer). A transition set on a view in the block
// runs on a transition widget over it, from a snapshot at SetAnimationTransition to one at the commit.
// The did-stop callback is posted to the main queue when the animation ends; a block with nothing to
// animate ends at once the same way. Blocks nest: changes go to the innermost open block, and each
// commit starts its own block.
//
// Ignoring interaction: every begin gives a token, and an end ends only the hold its token names. An end
// with a token that is not open (never given, or already ended) is refused (false) and changes nothing,
// so the count never goes below 0 and a stray or repeated end can never switch touches back on while
// another job still holds them off.
//
// Threads: Post and PostFromAnyThread may be called from any thread (they go through the loop's guarded
// queue); everything else belongs to the main thread. Ownership: made by the window's owner (the
// application or a test) over a loop it owns, and outlives the views of its window.
class CViewRuntime {
public:
    explicit CViewRuntime(host::RunLoop& loop);
    ~CViewRuntime();
    CViewRuntime(const CViewRuntime&) = delete;
    CViewRuntime& operator=(const CViewRuntime&) = delete;

    host::RunLoop& Loop() { return m_loop; }
    double Now() const { return m_loop.Now(); }

    // --- The main queue. ---
    // Queues task for the main thread; any thread.
    void Post(std::function<void()> task);
    // Calls call after delay seconds on the loop's clock, after the tasks already queued; target names
    // the caller for CancelPreviousPerformRequests (may be null).
    host::TaskId PerformAfterDelay(const void* target, double delay, std::function<void()> call);
    void CancelPreviousPerformRequests(const void* target);
    // Runs work on a background thread; its result is handed to completion on the main thread.
    template<typename Result>
    void PerformInBackground(std::function<Result()> work, std::function<void(Result)> completion)
    {
        auto result = std::make_shared<Result>();
        m_loop.RunInBackground([work = std::move(work), result] { *result = work(); },
            [completion = std::move(completion), result] {
                if (completion)
                    completion(std::move(*result));
            });
    }
    // The form without a result.
    void PerformInBackground(std::function<void()> work, std::function<void()> completion);

    // --- Interaction. ---
    using InteractionToken = uint64_t;
    [[nodiscard]] InteractionToken BeginIgnoringInteraction();
    // False (and nothing changes) when token names no open hold.
    [[nodiscard]] bool EndIgnoringInteraction(InteractionToken token);
    bool IsIgnoringInteraction() const { return !m_ignoring.empty(); }
    int32_t IgnoreCount() const { return static_cast<int32_t>(m_ignoring.size()); }

    // --- Animation blocks. ---
    static constexpr double kDefaultDuration = 0.2;
    using DidStopProc = std::function<void(const std::string& name, bool finished)>;
    void BeginAnimations(const std::string& name);
    void SetAnimationDuration(double seconds);
    void SetAnimationCurve(AnimationCurve curve);
    void SetAnimationDidStop(DidStopProc didStop);
    // Snapshots view now; the commit runs the transition from this look to the one then.
    void SetAnimationTransition(ViewTransition transition, CView* view);
    void CommitAnimations();
    bool IsInAnimationBlock() const { return !m_open.empty(); }
    // Animations started and not yet ended.
    int32_t RunningAnimations() const { return static_cast<int32_t>(m_running.size()); }

    // For views: inside a block, records a change of what is shown (false outside one: apply it at once).
    bool RecordAlpha(CView& view, float from, float to);
    bool RecordFrame(CView& view, const vCRect& from, const vCRect& to);

private:
    struct Change {
        CView* view;
        std::weak_ptr<int> life;
        bool isFrame;
        float fromAlpha, toAlpha;
        vCRect fromFrame, toFrame;
    };
    struct Block {
        std::string name;
        double duration { kDefaultDuration };
        AnimationCurve curve { AnimationCurve::EaseInOut };
        DidStopProc didStop;
        std::vector<Change> changes;
        ViewTransition transition { ViewTransition::None };
        CView* transitionView { nullptr };
        std::weak_ptr<int> transitionLife;
        CTransitionWidget* transitionWidget { nullptr };
    };
    struct Running {
        Block block;
        double start { 0 };
        host::TaskId timer { 0 };
        host::TaskId end { 0 };
    };

    Block* Current() { return m_open.empty() ? nullptr : m_open.back().get(); }
    void Start(std::unique_ptr<Block> block);
    // Moves a running animation to the clock's time; true when it has ended.
    bool Step(Running& running, bool finish);
    void Tick(Running* running, bool finish);
    void EndTransition(Block& block);

    host::RunLoop& m_loop;
    std::vector<InteractionToken> m_ignoring;
    InteractionToken m_nextToken { 1 };
    std::vector<std::unique_ptr<Block>> m_open;
    std::vector<std::unique_ptr<Running>> m_running;
};
