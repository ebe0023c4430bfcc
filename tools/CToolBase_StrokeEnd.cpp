// The stroke's end: EndStroke keeps the end for the canvas's idle callback (or finishes at once on a
// proxy canvas), ProcessFinalSample renders what is left with the taper and the end dab, and
// FinishStroke counts the stroke and folds its coverage into the layer's cells.

#include <tools/CToolBase.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <resources/ResourceIds.h>

#include <climits>

namespace {

bool Succeeded(int32_t result)
{
    return result == 0 || result == 2;
}

CPaintCellMap* MapOf(SStrokeTarget* target)
{
    return (target && target->cells) ? target->cells->Map() : nullptr;
}

} // namespace

int32_t CToolBase::EndStroke(CCanvas* canvas, SStrokeTarget* target, CStrokePoint* sample)
{
    if (canvas && canvas->IsProxy()) {
        m_pCanvas = canvas;
        int32_t result = ProcessFinalSample(canvas, target, *sample);
        if (result == kResultOK)
            result = FinishStroke(canvas, target);
        m_pCanvas = nullptr;
        return result;
    }
    m_Stroke.deferredEnd = 1;
    m_Stroke.latestSample = *sample;
    m_Stroke.clock.endMs = ReadInputClock(); // the lift's time, whenever the end is rendered
    return kResultOK;
}

int32_t CToolBase::ProcessFinalSample(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample)
{
    const int32_t result = RenderStrokeEnd(canvas, target, sample);
    if (result != kResultOK) {
        // The stroke is neither counted nor committed: its coverage must not wait in the transit tiles
        // to be committed later with the next stroke's colour and mode.
        if (CPaintCellMap* map = MapOf(target))
            map->FreeTransitTiles();
    }
    return result;
}

int32_t CToolBase::RenderStrokeEnd(CCanvas* canvas, SStrokeTarget* target, CStrokePoint sample)
{
    // A kept end is rendered at the time it was given (or of the last sample taken after it), not at
    // the heartbeat's that finishes it.
    const uint32_t endMs = m_Stroke.deferredEnd ? GetPendingEndMs() : ReadInputClock();
    m_Stroke.deferredEnd = 0;
    if (sample.pressure > m_Stroke.maxPressure)
        m_Stroke.maxPressure = sample.pressure;
    CCanvasSymmetryHost* host = canvas ? &canvas->SymmetryHost() : nullptr;
    if (host && host->IsSymmetryOn(canvas) && m_Stroke.window.samples.GetCount() > 0) {
        CStrokePoint copy = sample;
        if (int32_t result = AddLiveStrokePoint(canvas, target, &copy, 0))
            return result;
    }
    m_Stroke.clock.inputMs = endMs;
    const bool proxy = canvas && canvas->IsProxy();
    CCanvasScriptHost* script = canvas ? &canvas->ScriptHost() : nullptr;
    CStrokePoint point = sample;
    point.cornerFlag = 0;
    if (!proxy && script && script->GetScriptState() == CCanvasScriptHost::kScriptRecording)
        script->RecordStrokeEnd(point);

    float k = 0.95f;
    bool stepped = false;
    // A stroke that moved (dabs rendered, or samples beyond its first waiting) is caught up to its end;
    // a tap is its end dab alone.
    if (m_nStepCount >= 1 || m_Stroke.window.samples.GetCount() >= 2) {
        if (int32_t result = CatchUpToEnd(canvas, target, point, &k, &stepped))
            return result;
    }
    if (!stepped)
        k = 1.0f;

    vCRect endRect { 0, 0, 0, 0 };
    if (m_Stroke.window.sampleCount >= 4 && m_nStepCount >= 2 && !m_Stroke.noSmoothing) {
        if (int32_t result = TaperToDab(target, k, &endRect))
            return result;
    }
    CCanvasScriptHost* player = canvas ? &canvas->ScriptHost() : nullptr;
    if (GetToolID() == ResourceIds::kToolColourSampler && player
        && player->GetScriptState() == CCanvasScriptHost::kScriptPlaying && canvas) {
        const vCRPoint at { m_CurHead.sample.x, m_CurHead.sample.y };
        // Sampling cannot fail.
        (void)canvas->SampleColourAt(&at);
    }
    if (int32_t result = RenderEndDab(target, k, &endRect))
        return result;
    if (int32_t recomposite = RecompositeUnion(canvas, endRect))
        return recomposite;
    const int32_t id = GetToolID();
    if (id != ResourceIds::kToolAirbrush && id != ResourceIds::kToolCloner)
        m_Stroke.window.samples.Truncate(0);
    return kResultOK;
}

