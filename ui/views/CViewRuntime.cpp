/*
 * Runs animation blocks on the loop's clock and passes queue, delay and background calls on to the
 * loop. Open blocks form a stack: the setters and Record calls act on the last one, and
 * CommitAnimations moves it into a Running entry. From there a frame timer and a separate end call
 * both lead to Tick, which steps the animation and, once it is done, cancels both, drops the entry
 * and posts the did-stop callback. Life tokens tell whether a recorded view still exists before
 * its pointer is used.
 */
#include <ui/views/CViewRuntime.h>

#include <ui/views/CView.h>
#include <ui/views/ViewTransitions.h>

#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/Verify.h>
#include <foundation/vCMemory.h>
#include <widgets/CTransitionWidget.h>

#include <algorithm>

namespace {

// Animations redraw at 60 frames a second of the loop's clock.
constexpr double kFrameInterval = 1.0 / 60.0;

int32_t Lerp(int32_t a, int32_t b, float f)
{
    // Only the offset is rounded, then added to the start: from 10 to 20 at f = 0.3 the offset is
    // 3 and the result 13.
    return a + RoundHalfAway(static_cast<float>(b - a) * f);
}

} // namespace

CViewRuntime::CViewRuntime(host::RunLoop& loop)
    : m_loop(loop)
{
}

CViewRuntime::~CViewRuntime()
{
    // The scheduled calls hold this and a raw Running pointer, so they are cancelled before the
    // entries go. The did-stop callbacks of these animations are not posted.
    for (auto& running : m_running) {
        (void)m_loop.Cancel(running->timer); // a timer that already stopped needs no cancelling
        (void)m_loop.Cancel(running->end);
        EndTransition(running->block);
    }
    for (auto& block : m_open)
        EndTransition(*block);
}

void CViewRuntime::Post(std::function<void()> task)
{
    m_loop.Post(std::move(task));
}

host::TaskId CViewRuntime::PerformAfterDelay(const void* target, double delay, std::function<void()> call)
{
    return m_loop.PerformAfterDelay(target, delay, std::move(call));
}

void CViewRuntime::CancelPreviousPerformRequests(const void* target)
{
    m_loop.CancelPreviousPerformRequests(target);
}

void CViewRuntime::PerformInBackground(std::function<void()> work, std::function<void()> completion)
{
    m_loop.RunInBackground(std::move(work), std::move(completion));
}

CViewRuntime::InteractionToken CViewRuntime::BeginIgnoringInteraction()
{
    // Tokens count up from 1 and are not reused. With holds 1 and 2 open, ending 1 twice fails the
    // second time and leaves hold 2 in place.
    m_ignoring.push_back(m_nextToken);
    return m_nextToken++;
}

bool CViewRuntime::EndIgnoringInteraction(InteractionToken token)
{
    const auto it = std::find(m_ignoring.begin(), m_ignoring.end(), token);
    if (it == m_ignoring.end())
        return false;
    m_ignoring.erase(it);
    return true;
}

void CViewRuntime::BeginAnimations(const std::string& name)
{
    auto block = std::make_unique<Block>();
    block->name = name;
    m_open.push_back(std::move(block));
}

void CViewRuntime::SetAnimationDuration(double seconds)
{
    // A negative duration becomes 0, which ends the animation at the commit. With no open block
    // the call does nothing.
    if (Block* block = Current())
        block->duration = std::max(0.0, seconds);
}

void CViewRuntime::SetAnimationCurve(AnimationCurve curve)
{
    if (Block* block = Current())
        block->curve = curve;
}

void CViewRuntime::SetAnimationDidStop(DidStopProc didStop)
{
    if (Block* block = Current())
        block->didStop = std::move(didStop);
}

void CViewRuntime::SetAnimationTransition(ViewTransition transition, CView* view)
{
    Block* block = Current();
    // A block carries one transition: once one is set up, later calls are ignored.
    if (!block || !view || transition == ViewTransition::None || block->transitionWidget)
        return;
    auto* widget = PXNew<CTransitionWidget>();
    if (!widget)
        return; // out of memory: the change shows without its transition
    // The transition widget covers the view, hidden until the commit so neither snapshot shows it.
    if (view->AddChild(widget, 0) != kResultOK) {
        PXDelete(widget);
        return; // the change shows without its transition
    }
    if (widget->SetSize(view->Bounds().Width(), view->Bounds().Height(), 0) != kResultOK
        || widget->SetSnapshot(view, CTransitionWidget::kBefore) != kResultOK) {
        (void)view->RemoveChild(widget, 0); // deletes it; always 0
        return;
    }
    // Set only after the first snapshot has succeeded, so a non-null transitionWidget tells Start
    // that there is a look to begin from.
    block->transition = transition;
    block->transitionView = view;
    block->transitionLife = view->LifeToken();
    block->transitionWidget = widget;
}

bool CViewRuntime::RecordAlpha(CView& view, float from, float to)
{
    Block* block = Current();
    if (!block)
        return false;
    // The false marks an alpha change, so Step reads the two alpha values and leaves the empty
    // rectangles alone.
    block->changes.push_back(Change { &view, view.LifeToken(), false, from, to, {}, {} });
    return true;
}

