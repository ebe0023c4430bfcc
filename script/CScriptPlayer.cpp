// The stroke events of a script played through the current tool: the header blocks fill the playback
// stroke, the header's end begins the stroke, each point line continues it and the event's end ends it,
// with the layer checks, the undo step and the stroke-start and stroke-end notices of a finger's stroke.

#include <script/CScriptPlayer.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <foundation/MathConstants.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <resources/ResourceIds.h>
#include <script/ScriptTextOps.h>
#include <tools/CToolBase.h>
#include <tools/CanvasTouchStrokes.h>

#include <algorithm>
#include <cmath>

using namespace ScriptTextOps;

namespace {

constexpr int32_t kStickerLayerType = 5;
constexpr int32_t kTextLayerType = 4;
// The undo step kinds of a stroke: the selection tool's, the eraser's on a sticker layer, any other.
constexpr int32_t kStepSelection = 25;
constexpr int32_t kStepStickerErase = 28;

float UnitRange(float value)
{
    if (value > 1.0f)
        return 1.0f;
    if (!(value > 0.0f))
        return 0.0f;
    return value;
}

// A scale factor of the placement, held to 0.01..100 (NaN counts as 1).
float HeldScale(float value)
{
    if (!(value == value))
        return 1.0f;
    return std::min(std::max(value, 0.01f), 100.0f);
}

CLayerBase* CurrentLayerOf(CCanvas* canvas)
{
    CLayerManager* manager = canvas->GetLayerManager();
    const int32_t count = manager->GetCount();
    if (count <= 0)
        return nullptr;
    int32_t index = manager->GetCurrent();
    if (index > count - 1) {
        index = count - 1;
        manager->SetCurrentLayer(index);
    }
    return index < 0 ? nullptr : manager->GetLayerAt(index);
}

} // namespace

CScriptPlayer::CScriptPlayer(CScriptInterpreter& interpreter, CScriptPlaybackTarget& target)
    : m_Interpreter(interpreter)
    , m_Target(target)
{
}

CScriptPlayer::~CScriptPlayer()
{
    Stop();
}

void CScriptPlayer::Stop()
{
    ReleasePlaybackObjects();
    if (m_bSettingsChangePending) {
        m_bSettingsChangePending = 0;
        NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, 0, 0, 0);
    }
}

void CScriptPlayer::ReleasePlaybackObjects()
{
    if (m_bUndoOpen && m_pCanvas) {
        // A step the history had to drop leaves the stroke in the painting without its undo; the
        // history has said so.
        (void)m_pCanvas->UndoEndStep();
    }
    m_bUndoOpen = 0;
    if (m_pStrokeTool && m_pCanvas) {
        // A stroke given up shows what it painted; a compositor that fails here has nothing to show.
        (void)m_pStrokeTool->FlushPlayedComposite(m_pCanvas);
    }
    if (m_pStrokeTool)
        m_pStrokeTool->ClearPlayedTime(); // the tool's next live stroke reads the program's clock again
    if (m_pCanvas)
        m_pCanvas->SetCurrentTool(
            m_pStrokeTool && m_pStrokeTool != m_pCanvas->GetSecondTool() ? m_pStrokeTool : m_Target.GetCurrentTool());
    m_pCanvas = nullptr;
    m_pStrokeTool = nullptr;
    m_pStrokeLayer = nullptr;
    m_bHeld = 0;
    m_bPlayed = 0;
}

// --- Blocks. ---

int32_t CScriptPlayer::BeginBlock(int32_t block)
{
    if (block == CScriptInterpreter::kBlockStrokeEvent) {
        // A stroke left open by a script that never closed its event is ended where it stands.
        ReleasePlaybackObjects();
    } else if (block == CScriptInterpreter::kBlockStrokeHeader) {
        m_Stroke.Reset();
        m_nInverted = 0;
        m_nSmoothCount = 0;
        m_bRestsRecorded = 0;
    }
    return 2;
}