int32_t CToolBase::CatchUpToEnd(
    CCanvas* canvas, SStrokeTarget* target, const CStrokePoint& point, float* k, bool* stepped)
{
    // Catch-up: the end sample twice, so that the curve reaches it, then every remaining dab.
    (void)AddWindowSample(point); // short of memory the sample is left out; the stroke goes on without it
    (void)AddWindowSample(point); // short of memory the sample is left out; the stroke goes on without it
    vCRect unionRect { 0, 0, 0, 0 };
    bool stop = false;
    while (!stop && InterpolateStroke(canvas)) {
        *stepped = true;
        m_PrevHead.sample = m_CurHead.sample;
        m_CurHead.sample = m_Stroke.dabs.prev;
        const float spacing = GetDabSpacing(GetEffectiveSize(m_CurHead.sample));
        if (m_Stroke.window.samples.GetCount() < 5 && PathLeftInWindow() <= kTaperDabs * spacing) {
            if (TapersAtEnd()) {
                m_CurHead.sample.pressure *= *k;
                if (m_CurHead.sample.pressure < 0.1f)
                    stop = true;
            }
            *k = *k * (*k + 0.04995f);
        }
        if (m_CurHead.direction[0] != 0 || m_CurHead.direction[1] != 0) {
            PrepareForStroke();
            vCRect rect { 0, 0, 0, 0 };
            const int32_t result = m_nStepCount == 0 ? BeginToolStroke(target, &rect) : StrokeStep(target, &rect);
            if (!Succeeded(result))
                return result;
            UniteRect(&unionRect, rect);
        }
        ++m_nStepCount;
    }
    return RecompositeUnion(canvas, unionRect);
}

int32_t CToolBase::TaperToDab(SStrokeTarget* target, float k, vCRect* endRect)
{
    // The taper step to the current dab point.
    std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
    SetHeadNormals();
    m_PrevHead.sample = m_CurHead.sample;
    m_CurHead.sample = m_Stroke.dabs.cur;
    if (TapersAtEnd())
        m_CurHead.sample.pressure *= k;
    PrepareForStroke();
    vCRect rect { 0, 0, 0, 0 };
    const int32_t result = StrokeStep(target, &rect);
    if (!Succeeded(result))
        return result;
    ++m_nStepCount;
    UniteRect(endRect, rect);
    return kResultOK;
}

int32_t CToolBase::RenderEndDab(SStrokeTarget* target, float k, vCRect* endRect)
{
    // The end dab at the next dab point (a tap's only dab).
    std::copy(m_CurHead.direction, m_CurHead.direction + 2, m_PrevHead.direction);
    SetHeadNormals();
    m_PrevHead.sample = m_CurHead.sample;
    m_CurHead.sample = m_Stroke.dabs.next;
    if (!SkipsRestingDabs() || m_nStepCount != 0) {
        if (TapersAtEnd())
            m_CurHead.sample.pressure *= k;
    } else {
        m_PrevHead.sample.pressure = m_Stroke.maxPressure;
        m_CurHead.sample.pressure = m_Stroke.maxPressure;
    }
    PrepareForStroke();
    vCRect rect { 0, 0, 0, 0 };
    const int32_t result = EndToolStroke(target, &rect);
    if (!Succeeded(result))
        return result;
    ++m_nStepCount;
    UniteRect(endRect, rect);
    return kResultOK;
}

int32_t CToolBase::FinishStroke(CCanvas*, SStrokeTarget* target)
{
    // The count steps in 64 bits and wraps to 0 past the largest count, so it is never negative.
    const int64_t next = static_cast<int64_t>(m_nStrokeCounter) + 1;
    m_nStrokeCounter = next > INT32_MAX || next < 0 ? 0 : static_cast<int32_t>(next);
    m_nStrokeSeed = m_nStrokeCounter;
    // The next stroke's generator starts from the count, so a stroke replayed from the same count
    // scatters the same marks.
    m_Random = { static_cast<uint32_t>(m_nStrokeCounter), 0 };
    m_rStrokeDistance = 0;
    int32_t result = kResultOK;
    if (!m_fPlayback)
        result = CommitCoverage(target);
    if (m_fPostSettingsAtEnd) {
        m_fPostSettingsAtEnd = 0;
        NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, reinterpret_cast<PXMsgWord>(this), 0, 0);
    }
    return result;
}

int32_t CToolBase::CommitCoverage(SStrokeTarget* target)
{
    CPaintCellMap* map = MapOf(target);
    if (!map || !map->HasTransit())
        return kResultOK;
    // The coverage in the current colour; k = round(254 x metallic) (254, not 255) sets the metal
    // target, and the sheen target is 150 + (k x 105 >> 8).
    const uint32_t colour = GetCurrentColour();
    float metallic = GetColourParameter();
    metallic = !(metallic > 0) ? 0 : (metallic > 1.0f ? 1.0f : metallic);
    const int32_t k = RoundHalfAwayByAdding(254.0f * metallic);
    const int32_t thickness = 150 + ((k * 105) >> 8);
    const int32_t keepAlpha = target->layer ? target->layer->IsLocked() : target->keepAlpha;
    return map->CommitTransitColour(colour, static_cast<uint8_t>(thickness), static_cast<uint8_t>(k), keepAlpha);
}
