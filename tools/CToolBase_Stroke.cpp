// The stroke's begin and live points: the canvas feeds a stroke to the current tool through
// BeginStroke and AddLiveStrokePoint; MoveHeadTo places the brush head on a sample.

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerBlendPair.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/BrushMath.h>
#include <tools/StrokeIntake.h>

#include <cmath>
#include <vector>

namespace {

// p and q averaged: position, pressure, tilt and finger wheel the means; rotation and barrel twist
// from source; the break flag set when either is; no corner.
CStrokePoint Average(const CStrokePoint& p, const CStrokePoint& q, const CStrokePoint& source)
{
    // Starting from p means that fields not named below come from p.
    CStrokePoint out = p;
    out.x = (p.x + q.x) * 0.5f;
    out.y = (p.y + q.y) * 0.5f;
    out.pressure = (p.pressure + q.pressure) * 0.5f;
    out.tilt = (p.tilt + q.tilt) * 0.5f;
    out.fingerWheel = (p.fingerWheel + q.fingerWheel) * 0.5f;
    out.rotation = source.rotation;
    out.barrelTwist = source.barrelTwist;
    out.breakFlag = (p.breakFlag || q.breakFlag) ? 1 : 0;
    out.cornerFlag = 0;
    return out;
}

CStrokePoint WithoutCorner(const CStrokePoint& p)
{
    CStrokePoint out = p;
    out.cornerFlag = 0;
    return out;
}

} // namespace

int32_t CToolBase::BeginStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample)
{
    // Refused before any stroke state changes; the caller gets the notice's result.
    if (strokeintake::RefusesPaint(target))
        return NotifyUI(ResourceIds::kMsgLayerLockedNotice, 0, 0, 0);
    // An end still pending is finished first, so that no stroke is lost.
    if (m_Stroke.deferredEnd) {
        // The pending end is finished on the canvas its stroke was using, and on the new one only
        // when none was kept.
        CCanvas* pendingCanvas = m_pCanvas ? m_pCanvas : canvas;
        int32_t result = ProcessFinalSample(pendingCanvas, target, m_Stroke.latestSample);
        if (result == kResultOK)
            result = FinishStroke(pendingCanvas, target);
        if (result != kResultOK)
            return result;
    }
    m_pCanvas = canvas;
    m_Stroke.noSmoothing = 0;
    (void)ReadInputClock(); // the stroke's first sample is taken now
    m_Stroke.clock.dabTimed = 0;
    CCanvasScriptHost* script = canvas ? &canvas->ScriptHost() : nullptr;
    const bool proxy = canvas && canvas->IsProxy();
    if (!proxy && script && script->GetScriptState() == CCanvasScriptHost::kScriptRecording) {
        // The stroke's head carries the tool's state from before this stroke.
        if (int32_t result = script->RecordStrokeBegin(WithoutCorner(*sample), this))
            return result;
    }
    // Runs before the resets below, which then overwrite the dab history it has just shifted.
    if (int32_t result = MoveHeadTo(canvas, *sample))
        return result;

    // Zero steps makes RenderNextStep start with BeginToolStroke, and makes AddLiveStrokePoint
    // carry the highest pressure until then.
    m_nStepCount = 0;
    m_Stroke.window.sampleCount = 0;
    // Far below a real pressure, so the first live sample replaces it.
    m_Stroke.maxPressure = -10000.0f;
    m_Stroke.window.cursor = 0;
    m_Stroke.window.carried = 0;
    m_rStrokeDistance = 0;
    m_PrevHead.grainMin = -1;
    m_PrevHead.grainMax = -1;
    m_PrevDabPos = { -2e9f, 0 };
    m_Stroke.timer.Restart();
    m_Stroke.window.samples.Truncate(0);
    if (canvas && canvas->SymmetryHost().IsSymmetryOn(canvas)) {
        if (int32_t result = canvas->SymmetryHost().BeginSymmetryStroke(canvas, WithoutCorner(*sample)))
            return result;
    }
    // One point fills the whole history, so the first distance and average are measured from where
    // the stroke began and not from the previous stroke.
    const CStrokePoint point = WithoutCorner(*sample);
    (void)AddWindowSample(point); // out of memory: the stroke goes on without it
    m_Stroke.window.last = point;
    m_Stroke.window.before = point;
    m_Stroke.dabs.prev = point;
    m_Stroke.dabs.cur = point;
    m_Stroke.dabs.next = point;

    if (target && target->cells && target->cells->Map()) {
        // The stroke's coverage is committed with the tool's transit blend and parameters; the opacity,
        // which a tool may store as it was given, within 0..1 (the commit's weights go no further).
        CPaintCellMap* map = target->cells->Map();
        SelectLayerBlendProc(&map->Blend(), m_nBlendMode, 2);
        map->SetCommitOpacity(brushmath::Unit(m_rBlendOpacity));
        map->SetCommitCurve(m_fCommitCurve, m_aCommitCurve);
    }
    if (canvas)
        canvas->ResetDirtySpans();
    m_PrevHead.edge[0] = m_PrevHead.edge[1] = m_PrevHead.edge[2] = m_PrevHead.edge[3] = -10000.0f;
    // The paint on the head carries over from the previous stroke unless this is the tool's first
    // stroke or its settings changed.
    if (m_nStrokeCounter == 0 || m_fReloadHead) {
        for (CHeadRecord& record : m_CurHead.m_aHeadCells)
            record = CHeadRecord {};
    }
    // m_fReloadHead is cleared only after these two calls, so it still holds its value while they
    // run.
    PrepareForStroke();
    UpdateHeadColour();
    m_fReloadHead = 0;
    // Copied after the head is prepared, so both heads start the stroke with the same cells.
    for (int32_t i = 0; i < kHeadCells; ++i)
        m_PrevHead.m_aHeadCells[i] = m_CurHead.m_aHeadCells[i];
    m_Stroke.stepsRendered = 0;
    m_Stroke.deferredEnd = 0;
    m_Stroke.window.heldBack = 0;
    return kResultOK;
}