int32_t CScriptPlayer::EndBlock(int32_t block)
{
    switch (block) {
    case CScriptInterpreter::kBlockStrokeHeader: {
        const int32_t result = PlayStroke(m_Stroke.eventPoint, m_nInverted, 0, m_Interpreter.GetScriptClockMs());
        if (result != kResultOK)
            return result;
        if (m_bSettingsChangePending) {
            m_bSettingsChangePending = 0;
            NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, 0, 0, 0);
        }
        return 2;
    }
    case CScriptInterpreter::kBlockStrokeEvent: {
        if (!m_pStrokeLayer)
            return 2;
        const CStrokePoint end = m_bHeld ? m_HeldSample : m_Stroke.eventPoint;
        const int32_t inverted = m_bHeld ? m_nHeldInverted : m_nInverted;
        const uint32_t endMs = m_bHeld ? m_nHeldMs : m_Interpreter.GetScriptClockMs();
        m_bHeld = 0;
        const int32_t result = PlayStroke(end, inverted, 1, endMs);
        return result == kResultOK ? 2 : result;
    }
    case CScriptInterpreter::kBlockSmooth:
        if (m_Stroke.smoothing.GetCount() != m_nSmoothCount) {
            m_Interpreter.ReportPlaybackError(u"Too few points in smoothing block?");
            return 4;
        }
        return 2;
    default:
        return 2;
    }
}

void CScriptPlayer::KeepClosingTag(Text& line)
{
    const size_t close = line.find(u"</");
    if (close == Text::npos) {
        line.clear();
        return;
    }
    line.erase(0, close);
}

int32_t CScriptPlayer::StrokeLine(int32_t block, Text& working)
{
    if (block == CScriptInterpreter::kBlockStrokeEvent && StartsWith(working, u"ToolProp"))
        return ReadToolPropLine(working);
    // The line is read from a copy and consumed first, whatever its playing answers: a refused stroke
    // (status 4, playback goes on) must not be read again.
    const Text line = working;
    KeepClosingTag(working);
    int32_t result = kResultOK;
    switch (block) {
    case CScriptInterpreter::kBlockStrokeEvent:
        if ((result = StrokeEventLine(line)))
            return result;
        break;
    case CScriptInterpreter::kBlockStrokeHeader:
        if (const int32_t at = CScriptInterpreter::FindField(line, u"RestingSamples:"); at >= 0) {
            if ((result = m_Interpreter.ReadFlagField(m_bRestsRecorded, line, at)))
                return result;
        }
        break;
    case CScriptInterpreter::kBlockSmooth:
        if ((result = SmoothLine(line)))
            return result;
        break;
    case CScriptInterpreter::kBlockPrevA:
    case CScriptInterpreter::kBlockPrevB: {
        int32_t inverted = 0;
        CStrokePoint& point = block == CScriptInterpreter::kBlockPrevA ? m_Stroke.prevA : m_Stroke.prevB;
        if ((result = ReadStrokePointLine(line, point, inverted)))
            return result;
        break;
    }
    case CScriptInterpreter::kBlockOldHead:
    case CScriptInterpreter::kBlockNewHead:
        if ((result = ReadHeaderPointLine(
                 line, block == CScriptInterpreter::kBlockOldHead ? m_Stroke.oldHead : m_Stroke.newHead)))
            return result;
        break;
    case CScriptInterpreter::kBlockEventPoint: {
        CStrokePoint point;
        point.x = point.y = CStrokeRecord::kUnset;
        int32_t inverted = 0;
        if ((result = ReadStrokePointLine(line, point, inverted)))
            return result;
        m_Stroke.eventPoint = point;
        m_nInverted = inverted;
        break;
    }
    case CScriptInterpreter::kBlockRecorded: {
        int32_t recorded = m_Stroke.spare;
        if ((result = m_Interpreter.ReadFlagField(recorded, line, 0)))
            return result;
        m_Stroke.spare = recorded;
        break;
    }
    case CScriptInterpreter::kBlockRandSeed:
        if ((result = RandSeedLine(line)))
            return result;
        break;
    default:
        break;
    }
    return 2;
}

