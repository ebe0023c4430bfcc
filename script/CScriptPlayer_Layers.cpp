// The layer transform event of a script: the transform record read from the event's fields (the offset
// placed through the playback transform and the size ratio), the undo record that fits the target, and
// the cells of one layer, one group or every paint layer transformed. A layer transform whose cells
// refuse (a locked layer) leaves no undo step behind and stops the script.

#include <script/CScriptPlayer.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerGeometry.h>
#include <canvas/LayerUndoHost.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/ResultCode.h>
#include <resources/ResourceIds.h>
#include <script/ScriptTextOps.h>

#include <algorithm>
#include <cmath>

using namespace ScriptTextOps;

namespace {

float HeldPlacementScale(float value)
{
    if (!(value == value))
        return 1.0f;
    return std::min(std::max(value, 0.01f), 100.0f);
}

// "{ (x, y), (x, y), (x, y), (x, y) }": every mark must be there; nothing changes otherwise.
int32_t ReadQuad(
    CScriptInterpreter& ip, const CScriptInterpreter::Text& event, int32_t at, LayerTransformRecord& record)
{
    CScriptInterpreter::Text text = event.substr(static_cast<size_t>(at));
    TrimLeft(text);
    vCRPoint corners[4];
    if (!Eat(text, u"{"))
        return kResultBadArgument;
    int32_t status = kResultOK;
    for (int32_t i = 0; i < 4; ++i) {
        if (!Eat(text, u"("))
            return kResultBadArgument;
        if ((status = ip.EvaluateReal(corners[i].x, text)))
            return status;
        TrimLeft(text);
        if (!Eat(text, u","))
            return kResultBadArgument;
        if ((status = ip.EvaluateReal(corners[i].y, text)))
            return status;
        TrimLeft(text);
        if (!Eat(text, u")"))
            return kResultBadArgument;
        if (i < 3 && !Eat(text, u","))
            return kResultBadArgument;
    }
    if (!Eat(text, u"}"))
        return kResultBadArgument;
    std::copy(corners, corners + 4, record.aQuad);
    return kResultOK;
}

// The recorded offset placed through the playback transform and the size ratio.
void PlaceOffset(const CScriptInterpreter& ip, const vCRPoint& offset, LayerTransformRecord& record)
{
    const CScriptInterpreter::State& draw = ip.GetDrawState();
    const vCRPoint ratio = ip.GetSizeRatio();
    if (HeldPlacementScale(draw.scaleX) == 1.0f && HeldPlacementScale(draw.scaleY) == 1.0f && draw.rotation == 0.0f) {
        // Neither scaled nor turned: the offset moves by the transform's offset alone, unrounded.
        record.fOffsetX = (offset.x + draw.offsetX) * HeldPlacementScale(ratio.x);
        record.fOffsetY = (offset.y + draw.offsetY) * HeldPlacementScale(ratio.y);
    } else {
        const float dx = (offset.x - draw.centreX) * HeldPlacementScale(draw.scaleX);
        const float dy = (offset.y - draw.centreY) * HeldPlacementScale(draw.scaleY);
        const double theta = static_cast<double>(draw.rotation);
        const auto c = static_cast<float>(std::cos(theta));
        const auto s = static_cast<float>(std::sin(theta));
        record.fOffsetX = (draw.centreX + draw.offsetX + dx * c - dy * s) * HeldPlacementScale(ratio.x);
        record.fOffsetY = (draw.centreY + draw.offsetY + dx * s + dy * c) * HeldPlacementScale(ratio.y);
    }
}

bool IsGroup(int32_t type)
{
    return type == kLayerTypeGroupOpen || type == kLayerTypeGroupClosed;
}

// Every paint layer transformed (index -1): 0, or 4 when no layer is left.
int32_t TransformAllLayers(CLayerManager* manager, CLayerUndoRecorder* undo, const LayerTransformRecord& record)
{
    if (undo)
        (void)undo->RecordAllLayersTransform(&manager->GetLayers(), &record, nullptr); // best effort
    if (record.nUnused)
        (void)manager->RasteriseLayerOrGroup(-1); // a locked layer stays as it is
    if (manager->GetCount() == 0)
        return 4;
    for (int32_t i = 0; i < manager->GetCount(); ++i) {
        CLayerBase* base = manager->GetLayerAt(i);
        if (auto* layer = base && base->GetType() == kLayerTypePaint ? dynamic_cast<CLayer*>(base) : nullptr)
            (void)layer->TransformCells(record, layer->GetSize()); // a locked layer refuses and stays
    }
    return kResultOK;
}

// The undo record that fits the target's type; for a paint layer, one pixel step with the whole layer
// (pixelStep), taken while the target is the current layer. 0 or the step's failure.
int32_t RecordTransformStep(
    CCanvas* canvas, CLayerBase* target, int32_t index, const LayerTransformRecord& record, bool& pixelStep)
{
    CLayerManager* manager = canvas->GetLayerManager();
    CLayerUndoRecorder* undo = manager->GetUndoRecorder();
    const int32_t type = target->GetType();
    if (IsGroup(type)) {
        if (undo)
            (void)undo->RecordLayerGroupTransform(&manager->GetLayers(), index, &record, nullptr); // best effort
    } else if (type == kLayerTypePaint) {
        auto* layer = dynamic_cast<CLayer*>(target);
        if (layer && layer->GetCellMap()) {
            const int32_t current = std::clamp(manager->GetCurrent(), 0, manager->GetCount() - 1);
            manager->SetCurrentLayer(index);
            canvas->UndoBeginStep(0);
            {
                CPaintCellNav cells(layer->GetCellMap(), nullptr);
                SStrokeTarget whole;
                whole.layer = layer;
                whole.cells = &cells;
                const vCRect rect { 0, 0, canvas->GetWidth(), canvas->GetHeight() };
                canvas->UndoStoreRegion(&whole, &rect);
            }
            const int32_t kept = canvas->UndoEndStep();
            manager->SetCurrentLayer(current);
            if (kept != kResultOK)
                return kept;
            pixelStep = true;
        }
    } else if (type == kLayerTypeSticker) {
        if (undo)
            (void)undo->RecordLayerTransform(index, &record, nullptr); // best effort
    }
    return kResultOK;
}

// The cells of a group's members, from the group down to its end: 0 or the first refusal.
int32_t TransformGroupCells(CLayerManager* manager, int32_t index, const LayerTransformRecord& record)
{
    for (int32_t i = index; i >= 0; --i) {
        CLayerBase* member = manager->GetLayerAt(i);
        if (!member)
            continue;
        if (member->GetType() == kLayerTypeGroupEnd && member->GetParentGroup() == index)
            break;
        auto* layer = member->IsContentLayer() ? dynamic_cast<CLayer*>(member) : nullptr;
        if (!layer)
            continue;
        if (int32_t result = layer->TransformCells(record, layer->GetSize()))
            return result;
    }
    return kResultOK;
}

} // namespace