// The normal is either the direction turned by a quarter, so (1, 0) gives (0, 1), or it follows
// the sample's rotation. In the second case the previous head takes over the current normal first,
// so each call moves the pair on by one.
void CToolBase::SetHeadNormals()
{
    if (!m_fHeadFromRotation) {
        m_PrevHead.normal[0] = -m_PrevHead.direction[1];
        m_PrevHead.normal[1] = m_PrevHead.direction[0];
        m_CurHead.normal[0] = -m_CurHead.direction[1];
        m_CurHead.normal[1] = m_CurHead.direction[0];
        return;
    }
    // Rotation is counted in full turns. With no offset, 0.75 gives one whole turn and the normal
    // (0, 1); 0.5 gives 1.25 turns and (1, 0).
    const float a = (1.75f - m_CurHead.sample.rotation + GetRotationOffset()) * kTwoPiF;
    m_PrevHead.normal[0] = m_CurHead.normal[0];
    m_PrevHead.normal[1] = m_CurHead.normal[1];
    m_CurHead.normal[0] = std::sin(a);
    m_CurHead.normal[1] = std::cos(a);
}

// Turns the head gradually towards the movement. The dab history runs against its names: prev
// holds the newest position, cur the middle one and next the oldest.
int32_t CToolBase::MoveHeadTo(CCanvas* canvas, const CStrokePoint& input)
{
    m_pCanvas = canvas;
    const CStrokePoint sample = WithoutCorner(input);
    const float zoom = canvas ? canvas->GetZoom() : 1.0f;
    const int32_t id = GetToolID();
    if (id == ResourceIds::kToolAirbrush || id == ResourceIds::kToolCloner) {
        // These tools keep their own short input history.
        MoveHeadWithHistory(sample, zoom);
        return kResultOK;
    }

    if (!m_Stroke.window.primed) {
        m_Stroke.dabs.prev = m_Stroke.dabs.cur = m_Stroke.dabs.next = sample;
        m_Stroke.window.primed = 1;
    }
    const float dx = sample.x - m_CurHead.sample.x;
    const float dy = sample.y - m_CurHead.sample.y;
    // Scaled by zoom, so the threshold is in screen distance: at zoom 2 a move of 0.5 canvas units
    // counts as 1.0 and passes.
    const float d = std::sqrt(dx * dx + dy * dy) * zoom;
    if (d > 0.901f) {
        m_PrevHead.sample = m_CurHead.sample;
        std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
        m_Stroke.dabs.next = m_Stroke.dabs.cur;
        m_Stroke.dabs.cur = m_Stroke.dabs.prev;
        // Only the position is taken over; pressure, tilt and the other values in prev stay as
        // they were.
        m_Stroke.dabs.prev.x = sample.x;
        m_Stroke.dabs.prev.y = sample.y;
        m_Stroke.dabs.prev.cornerFlag = 0;
        float mx = dx, my = dy;
        // Smooths stair steps between neighbouring pixels; 1.42 just lets a diagonal step of 1.414
        // through. For (0, 0), (1, 0), (1, 1) the middle point becomes (0.5, 0.5) and the movement
        // is taken across both steps as (1, 1).
        if (strokeintake::SquaredDistance(m_Stroke.dabs.next, m_Stroke.dabs.cur) < 1.42f * 1.42f
            && strokeintake::SquaredDistance(m_Stroke.dabs.cur, m_Stroke.dabs.prev) < 1.42f * 1.42f) {
            m_Stroke.dabs.cur = Average(m_Stroke.dabs.prev, m_Stroke.dabs.next, m_Stroke.dabs.next);
            mx = sample.x - m_Stroke.dabs.next.x;
            my = sample.y - m_Stroke.dabs.next.y;
        }
        // The old direction weighs as much as a move of 8 units, so short moves hardly turn the
        // head. From (1, 0), a move of (0, 1) gives (8, 1), about 7 degrees; a move of (0, 8)
        // gives 45 degrees.
        const float vx = mx + 8 * m_CurHead.direction[0];
        const float vy = my + 8 * m_CurHead.direction[1];
        const float length = std::sqrt(vx * vx + vy * vy);
        // The sum is zero when the move exactly cancels the weighted direction; the old direction
        // then stays and nothing is divided by zero.
        if (length > 0) {
            m_CurHead.direction[0] = vx / length;
            m_CurHead.direction[1] = vy / length;
        }
    }
    // The rotation before this call's update orients a rotation-driven normal.
    SetHeadNormals();
    // Updated even when the move was below the threshold, so the next distance is measured from
    // here: two moves of 0.5 at zoom 1 do not add up to one of 1.0.
    m_CurHead.sample = sample;
    return kResultOK;
}