int32_t CScriptPlayer::StrokeEventLine(const Text& line)
{
    CStrokePoint point;
    point.x = point.y = CStrokeRecord::kUnset;
    int32_t inverted = 0;
    int32_t result = kResultOK;
    if ((result = ReadStrokePointLine(line, point, inverted)))
        return result;
    m_Stroke.eventPoint = point;
    m_nInverted = inverted;
    if (point.x == CStrokeRecord::kUnset && point.y == CStrokeRecord::kUnset)
        return kResultOK;
    // The sample was taken when its wait ended: now, on the script's clock.
    const uint32_t takenMs = m_Interpreter.GetScriptClockMs();
    if (!m_pStrokeLayer) {
        // The header had no position: the stroke begins at its first point.
        if ((result = PlayStroke(point, inverted, 0, takenMs)) != kResultOK)
            return result;
        return kResultOK;
    }
    if (m_bHeld) {
        if ((result = PlayStroke(m_HeldSample, m_nHeldInverted, -1, m_nHeldMs)) != kResultOK) {
            m_bHeld = 0;
            return result;
        }
    }
    m_HeldSample = point;
    m_nHeldInverted = inverted;
    m_nHeldMs = takenMs;
    m_nHeldSampleCount = -1;
    if (const int32_t at = CScriptInterpreter::FindField(line, u"Sn:"); at >= 0) {
        if ((result = m_Interpreter.ReadIntField(m_nHeldSampleCount, line, at)))
            return result;
    }
    m_bHeld = 1;
    return kResultOK;
}

int32_t CScriptPlayer::SmoothLine(const Text& line)
{
    int32_t result = kResultOK;
    if (StartsWith(line, u"Count:")) {
        Text count = line.substr(6);
        TrimLeft(count);
        float value = 0;
        if ((result = m_Interpreter.ReadRealField(value, count, 0)))
            return result;
        // Toward zero, held to 0..20 (NaN is none).
        const float held = value == value ? std::min(std::max(value, 0.0f), 20.0f) : 0.0f;
        m_nSmoothCount = static_cast<int32_t>(held);
    } else if (StartsWith(line, u"Loc:")) {
        if (m_Stroke.smoothing.GetCount() >= kMaxSmoothPoints) {
            m_Interpreter.ReportPlaybackError(u"Too many smoothing points.");
            return 4;
        }
        CStrokePoint point;
        int32_t inverted = 0;
        if ((result = ReadStrokePointLine(line, point, inverted)))
            return result;
        if (m_Stroke.smoothing.Add(point))
            return kResultOutOfMemory;
    }
    return kResultOK;
}

int32_t CScriptPlayer::RandSeedLine(const Text& line)
{
    Text text = line;
    uint32_t first = 0;
    int32_t result = kResultOK;
    if ((result = m_Interpreter.EvaluateUnsigned(first, text)))
        return result;
    TrimLeft(text);
    if (!Eat(text, u","))
        return kResultBadArgument;
    uint32_t second = 0;
    if ((result = m_Interpreter.ReadUnsignedField(second, text, 0)))
        return result;
    // The recorder writes the generator's first word first.
    m_Stroke.seedFirst = first;
    m_Stroke.seedSecond = second;
    return kResultOK;
}

int32_t CScriptPlayer::ReadToolPropLine(Text& line)
{
    Consume(line, 8);
    if (!Eat(line, u"{") || line.empty())
        return kResultEndOfData;
    const size_t close = line.find(u'}');
    if (close == Text::npos)
        return kResultEndOfData;
    Text field = line.substr(0, close);
    line.erase(0, close + 1);
    TrimLeft(line);
    const size_t comma = field.find(u',');
    if (comma == Text::npos)
        return 2;
    int32_t id = 0;
    if (int32_t result = m_Interpreter.ReadIntField(id, field.substr(0, comma), 0))
        return result;
    Text valueText = field.substr(comma + 1);
    TrimLeft(valueText);
    float value = 0;
    if (int32_t result = m_Interpreter.ReadRealField(value, valueText, 0))
        return result;
    (void)ApplyToolProperty(static_cast<uint32_t>(id), value, 0); // always 0
    return kResultOK;
}

// --- Point lines. ---

float CScriptPlayer::TurnByTransform(float turns) const
{
    const float rotation = m_Interpreter.GetDrawState().rotation;
    double turned = std::fmod(static_cast<double>(turns + rotation / kTwoPiF), 1.0);
    if (turned < 0)
        turned += 1.0;
    return static_cast<float>(turned);
}

void CScriptPlayer::PlacePoint(float& x, float& y) const
{
    const CScriptInterpreter::State& draw = m_Interpreter.GetDrawState();
    if (HeldScale(draw.scaleX) == 1.0f && HeldScale(draw.scaleY) == 1.0f && draw.rotation == 0.0f) {
        // Neither scaled nor turned, the point only moves by the offset: going to the centre and back
        // would round a recorded position by a little.
        x += draw.offsetX;
        y += draw.offsetY;
    } else {
        const double theta = static_cast<double>(draw.rotation);
        const auto c = static_cast<float>(std::cos(theta));
        const auto s = static_cast<float>(std::sin(theta));
        const float dx = (x - draw.centreX) * HeldScale(draw.scaleX);
        const float dy = (y - draw.centreY) * HeldScale(draw.scaleY);
        x = dx * c - dy * s + draw.centreX + draw.offsetX;
        y = dx * s + dy * c + draw.centreY + draw.offsetY;
    }
    const vCRPoint ratio = m_Interpreter.GetSizeRatio();
    x *= HeldScale(ratio.x);
    y *= HeldScale(ratio.y);
}

