/*
 * Converts a pod's drag points to window space for its picker; when the drag ends, the hide flag
 * is cleared only after the picker has handled the point, because it reads the flag there.
 */
#include <screens/PXiPhone_PodPicker.h>

void PodDragMoved(CView& pod, PXiPhone_PodPicker* picker, vCPoint point, bool hideFirst)
{
    if (!picker)
        return;
    if (hideFirst)
        picker->SetHideOnDragEnd(true);
    picker->PodTouchesMoved(pod.ConvertTo(point, nullptr));
    if (!hideFirst)
        picker->SetHideOnDragEnd(true);
}

void PodDragEnded(CControl& pod, PXiPhone_PodPicker* picker, vCPoint point)
{
    pod.TouchesCancelled(point); // the pod acted on the press; its highlight ends here
    if (!picker)
        return;
    picker->PodTouchesEnded(pod.ConvertTo(point, nullptr));
    picker->SetHideOnDragEnd(false);
}