// Keeps the head's history by raw samples: a sample far enough from the last one goes through
// ShiftHistory, a nearer one leaves the history alone.
void CToolBase::MoveHeadWithHistory(const CStrokePoint& sample, float zoom)
{
    if (!m_Stroke.window.primed) {
        m_Stroke.dabs.prev = m_Stroke.dabs.cur = m_Stroke.dabs.next = sample;
        m_Stroke.window.last = m_Stroke.window.before = sample;
        m_Stroke.window.primed = 1;
        m_Stroke.window.samples.Truncate(0);
        (void)AddWindowSample(sample); // short of memory the sample is left out; the stroke goes on without it
    }
    // Compared with a squared distance. At zoom 4 the limit is 0.25, so a move must exceed 0.5
    // units; at zoom 1 or less it must exceed 1 unit.
    const float least = zoom > 1.0f ? 1.0f / zoom : 1.0f;
    const float q = strokeintake::SquaredDistance(sample, m_Stroke.window.last);
    if (q > least)
        ShiftHistory(sample, q);
    // Replaces the normal that ShiftHistory took from the movement with one from the rotation.
    // When the mean tilt of the two heads is above 0.98, the earlier normal stands.
    if ((m_PrevHead.sample.tilt + m_CurHead.sample.tilt) * 0.5f <= 0.98f) {
        const float a = (1.75f - m_CurHead.sample.rotation) * kTwoPiF;
        m_CurHead.normal[0] = std::sin(a);
        m_CurHead.normal[1] = std::cos(a);
    }
}