int32_t CScriptPlayer::ReadStrokePointLine(const Text& line, CStrokePoint& point, int32_t& inverted)
{
    int32_t at = CScriptInterpreter::FindField(line, u"Loc:");
    if (at >= 0) {
        vCRPoint position { point.x, point.y };
        const int32_t result = m_Interpreter.ReadRealPairField(position, line, at);
        point.x = position.x;
        point.y = position.y;
        if (result)
            return result;
        PlacePoint(point.x, point.y);
    }
    struct Unit {
        std::u16string_view label;
        float* value;
        bool turned;
    };
    const Unit units[]
        = { { u"Pr:", &point.pressure, false }, { u"Ti:", &point.tilt, false }, { u"Ro:", &point.rotation, true },
              { u"Fw:", &point.fingerWheel, false }, { u"Bt:", &point.barrelTwist, true } };
    for (const Unit& unit : units) {
        if ((at = CScriptInterpreter::FindField(line, unit.label)) < 0)
            continue;
        if (int32_t result = m_Interpreter.ReadRealField(*unit.value, line, at))
            return result;
        *unit.value = UnitRange(*unit.value);
        if (unit.turned)
            *unit.value = TurnByTransform(*unit.value);
    }
    if ((at = CScriptInterpreter::FindField(line, u"Rv:")) >= 0) {
        if (int32_t result = m_Interpreter.ReadFlagField(point.cornerFlag, line, at))
            return result;
    }
    if ((at = CScriptInterpreter::FindField(line, u"Iv:")) >= 0) {
        if (int32_t result = m_Interpreter.ReadFlagField(inverted, line, at))
            return result;
    }
    return kResultOK;
}

int32_t CScriptPlayer::ReadHeaderPointLine(const Text& line, CHeadState& head)
{
    // A head line carries no corner flag: read without one, the head's own stays.
    const int32_t corner = head.sample.cornerFlag;
    int32_t inverted = 0;
    Text withoutFlags = line;
    if (const size_t rv = withoutFlags.find(u"Rv:"); rv != Text::npos)
        withoutFlags.replace(rv, 3, u"  _");
    if (const size_t iv = withoutFlags.find(u"Iv:"); iv != Text::npos)
        withoutFlags.replace(iv, 3, u"  _");
    if (int32_t result = ReadStrokePointLine(withoutFlags, head.sample, inverted))
        return result;
    head.sample.cornerFlag = corner;
    const double theta = static_cast<double>(m_Interpreter.GetDrawState().rotation);
    const auto c = static_cast<float>(std::cos(theta));
    const auto s = static_cast<float>(std::sin(theta));
    struct Pair {
        std::u16string_view label;
        float* value;
    };
    const Pair pairs[] = { { u"Dr:", head.direction }, { u"Hd:", head.normal } };
    for (const Pair& pair : pairs) {
        const int32_t at = CScriptInterpreter::FindField(line, pair.label);
        if (at < 0)
            continue;
        vCRPoint read { pair.value[0], pair.value[1] };
        if (int32_t result = m_Interpreter.ReadRealPairField(read, line, at))
            return result;
        pair.value[0] = read.x * c - read.y * s;
        pair.value[1] = read.x * s + read.y * c;
    }
    return kResultOK;
}

