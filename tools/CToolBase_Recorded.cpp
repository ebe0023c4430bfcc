// Sample intake outside the live touch path: one sample into the window (AppendSample), a recorded
// stroke continued during script playback (ContinueRecordedStroke) and ended (FinishRecordedStroke).
// Playback has no idle refresh between samples, so these recomposite the touched area themselves.

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <tools/CStrokeRecord.h>
#include <tools/StrokeIntake.h>

#include <cmath>
#include <vector>

// Adds one raw sample to the window and flags it when the path doubles back. By the law of cosines
// the angle at B is acute exactly when cb + ba > ca. With A (0,0), B (10,0) and a new sample (5,5)
// that is 50 + 100 > 50, so the flag is set; going straight on to (20,0) gives 100 + 100 > 400, so
// it is not. The flag sits on the sample after the turn, not on B itself.
int32_t CToolBase::AppendMarkingCorner(const CStrokePoint& input)
{
    CStrokePoint sample = input;
    sample.cornerFlag = 0;
    if (m_Stroke.window.samples.GetCount() >= 2) {
        // The input turns by more than a right angle at the last raw sample B (A before it).
        const float cb = strokeintake::SquaredDistance(sample, m_Stroke.window.last);
        const float ba = strokeintake::SquaredDistance(m_Stroke.window.last, m_Stroke.window.before);
        const float ca = strokeintake::SquaredDistance(sample, m_Stroke.window.before);
        // A sample exactly back on A gives ca = 0 and is not flagged.
        if (cb + ba > ca && ca > 0)
            sample.cornerFlag = 1;
    }
    if (int32_t result = AddWindowSample(sample))
        return result;
    // Moved on only once the sample is in the window, so a failed add leaves both raw points as
    // they were. The older point must be taken before the newer one is overwritten.
    m_Stroke.window.before = m_Stroke.window.last;
    m_Stroke.window.last = input;
    m_Stroke.window.last.cornerFlag = 0;
    return kResultOK;
}

void CToolBase::RaiseMaxPressure(CStrokePoint* sample)
{
    if (sample->pressure > m_Stroke.maxPressure)
        m_Stroke.maxPressure = sample->pressure;
    if (m_Stroke.window.samples.GetCount() == 1) {
        m_Stroke.window.samples[0].pressure = m_Stroke.maxPressure;
        sample->pressure = m_Stroke.maxPressure;
        m_Stroke.dabs.prev.pressure = m_Stroke.dabs.cur.pressure = m_Stroke.dabs.next.pressure = m_Stroke.maxPressure;
        m_Stroke.window.last.pressure = m_Stroke.maxPressure;
    }
}

// Only queues the sample and lays no dabs. A target that refuses paint is passed over silently
// with kResultOK, where ContinueRecordedStroke sends a notice.
int32_t CToolBase::AppendSample(CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& input)
{
    if (strokeintake::RefusesPaint(target))
        return kResultOK;
    m_pCanvas = canvas;
    (void)ReadInputClock();
    CStrokePoint sample = input;
    RaiseMaxPressure(&sample);
    if (int32_t result = AppendMarkingCorner(sample))
        return result;
    ++m_Stroke.window.sampleCount;
    return kResultOK;
}