// Moves both histories on by one sample and turns the head. q is the squared distance from the
// last raw sample, so it must be computed before window.last changes.
void CToolBase::ShiftHistory(const CStrokePoint& sample, float q)
{
    std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
    m_PrevHead.sample = m_CurHead.sample;
    // By the law of cosines, b below s means the path turns back by more than 90 degrees at
    // window.last. For (0, 0), (10, 0), (8, 1), b is 65 and s is 105, a corner; going on to (20,
    // 0) gives 400 against 200, none. A return to the exact starting point gives b = 0 and is not
    // marked.
    const float b = strokeintake::SquaredDistance(sample, m_Stroke.window.before);
    const float s = q + strokeintake::SquaredDistance(m_Stroke.window.last, m_Stroke.window.before);
    m_Stroke.dabs.next = m_Stroke.dabs.cur;
    m_Stroke.dabs.cur = m_Stroke.dabs.prev;
    m_Stroke.dabs.prev = sample;
    m_Stroke.dabs.prev.cornerFlag = (0 < b && b < s) ? 1 : 0;
    m_Stroke.window.before = m_Stroke.window.last;
    m_Stroke.window.last = sample;
    // The same turn test on the dab points, whose middle one may have been averaged. It marks the
    // oldest point, and only after a step has been rendered.
    if (strokeintake::SquaredDistance(m_Stroke.dabs.next, m_Stroke.dabs.prev)
            < strokeintake::SquaredDistance(m_Stroke.dabs.next, m_Stroke.dabs.cur)
                + strokeintake::SquaredDistance(m_Stroke.dabs.cur, m_Stroke.dabs.prev)
        && m_nStepCount >= 1)
        m_Stroke.dabs.next.cornerFlag = 1;
    // Measured from the head's old sample, which is replaced further down.
    float vx = m_Stroke.dabs.prev.x - m_CurHead.sample.x;
    float vy = m_Stroke.dabs.prev.y - m_CurHead.sample.y;
    // Away from corners the middle point is smoothed and the old direction adds its weight of 8.
    // At a corner both are skipped, so the head turns to the new movement at once.
    if (!m_Stroke.dabs.prev.cornerFlag && !m_Stroke.dabs.cur.cornerFlag && !m_Stroke.dabs.next.cornerFlag) {
        m_Stroke.dabs.cur = Average(m_Stroke.dabs.prev, m_Stroke.dabs.next, m_Stroke.dabs.next);
        vx += 8 * m_CurHead.direction[0];
        vy += 8 * m_CurHead.direction[1];
    }
    const float length = std::sqrt(vx * vx + vy * vy);
    if (length > 0) {
        m_CurHead.direction[0] = vx / length;
        m_CurHead.direction[1] = vy / length;
    }
    // Without a previous direction the previous head takes the new one; its normal would otherwise
    // be (0, 0).
    if (m_PrevHead.direction[0] == 0 && m_PrevHead.direction[1] == 0)
        std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
    m_PrevHead.normal[0] = -m_PrevHead.direction[1];
    m_PrevHead.normal[1] = m_PrevHead.direction[0];
    m_CurHead.normal[0] = -m_CurHead.direction[1];
    m_CurHead.normal[1] = m_CurHead.direction[0];
    m_CurHead.sample = m_Stroke.dabs.prev;
    // Each new corner flips the head again, so two corners restore it. WriteSettings stores this
    // state with the tool.
    if (m_Stroke.dabs.prev.cornerFlag)
        m_fHeadFlipped = m_fHeadFlipped == 0 ? 1 : 0;
    // The window is kept at three samples, oldest first. If it cannot be sized, the heads have
    // still moved and only the window and its time stay behind.
    if (m_Stroke.window.samples.SetSize(3) == kResultOK) {
        m_Stroke.window.samples[0] = m_Stroke.window.samples[1];
        m_Stroke.window.samples[1] = m_Stroke.window.samples[2];
        m_Stroke.window.samples[2] = sample;
        m_Stroke.clock.takenMs = m_Stroke.clock.inputMs;
    }
}