int32_t CScriptPlayer::ApplyToolProperty(uint32_t propertyId, float value, int32_t notifyNow)
{
    if (propertyId == kPropertySizeA || propertyId == kPropertySizeB || propertyId == kPropertySize) {
        if (CToolBase* tool = m_Target.GetCurrentTool())
            value = tool->MapSizeIn(value);
        value *= m_Interpreter.PlaybackSizeFactor();
    }
    CToolPropertyValue pair { propertyId, value };
    // A value the tool already has is not set again: setting a size marks the tool's settings changed,
    // which reloads its head at the next stroke, and the recording's size after a tool choice only
    // states the size the tool had (the painter's tool kept its head).
    CToolPropertyValue current { propertyId, value };
    if (QueryBackbone(
            ResourceIds::kMsgProperty, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&current), 0)
            == kResultOK
        && current.value == value
        && (propertyId == kPropertySizeA || propertyId == kPropertySizeB || propertyId == kPropertySize)) {
        if (notifyNow)
            m_bSettingsChangePending = 0;
        return kResultOK;
    }
    // The tool refuses a property it does not have by itself; the script goes on.
    (void)NotifyBackbone(
        ResourceIds::kMsgProperty, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&pair), 0);
    if (notifyNow) {
        NotifyBackbone(ResourceIds::kMsgStrokeSettingsAtEnd, 0, 0, 0);
        m_bSettingsChangePending = 0;
    } else {
        m_bSettingsChangePending = 1;
    }
    return kResultOK;
}

// --- Driving the tool. ---

int32_t CScriptPlayer::BeginStroke(const CStrokePoint& sample, int32_t inverted, uint32_t takenMs)
{
    ReleasePlaybackObjects();
    CCanvas* canvas = m_Target.GetCanvas();
    if (!canvas)
        return 4;
    CToolBase* tool = m_Target.GetCurrentTool();
    if (inverted && canvas->GetSecondTool())
        tool = canvas->GetSecondTool();
    if (!tool)
        return kResultOK;
    const vCRPoint at { sample.x, sample.y };
    const vCRPoint view = canvas->CanvasToViewPoint(&at);
    vCPoint press { RoundHalfAway(view.x), RoundHalfAway(view.y) };
    const int32_t prepared = canvas->PrepareLayerForTool(tool, nullptr, &press);
    if (prepared == 2)
        return kResultOK; // the canvas refused and has said why
    if (prepared != kResultOK)
        return prepared;
    CLayerBase* layer = CurrentLayerOf(canvas);
    if (!layer)
        return kResultOK;
    const int32_t toolId = tool->GetToolID();
    const int32_t type = layer->GetType();
    const auto refuse = [&](uint32_t notice) {
        (void)canvas->NotifyUI(notice, reinterpret_cast<PXMsgWord>(layer), 0, 0); // the notice is the answer
        return 4;
    };
    if ((type == kStickerLayerType && toolId == ResourceIds::kToolPaletteKnife)
        || (type == kTextLayerType && (toolId == ResourceIds::kToolPaletteKnife || toolId == ResourceIds::kToolEraser)))
        return refuse(ResourceIds::kMsgToolNotForLayer);
    const bool stickerErase = type == kStickerLayerType && toolId == ResourceIds::kToolEraser;
    if (type != 0 && !stickerErase) {
        if (int32_t answer
            = canvas->NotifyBackbone(ResourceIds::kMsgLayerInsert, reinterpret_cast<PXMsgWord>(canvas), 0, 0))
            return answer;
        layer = CurrentLayerOf(canvas);
        if (!layer)
            return kResultOK;
    }
    if (!layer->IsEffectivelyVisible())
        return refuse(ResourceIds::kMsgLayerHidden);
    if (layer->IsLockAll() || layer->IsPaintLocked())
        return refuse(ResourceIds::kMsgLayerLockedNotice);
    auto* paint = dynamic_cast<CLayer*>(layer);
    // A layer that is still no paint layer of the painting's size paints nothing.
    if (!paint || !paint->GetCellMap() || paint->GetCellMap()->Width() != canvas->GetWidth()
        || paint->GetCellMap()->Height() != canvas->GetHeight())
        return kResultOK;
    if (int32_t answer = canvas->NotifyUI(ResourceIds::kMsgStrokeStarts, reinterpret_cast<PXMsgWord>(canvas), 0, 0))
        return answer;
    CanvasTouchStrokeDriver::STargetScope scope;
    if (!CanvasTouchStrokeDriver::BuildTarget(canvas, paint, &scope))
        return kResultOutOfMemory;
    canvas->UndoBeginStep(
        toolId == ResourceIds::kToolSelection ? kStepSelection : (stickerErase ? kStepStickerErase : 0));
    m_pCanvas = canvas;
    m_bUndoOpen = 1;
    tool->TakeStrokeHeader(m_Stroke);
    canvas->SetCurrentTool(tool);
    CStrokePoint first = sample;
    tool->SetPlayedTime(takenMs);
    if (int32_t result = tool->BeginStroke(canvas, &scope.target, &first)) {
        tool->ClearPlayedTime();
        ReleasePlaybackObjects();
        return result;
    }
    m_pStrokeTool = tool;
    m_pStrokeLayer = paint;
    m_PlayedSample = sample;
    m_nPlayedInverted = inverted;
    m_bPlayed = 1;
    return kResultOK;
}