// Lays dabs until the window yields no more or the time is up; a budget of 0 means no limit. On
// return unionRect holds just the area not yet recomposited, which is left to the caller.
int32_t CToolBase::LayRecordedDabs(CCanvas* canvas, SStrokeTarget* target, uint32_t budgetMs, vCRect* unionRect)
{
    CTimer timer;
    CTimer recompositeTimer;
    for (;;) {
        const bool backlog = m_Stroke.window.samples.GetCount() > 5;
        if (!InterpolateStroke(canvas))
            break;
        if (int32_t result = RenderNextStep(target, unionRect))
            return result;
        if (GetToolID() == ResourceIds::kToolColourSampler && canvas) {
            const vCRPoint at { m_CurHead.sample.x, m_CurHead.sample.y };
            // Sampling cannot fail.
            (void)canvas->SampleColourAt(&at);
        }
        // Checked after the step, so even a late call lays one dab if there is one. With a budget
        // of 30 ms, a step that began with more than 5 samples waiting may run on to 60 ms.
        const uint32_t elapsed = timer.GetElapsedMs();
        if (budgetMs && elapsed > (backlog ? 60u : budgetMs))
            break;
        if (!budgetMs && recompositeTimer.GetElapsedMs() >= 251u) {
            // A long final run shows its progress at most four times a second.
            if (int32_t result = RecompositeUnion(canvas, *unionRect))
                return result;
            *unionRect = { 0, 0, 0, 0 };
            // Restarted after the recomposite, so that its own duration does not count towards the
            // next interval.
            recompositeTimer.Restart();
        }
    }
    return kResultOK;
}

int32_t CToolBase::ContinueRecordedStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample, int32_t filter)
{
    if (strokeintake::RefusesPaint(target))
        return NotifyUI(ResourceIds::kMsgLayerLockedNotice, 0, 0, 0);
    m_pCanvas = canvas;
    (void)ReadInputClock(); // the sample's recorded time, when playback set one
    RaiseMaxPressure(sample);
    CCanvasSymmetryHost* host = canvas ? &canvas->SymmetryHost() : nullptr;
    if (host && host->IsSymmetryOn(canvas) && !m_Stroke.noSmoothing) {
        std::vector<vCRPoint> points;
        if (int32_t result = host->GetSymmetryPoints(canvas, *sample, &points))
            return result;
        // noSmoothing also stops the recursion: the nested calls skip this branch and the filter
        // below. It must be cleared on every way out of the loop, including a failed copy.
        if (!points.empty()) {
            // The same continuation at every symmetry copy, taken as it is.
            m_Stroke.noSmoothing = 1;
            int32_t result = kResultOK;
            for (const vCRPoint& point : points) {
                CStrokePoint copy = *sample;
                copy.x = point.x;
                copy.y = point.y;
                result = ContinueRecordedStroke(canvas, target, &copy, filter);
                if (result != kResultOK)
                    break;
            }
            m_Stroke.noSmoothing = 0;
            return result;
        }
    }

    bool append = true;
    // Distance is measured from the last sample kept, so slow movement adds up until it passes one
    // unit: a move of (0.6, 0.6) gives 0.72 and is dropped, (1, 1) gives 2 and is kept. A dropped
    // sample still lets waiting dabs be laid and still raises sampleCount.
    if (filter && !m_Stroke.noSmoothing) {
        const float d2 = strokeintake::SquaredDistance(*sample, m_Stroke.window.last);
        append = (d2 > 1.0f || (WalksCurve() != 0 && SkipsRestingDabs() == 0))
            && m_Stroke.window.samples.GetCount() < strokeintake::kWindowCap;
    }
    if (append) {
        if (int32_t result = AppendMarkingCorner(*sample))
            return result;
    }
    vCRect unionRect { 0, 0, 0, 0 };
    const int32_t result = LayRecordedDabs(canvas, target, m_Stroke.clock.playedUnbudgeted ? 0 : 30, &unionRect);
    // The dabs laid before a failure are still shown or noted as pending, and the dab error takes
    // precedence over a recomposite error.
    int32_t recomposite = kResultOK;
    if (DefersComposite())
        UniteRect(&m_Stroke.playedPending, unionRect);
    else
        recomposite = RecompositeUnion(canvas, unionRect);
    ++m_Stroke.window.sampleCount;
    return result != kResultOK ? result : recomposite;
}