int32_t CScriptPlayer::ReadLayerTransform(const Text& event, LayerTransformRecord& record, int32_t& index)
{
    int32_t at = -1;
    int32_t status = kResultOK;
    if ((at = CScriptInterpreter::FindField(event, u"Mode:")) >= 0) {
        uint32_t mode = 0;
        if ((status = m_Interpreter.ReadUnsignedField(mode, event, at)))
            return status;
        record.nMode = static_cast<int32_t>(std::min(mode, 2u));
    }
    if ((at = CScriptInterpreter::FindField(event, u"Idx:")) >= 0
        && (status = m_Interpreter.ReadIntField(index, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Scale:")) >= 0) {
        vCRPoint scale { record.fScaleX, record.fScaleY };
        if ((status = m_Interpreter.ReadRealPairField(scale, event, at)))
            return status;
        record.fScaleX = std::max(std::min(scale.x, 1000.0f), 0.001f);
        record.fScaleY = std::max(std::min(scale.y, 1000.0f), 0.001f);
    }
    if ((at = CScriptInterpreter::FindField(event, u"Rot:")) >= 0
        && (status = m_Interpreter.ReadRealField(record.fRotation, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Src:")) >= 0) {
        vCRRect source;
        if ((status = m_Interpreter.ReadRealQuadField(source, event, at)))
            return status;
        record.aSource[0] = source.left;
        record.aSource[1] = source.top;
        record.aSource[2] = source.right;
        record.aSource[3] = source.bottom;
    }
    if ((at = CScriptInterpreter::FindField(event, u"Quad:")) >= 0
        && (status = ReadQuad(m_Interpreter, event, at, record)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Off:")) >= 0) {
        vCRPoint offset;
        if ((status = m_Interpreter.ReadRealPairField(offset, event, at)))
            return status;
        PlaceOffset(m_Interpreter, offset, record);
    }
    const struct {
        std::u16string_view label;
        int32_t* flag;
    } flags[] = { { u"MirH:", &record.nFlipX }, { u"MirV:", &record.nFlipY }, { u"Ras:", &record.nUnused } };
    for (const auto& flag : flags) {
        if ((at = CScriptInterpreter::FindField(event, flag.label)) >= 0
            && (status = m_Interpreter.ReadFlagField(*flag.flag, event, at)))
            return status;
    }
    return kResultOK;
}

int32_t CScriptPlayer::PlayLayerXForm(const Text& event)
{
    LayerTransformRecord record;
    int32_t index = 0;
    if (int32_t status = ReadLayerTransform(event, record, index))
        return status;
    CCanvas* canvas = m_Target.GetCanvas();
    if (!canvas)
        return 4;
    CLayerManager* manager = canvas->GetLayerManager();
    CLayerUndoRecorder* undo = manager->GetUndoRecorder();
    const int32_t count = manager->GetCount();
    if (index < 0) {
        if (int32_t status = TransformAllLayers(manager, undo, record))
            return status;
    } else {
        if (count == 0)
            return kResultBadArgument;
        index = std::min(index, count - 1);
        CLayerBase* target = manager->GetLayerAt(index);
        if (!target)
            return kResultOK;
        const int32_t type = target->GetType();
        // A layer locked in place refuses before anything is recorded: the painter is told, and the
        // script stops, since the painting now differs from the recorded one.
        if (!IsGroup(type) && (target->IsLockAll() || target->IsPositionLocked())) {
            (void)canvas->NotifyUI(ResourceIds::kMsgLayerLockedNotice, reinterpret_cast<PXMsgWord>(target), 0, 0);
            m_Interpreter.ReportPlaybackError(u"The layer refused the transform: it is locked; the script stops.");
            return kResultBadArgument;
        }
        bool pixelStep = false;
        if (int32_t kept = RecordTransformStep(canvas, target, index, record, pixelStep))
            return kept;
        if (record.nUnused)
            (void)manager->RasteriseLayer(index); // a layer that cannot be rasterised is transformed as it is
        target = manager->GetLayerAt(index);
        if (!target)
            return NotifyBackbone(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 1);
        if (IsGroup(type)) {
            if (int32_t result = TransformGroupCells(manager, index, record))
                return result;
        } else if (auto* layer = dynamic_cast<CLayer*>(target)) {
            const int32_t result = layer->TransformCells(record, layer->GetSize());
            if (result != kResultOK) {
                // The cells did not change: the step taken for them would undo nothing, and the
                // script's painting now differs from the recorded one.
                if (pixelStep && undo)
                    (void)undo->DiscardLastStep();
                m_Interpreter.ReportPlaybackError(u"The layer refused the transform; the script stops.");
                return kResultBadArgument;
            }
        }
    }
    (void)NotifyBackbone(ResourceIds::kMsgLayerStackChanged, reinterpret_cast<PXMsgWord>(this), 0, 1);
    return kResultOK;
}