// Makes the newest dab point the current head, renders one step and adds its rectangle to the
// union. A failed step is not counted, so a failed first step leaves the count at 0.
int32_t CToolBase::RenderNextStep(SStrokeTarget* target, vCRect* unionRect)
{
    m_PrevHead.sample = m_CurHead.sample;
    m_CurHead.sample = m_Stroke.dabs.prev;
    PrepareForStroke();
    vCRect rect { 0, 0, 0, 0 };
    const int32_t result = m_nStepCount == 0 ? BeginToolStroke(target, &rect) : StrokeStep(target, &rect);
    // A result of 2 is treated as success as well: the step is counted and its rectangle joined.
    if (result != kResultOK && result != 2)
        return result;
    ++m_nStepCount;
    UniteRect(unionRect, rect);
    return kResultOK;
}

// Starts the step counting over without touching the waiting samples or the history. Both dab
// positions are put on the head, so spacing is measured from there.
void CToolBase::RestartStrokeAtHead()
{
    m_nStepCount = 0;
    m_rStrokeDistance = 0;
    m_PrevHead.grainMin = -1;
    m_PrevHead.grainMax = -1;
    m_Stroke.maxPressure = -10000.0f;
    m_Stroke.window.cursor = 0;
    m_Stroke.window.carried = 0;
    m_PrevDabPos = { m_CurHead.sample.x, m_CurHead.sample.y };
    m_CurDabPos = m_PrevDabPos;
}

bool CToolBase::DefersComposite()
{
    return m_Stroke.clock.playedUnbudgeted && GetToolID() != ResourceIds::kToolColourSampler;
}

int32_t CToolBase::RecompositeUnion(CCanvas* canvas, const vCRect& unionRect)
{
    if (!canvas)
        return kResultOK;
    vCRect area = unionRect;
    if (!IsEmptyRect(m_Stroke.playedPending)) {
        // Area left over from played strokes joins this one and is cleared at once, so it is
        // handed to the canvas a single time.
        UniteRect(&area, m_Stroke.playedPending);
        m_Stroke.playedPending = { 0, 0, 0, 0 };
    }
    if (IsEmptyRect(area))
        return kResultOK;
    // The canvas takes inclusive rectangles.
    const vCRect inclusive { area.left, area.top, area.right - 1, area.bottom - 1 };
    // When deferred, the dirty spans stay as they are; they are reset below only after an
    // immediate redraw has succeeded.
    if (DefersComposite())
        return canvas->DeferRecomposite(&inclusive);
    if (int32_t result = canvas->RecompositeAndRedraw(&inclusive, 1))
        return result;
    canvas->ResetDirtySpans();
    return kResultOK;
}

// Smooths the sample, decides whether it is accepted, then renders what is waiting. *sample is
// changed on the way, so the caller's copy does not stay raw.
int32_t CToolBase::AddLiveStrokePoint(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live)
{
    m_pCanvas = canvas;
    CCanvasSymmetryHost* host = canvas ? &canvas->SymmetryHost() : nullptr;
    const bool proxy = canvas && canvas->IsProxy();
    // sampleTimer restarts when a render pass ends, so the 2 ms gap counts from there. A sample
    // dropped here does not even become latestSample.
    if (!proxy && GetToolID() == ResourceIds::kToolWatercolour && m_Stroke.sampleTimer.GetElapsedMs() < 2u)
        return kResultOK;
    (void)ReadInputClock(); // the time this sample is taken at
    // Kept raw, before pressure and position are adjusted; BeginStroke uses it to finish a pending
    // end.
    m_Stroke.latestSample = *sample;

    if (sample->pressure > m_Stroke.maxPressure)
        m_Stroke.maxPressure = sample->pressure;
    if (m_nStepCount == 0) {
        // Until the first step renders, the stroke carries the highest pressure seen so far.
        m_Stroke.dabs.prev.pressure = m_Stroke.dabs.cur.pressure = m_Stroke.dabs.next.pressure = m_Stroke.maxPressure;
        m_Stroke.window.last.pressure = m_Stroke.maxPressure;
        for (CStrokePoint& point : m_Stroke.window.samples)
            point.pressure = m_Stroke.maxPressure;
        sample->pressure = m_Stroke.maxPressure;
    }

    // The expanded positions come back into this method with noSmoothing set and take the branch
    // below. The last position is left in *sample and goes through normal smoothing and
    // acceptance.
    if (host && host->IsSymmetryOn(canvas) && !m_Stroke.noSmoothing) {
        if (int32_t result = AddSymmetryPoints(canvas, target, sample, live))
            return result;
    } else if (m_Stroke.noSmoothing) {
        // One of the expanded positions: taken as it is.
        // Short of memory the sample is left out; the stroke goes on without it.
        (void)AddWindowSample(WithoutCorner(*sample));
        m_Stroke.window.before = m_Stroke.window.last;
        m_Stroke.window.last = WithoutCorner(*sample);
        return RenderLiveSteps(canvas, target, proxy);
    }

    // Halfway to the last accepted sample, which is itself smoothed, so the stroke trails the
    // pointer: from 0, a raw 10 gives 5, and once that is accepted another raw 10 gives 7.5. A
    // break sample is taken where it is.
    if (!sample->breakFlag)
        *sample = Average(*sample, m_Stroke.window.last, *sample);
    const float q = strokeintake::SquaredDistance(*sample, m_Stroke.window.last);
    // Accepted when enough time has passed for a live sample, when a break jumps more than 5 units
    // (25 squared), or when live is 0.
    const bool accepted = (live == 1 && m_Stroke.timer.GetElapsedMs() > kAcceptAfterMs)
        || (sample->breakFlag && q > 25.0f) || live == 0;
    m_Stroke.window.heldBack = accepted ? 0 : 1;
    if (accepted)
        AcceptSample(canvas, *sample, q, proxy);
    // Runs even when the sample was held back, since earlier samples may still be waiting.
    return RenderLiveSteps(canvas, target, proxy);
}