bool CViewRuntime::RecordFrame(CView& view, const vCRect& from, const vCRect& to)
{
    Block* block = Current();
    if (!block)
        return false;
    block->changes.push_back(Change { &view, view.LifeToken(), true, 0, 0, from, to });
    return true;
}

void CViewRuntime::CommitAnimations()
{
    VERIFY(!m_open.empty() && "CommitAnimations without BeginAnimations");
    std::unique_ptr<Block> block = std::move(m_open.back());
    m_open.pop_back();
    Start(std::move(block));
}

void CViewRuntime::Start(std::unique_ptr<Block> block)
{
    if (block->transitionWidget) {
        CTransitionWidget* widget = block->transitionWidget;
        // The life test must come first: it keeps SetSnapshot from being called with a view that
        // is gone.
        if (block->transitionLife.expired()
            || widget->SetSnapshot(block->transitionView, CTransitionWidget::kAfter) != kResultOK) {
            EndTransition(*block);
        } else {
            widget->renderer = &TransitionFlip;
            widget->rendererContext = static_cast<intptr_t>(block->transition);
            (void)widget->SetVisible(1, 0); // showing never fails
        }
    }
    auto running = std::make_unique<Running>();
    running->block = std::move(*block);
    running->start = m_loop.Now();
    // The pointer stays valid when m_running grows, as each entry is its own heap object. It is
    // good until Tick removes the entry.
    Running* raw = running.get();
    m_running.push_back(std::move(running));
    // A zero duration is done on this first step, before anything is scheduled, so both task ids
    // are still 0 and Tick has nothing to cancel.
    if (Step(*raw, false)) {
        Tick(raw, true);
        return;
    }
    // Frames on a timer; the end on a delayed call of its own, as the timer's due times are sums of the
    // frame interval and need not meet the duration exactly.
    raw->timer = m_loop.ScheduleTimer(kFrameInterval, [this, raw] { Tick(raw, false); });
    raw->end = m_loop.PerformAfterDelay(nullptr, raw->block.duration, [this, raw] { Tick(raw, true); });
}

bool CViewRuntime::Step(Running& running, bool finish)
{
    Block& block = running.block;
    const double elapsed = m_loop.Now() - running.start;
    // With a start of 10.0 and a duration of 0.2, a clock at 10.05 gives t = 0.25. finish forces t
    // to 1 even if the clock falls short, and a zero duration counts as done before the division.
    const bool done = finish || block.duration <= 0 || elapsed >= block.duration;
    const float t = done ? 1.0f : static_cast<float>(elapsed / block.duration);
    const float f = ApplyCurve(block.curve, t);
    for (const Change& change : block.changes) {
        if (change.life.expired())
            continue;
        if (change.isFrame) {
            const vCRect& a = change.fromFrame;
            const vCRect& b = change.toFrame;
            change.view->ShowFrame(vCRect { Lerp(a.left, b.left, f), Lerp(a.top, b.top, f), Lerp(a.right, b.right, f),
                Lerp(a.bottom, b.bottom, f) });
        } else {
            change.view->ShowAlpha(change.fromAlpha + (change.toAlpha - change.fromAlpha) * f);
        }
        change.view->SetNeedsDisplay();
    }
    if (block.transitionWidget && !block.transitionLife.expired())
        (void)block.transitionWidget->SetProgress(f, 0); // a frame that cannot be drawn is skipped
    return done;
}

void CViewRuntime::Tick(Running* running, bool finish)
{
    if (!Step(*running, finish))
        return;
    // Whichever of the two ran, the other may still be scheduled; cancelling one that ran is harmless.
    if (running->timer)
        (void)m_loop.Cancel(running->timer);
    if (running->end)
        (void)m_loop.Cancel(running->end);
    auto it = std::find_if(
        m_running.begin(), m_running.end(), [running](const auto& entry) { return entry.get() == running; });
    VERIFY(it != m_running.end() && "a tick for an animation that is not running");
    // Moved out before the erase so the entry lives to the end of this function; its block is
    // still needed below.
    std::unique_ptr<Running> ended = std::move(*it);
    m_running.erase(it);
    EndTransition(ended->block);
    if (ended->block.didStop) {
        // Posted rather than called, so the callback runs from the loop after this animation has
        // left m_running. It takes its own name and function along, as the entry is gone by then.
        m_loop.Post([didStop = std::move(ended->block.didStop), name = ended->block.name] { didStop(name, true); });
    }
}

void CViewRuntime::EndTransition(Block& block)
{
    if (!block.transitionWidget)
        return;
    // Once the view is gone, transitionView dangles, so only the widget pointer is cleared.
    // Clearing it also makes a second call do nothing.
    if (!block.transitionLife.expired())
        (void)block.transitionView->RemoveChild(block.transitionWidget, 0); // deletes it; always 0
    block.transitionWidget = nullptr;
}