int32_t CScriptPlayer::PlayStroke(const CStrokePoint& sample, int32_t inverted, int32_t mode, uint32_t takenMs)
{
    if (sample.x == CStrokeRecord::kUnset && sample.y == CStrokeRecord::kUnset)
        return kResultOK;
    if (mode == 0 || !m_pStrokeLayer)
        return BeginStroke(sample, inverted, takenMs);
    // The layer may have gone while the script ran other lines: the stroke then ends without it.
    CLayerManager* manager = m_pCanvas->GetLayerManager();
    bool present = false;
    for (int32_t i = 0; i < manager->GetCount() && !present; ++i)
        present = manager->GetLayerAt(i) == m_pStrokeLayer;
    if (!present) {
        ReleasePlaybackObjects();
        return 4;
    }
    CanvasTouchStrokeDriver::STargetScope scope;
    if (!CanvasTouchStrokeDriver::BuildTarget(m_pCanvas, m_pStrokeLayer, &scope))
        return kResultOutOfMemory;
    CStrokePoint point = sample;
    if (mode < 0) {
        m_PlayedSample = sample;
        m_nPlayedInverted = inverted;
        m_bPlayed = 1;
    }
    m_pStrokeTool->SetPlayedTime(takenMs);
    m_pStrokeTool->SetPlayedUnbudgeted(m_Target.IsHeadless());
    // Every point line is a sample the painted stroke took (the recorder writes no other), so none is
    // filtered out again: a filter at a pixel would drop the samples a zoomed-in view took closer.
    if (mode < 0)
        return m_pStrokeTool->ContinueRecordedStroke(m_pCanvas, &scope.target, &point, 0);
    // The end: the lift as the canvas gives it, and the end the tool defers finished at once, as the
    // canvas's next heartbeat does.
    CCanvas* canvas = m_pCanvas;
    CToolBase* tool = m_pStrokeTool;
    if (m_nHeldSampleCount >= 0)
        tool->SetSampleCount(m_nHeldSampleCount);
    m_nHeldSampleCount = -1;
    int32_t result = tool->EndStroke(canvas, &scope.target, &point);
    if (result == kResultOK && tool->HasDeferredEnd()) {
        result = tool->ProcessFinalSample(canvas, &scope.target, tool->GetLatestSample());
        if (result == kResultOK)
            result = tool->FinishStroke(canvas, &scope.target);
    }
    if (const int32_t shown = tool->FlushPlayedComposite(canvas); result == kResultOK)
        result = shown;
    const int32_t committed = m_bUndoOpen ? canvas->UndoEndStep() : kResultOK;
    m_bUndoOpen = 0;
    if (result == kResultOK)
        result = committed;
    canvas->NotifyBackbone(ResourceIds::kMsgStrokeEnded, reinterpret_cast<PXMsgWord>(canvas), -1, -1);
    ReleasePlaybackObjects();
    return result;
}

int32_t CScriptPlayer::RestingTick()
{
    // A recording whose stroke carries its resting samples has every tick the painter's stroke had.
    if (m_bRestsRecorded || !m_pStrokeLayer || !m_pStrokeTool || !m_pStrokeTool->PaintsAtRest())
        return kResultOK;
    if (m_bHeld) {
        // The wait belongs to the next point line, so the held sample is not the stroke's end: the tool
        // takes it now, and it is the sample the rest repeats.
        m_bHeld = 0;
        const CStrokePoint held = m_HeldSample;
        return PlayStroke(held, m_nHeldInverted, -1, m_nHeldMs);
    }
    if (!m_bPlayed)
        return kResultOK;
    const CStrokePoint again = m_PlayedSample;
    return PlayStroke(again, m_nPlayedInverted, -1, m_Interpreter.GetRestingTickMs());
}

int32_t CScriptPlayer::StartupFeatures(Text& line)
{
    const size_t open = line.find(u'{');
    line.clear();
    if (open == Text::npos)
        return 2;
    if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData))
        return status;
    m_sBlockName = u"Script Startup Features";
    m_BlockBytes.clear();
    return 2;
}