int32_t CToolBase::FinishRecordedStroke(CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& input)
{
    m_pCanvas = canvas;
    (void)ReadInputClock();
    CStrokePoint last = input;
    last.cornerFlag = 0;
    // The last sample twice, so that the curve reaches it.
    (void)AddWindowSample(last); // short of memory the sample is left out; the stroke goes on without it
    (void)AddWindowSample(last); // short of memory the sample is left out; the stroke goes on without it
    vCRect unionRect { 0, 0, 0, 0 };
    if (int32_t result = LayRecordedDabs(canvas, target, 0, &unionRect))
        return result;
    if (m_Stroke.window.sampleCount >= 4 && m_nStepCount >= 2) {
        // A final dab at the last sample, heading on from the previous dab point.
        m_PrevHead.sample = m_CurHead.sample;
        std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
        const float dx = last.x - m_Stroke.dabs.prev.x, dy = last.y - m_Stroke.dabs.prev.y;
        const double length = std::sqrt(
            static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy));
        // From a previous dab point (10,10) to a last sample (13,14) the length is 5 and the
        // direction (0.6, 0.8). With no distance between them the old direction stays, which
        // avoids dividing by zero.
        if (length > 0) {
            m_CurHead.direction[0] = static_cast<float>(static_cast<double>(dx) / length);
            m_CurHead.direction[1] = static_cast<float>(static_cast<double>(dy) / length);
        }
        SetHeadNormals();
        m_CurHead.sample = last;
        PrepareForStroke();
        vCRect rect { 0, 0, 0, 0 };
        const int32_t result = StrokeStep(target, &rect);
        // A result of 2 does not end the stroke here: the step is counted and its area
        // recomposited as usual.
        if (result != kResultOK && result != 2)
            return result;
        ++m_nStepCount;
        if (int32_t recomposite = RecompositeUnion(canvas, rect))
            return recomposite;
    }
    if (int32_t recomposite = RecompositeUnion(canvas, unionRect))
        return recomposite;
    PrepareForStroke();
    vCRect rect { 0, 0, 0, 0 };
    const int32_t result = EndToolStroke(target, &rect);
    if (result != kResultOK && result != 2)
        return result;
    ++m_nStepCount;
    if (int32_t recomposite = RecompositeUnion(canvas, rect))
        return recomposite;
    // Committed last, after the end step has painted; an earlier error returns without reaching
    // it.
    return CommitCoverage(target);
}

// Snapshots the state between samples: raw points, heads, random seeds and dab points. The tool is
// stored as a plain pointer to this object. If the smoothing array cannot be sized, the other
// fields are already filled.
int32_t CToolBase::FillStrokeRecord(CStrokeRecord* record, const CStrokePoint& first) const
{
    record->Reset();
    record->eventPoint = first;
    record->eventPoint.cornerFlag = 0;
    record->prevA = m_Stroke.window.before;
    record->prevB = m_Stroke.window.last;
    record->oldHead = m_PrevHead;
    record->newHead = m_CurHead;
    record->tool = const_cast<CToolBase*>(this);
    record->seedFirst = m_Random.z;
    record->seedSecond = m_Random.w;
    if (int32_t result = record->SetSmoothingCount(3))
        return result;
    record->smoothing[0] = m_Stroke.dabs.prev;
    record->smoothing[1] = m_Stroke.dabs.cur;
    record->smoothing[2] = m_Stroke.dabs.next;
    return kResultOK;
}

void CToolBase::TakeStrokeHeader(const CStrokeRecord& record)
{
    // The AND is all ones only when both seeds are, and that pair leaves the generator untouched.
    // One such seed alone, say 0xFFFFFFFF with 5, gives 5 and both are taken.
    if ((record.seedFirst & record.seedSecond) != 0xFFFFFFFFu) {
        m_Random.z = record.seedFirst;
        m_Random.w = record.seedSecond;
    }
    const CHeadState* from[] = { &record.oldHead, &record.newHead };
    CHeadState* to[] = { &m_PrevHead, &m_CurHead };
    for (int32_t i = 0; i < 2; ++i) {
        // Copied field by field, so the heads keep their own dab edges and grain range.
        to[i]->sample = from[i]->sample;
        std::copy(from[i]->direction, from[i]->direction + 2, to[i]->direction);
        std::copy(from[i]->normal, from[i]->normal + 2, to[i]->normal);
    }
}
