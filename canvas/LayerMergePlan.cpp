/*
 * Plans a merge of the run lo..hi from the parent links and group markers of the layer array.
 * PlanMerge climbs from the top layer's parent to find where the backdrop starts, then lets two
 * special runs replace that start with lo. The plan is written only after the climb succeeds, so a
 * failure leaves it untouched.
 */
#include <canvas/LayerMergePlan.h>

#include <foundation/ResultCode.h>

namespace layermerge {

bool IsGroupStart(const CLayerBase* layer)
{
    return layer && (layer->GetType() == kLayerTypeGroupOpen || layer->GetType() == kLayerTypeGroupClosed);
}

CLayerBase* ValidParent(CLayerBase* const* layers, int32_t count, const CLayerBase* end)
{
    int32_t parent = end->GetParentGroup();
    if (parent < 0 || parent >= count || !IsGroupStart(layers[parent]))
        return nullptr;
    return layers[parent];
}

int32_t PlanMerge(CLayerBase* const* layers, int32_t count, int32_t lo, int32_t hi, MergePlan* plan)
{
    CLayerBase* top = layers[hi];
    int32_t passThrough = -1;
    int32_t parent = top->GetParentGroup();
    for (int32_t steps = 0; parent >= 0; ++steps) {
        // A loop in the links above hi would never reach a negative parent, so the step count ends
        // it.
        if (parent <= hi || parent >= count || steps >= count || !IsGroupStart(layers[parent]))
            return kResultFailure;
        if (layers[parent]->GetBlendMode() == kBlendPassThrough) {
            passThrough = parent;
            break;
        }
        parent = layers[parent]->GetParentGroup();
    }
    plan->base = 0;
    if (passThrough >= 0) {
        // With a pass-through start at 9 and its end marker at 2, the run 4..5 gets base 2.
        for (int32_t i = 0; i <= lo; ++i) {
            if (layers[i] && layers[i]->GetType() == kLayerTypeGroupEnd && layers[i]->GetParentGroup() == passThrough) {
                plan->base = i;
                break;
            }
        }
    }
    plan->resultMode = 0;
    CLayerBase* bottom = layers[lo];
    if (!bottom)
        return kResultOK;
    if (hi == lo + 1 && bottom->GetType() == kLayerTypePaint && top->IsContentLayer()
        && bottom->GetBlendMode() == top->GetBlendMode()) {
        plan->resultMode = top->GetBlendMode();
        plan->base = lo;
    } else if (IsGroupStart(top) && bottom->GetType() == kLayerTypeGroupEnd && bottom->GetParentGroup() == hi) {
        // Pass-through is not handed on to the result; it becomes mode 0.
        plan->resultMode = top->GetBlendMode() == kBlendPassThrough ? 0 : top->GetBlendMode();
        plan->base = lo;
    }
    return kResultOK;
}

} // namespace layermerge