int32_t CToolBase::AddSymmetryPoints(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t live)
{
    // One sample painted at every symmetry position, the positions between the last raw sample and
    // this one fed first; *sample becomes the last position's.
    CCanvasSymmetryHost* host = &canvas->SymmetryHost();
    // Stops the nested calls from expanding their positions again. It must be cleared on every way
    // out, or later samples would skip smoothing.
    m_Stroke.noSmoothing = 1;
    std::vector<vCRPoint> points;
    if (int32_t result = host->GetSymmetryPoints(canvas, *sample, &points)) {
        m_Stroke.noSmoothing = 0;
        return result;
    }
    // Copied, because the nested calls move window.last while the steps are still being worked
    // out.
    const CStrokePoint from = m_Stroke.window.last;
    const CStrokePoint to = *sample;
    const int32_t count = static_cast<int32_t>(points.size());
    for (int32_t i = 1; i <= count; ++i) {
        // With four points t runs 0.25, 0.5, 0.75, 1, so the last position has the sample's full
        // pressure, tilt and wheel. Rotation and twist keep the earlier sample's values
        // throughout.
        const float t = static_cast<float>(i) / static_cast<float>(count);
        CStrokePoint step = to;
        step.pressure = from.pressure + (to.pressure - from.pressure) * t;
        step.tilt = from.tilt + (to.tilt - from.tilt) * t;
        step.fingerWheel = from.fingerWheel + (to.fingerWheel - from.fingerWheel) * t;
        step.rotation = from.rotation;
        step.barrelTwist = from.barrelTwist;
        step.breakFlag = (from.breakFlag || to.breakFlag) ? 1 : 0;
        step.x = points[static_cast<size_t>(i - 1)].x;
        step.y = points[static_cast<size_t>(i - 1)].y;
        *sample = step;
        if (i < count) {
            if (int32_t result = AddLiveStrokePoint(canvas, target, sample, live)) {
                m_Stroke.noSmoothing = 0;
                return result;
            }
        }
    }
    m_Stroke.noSmoothing = 0;
    return kResultOK;
}

void CToolBase::AcceptSample(CCanvas* canvas, const CStrokePoint& sample, float q, bool proxy)
{
    // Restarted even when the sample is not added below, so a resting pointer waits the full
    // interval again.
    m_Stroke.timer.Restart();
    const float zoom = canvas ? canvas->GetZoom() : 1.0f;
    // A resting finger's sample counts for a tool that paints at rest, but only while the finger is
    // down: once it has lifted (the end is kept for the heartbeat) the heartbeat's sample only takes
    // the stroke to the lift, and the end is finished when that is done.
    const bool adds = m_Stroke.window.samples.GetCount() < strokeintake::kWindowCap
        && (q > 1.0f / zoom || (PaintsAtRest() != 0 && m_Stroke.deferredEnd == 0));
    // window.last stays where it was, so slow movement adds up until it is far enough.
    if (!adds)
        return;
    // Counted before the new point goes in: a turn needs two earlier samples.
    const bool hadTwo = m_Stroke.window.samples.GetCount() >= 2;
    CStrokePoint point = WithoutCorner(sample);
    if (hadTwo) {
        // The stroke turns back by more than 90 degrees at the last raw sample.
        const float b = strokeintake::SquaredDistance(point, m_Stroke.window.before);
        const float s = q + strokeintake::SquaredDistance(m_Stroke.window.last, m_Stroke.window.before);
        if (0 < b && b < s)
            point.cornerFlag = 1;
    }
    // Recorded only when the window took the point, so the script holds the points that the stroke
    // uses.
    if (AddWindowSample(point) == kResultOK) {
        CCanvasScriptHost* script = canvas ? &canvas->ScriptHost() : nullptr;
        if (!proxy && script && script->GetScriptState() == CCanvasScriptHost::kScriptRecording)
            script->RecordStrokePoint(point);
    }
    m_Stroke.window.before = m_Stroke.window.last;
    // The corner mark stays with the window's point and is not carried into the history used for
    // distances.
    m_Stroke.window.last = WithoutCorner(sample);
}

int32_t CToolBase::CanCloseOnLatest() const
{
    // As AddLiveStrokePoint averages and adds a sample.
    const float zoom = m_pCanvas ? m_pCanvas->GetZoom() : 1.0f;
    const CStrokePoint averaged = m_Stroke.latestSample.breakFlag
        ? m_Stroke.latestSample
        : Average(m_Stroke.latestSample, m_Stroke.window.last, m_Stroke.latestSample);
    // Averaging halves the distance, so this is stricter than HasPendingPoint. At zoom 1, a latest
    // sample 1.5 units away averages to 0.75, whose square 0.56 gives 0 here, while the raw 2.25
    // gives 1 there.
    return strokeintake::SquaredDistance(averaged, m_Stroke.window.last) > 1.0f / zoom ? 1 : 0;
}

uint32_t CToolBase::MsUntilAccepted() const
{
    const uint32_t elapsed = m_Stroke.timer.GetElapsedMs();
    // Acceptance needs strictly more than kAcceptAfterMs, hence the extra 1: at exactly that time
    // 1 ms is still left. Testing first keeps the unsigned subtraction from wrapping.
    return elapsed > kAcceptAfterMs ? 0 : kAcceptAfterMs + 1 - elapsed;
}

int32_t CToolBase::HasPendingPoint() const
{
    const float zoom = m_pCanvas ? m_pCanvas->GetZoom() : 1.0f;
    return strokeintake::SquaredDistance(m_Stroke.latestSample, m_Stroke.window.last) > 1.0f / zoom ? 1 : 0;
}

int32_t CToolBase::RenderLiveSteps(CCanvas* canvas, SStrokeTarget* target, bool proxy)
{
    // Renders for at most about 31 ms (60 ms once more than five samples wait) and leaves the rest.
    m_Stroke.stepsRendered = 0;
    CTimer loopTimer;
    vCRect unionRect { 0, 0, 0, 0 };
    bool backlog = false;
    for (;;) {
        // Stays set for the rest of the call, so the longer limit holds even after the window
        // drains below six.
        if (m_Stroke.window.samples.GetCount() > 5)
            backlog = true;
        if (!InterpolateStroke(canvas))
            break;
        m_Stroke.stepsRendered = 1;
        if (int32_t result = RenderNextStep(target, &unionRect))
            return result;
        const uint32_t elapsed = loopTimer.GetElapsedMs();
        // Checked after a step, so a waiting step is rendered however slow it is. A proxy canvas
        // has no limit unless there is a backlog.
        if (backlog ? elapsed > 60u : (!proxy && elapsed >= 31u))
            break;
    }
    // The steps are composited together, once, over the union of their rectangles.
    if (int32_t result = RecompositeUnion(canvas, unionRect))
        return result;
    ++m_Stroke.window.sampleCount;
    m_Stroke.sampleTimer.Restart();
    return kResultOK;
}
