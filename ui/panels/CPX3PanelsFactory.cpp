/*
 * Makes panes by id and drives two of them from broadcast messages. The driver's message handler
 * is the entry: a zoom readout shows the zoom indicator, and a stroke that starts with the colour
 * sampler current shows the sample magnifier. The magnifier then runs on its own heartbeat hook,
 * which calls back into the driver to read tool, pointer and colour until the tool changes. The
 * driver stores no pane pointers; it looks each pane up by id when needed, so a pane closed in
 * between is simply not found.
 */
#include <ui/panels/CPX3PanelsFactory.h>

#include <app/CAppBase.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3AddPresetPane.h>
#include <ui/panels/CPX3FloatingColourPicker.h>
#include <ui/panels/CPX3PodColourPicker.h>
#include <ui/panels/CPX3SmallPanes.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

// Null answers both an id not listed here and a pane that could not be allocated, so a caller
// cannot tell the two apart.
CPX3Pane* CPX3PanelsFactory::NewPane(int32_t paneId, CPX3UIManager* manager)
{
    switch (paneId) {
    case CPX3BrushSize::kPaneId:
        return PXNew<CPX3BrushSize>(manager);
    case CPX3SampleMagnifier::kPaneId:
        return PXNew<CPX3SampleMagnifier>(manager);
    case CPX3ZoomIndicator::kPaneId:
        return PXNew<CPX3ZoomIndicator>(manager);
    case CPX3FloatingColourPicker::kPaneId:
        return PXNew<CPX3FloatingColourPicker>(manager);
    case CPX3PodColourPicker::kPaneId:
        return PXNew<CPX3PodColourPicker>(manager);
    case CPX3AddPresetPane::kPaneId:
        return PXNew<CPX3AddPresetPane>(manager);
    default:
        return nullptr;
    }
}

CPX3PaneDriver::CPX3PaneDriver(CPX3UIManager* manager)
    : CPX3UIBaseObject(manager)
{
}

CPX3PaneDriver::~CPX3PaneDriver()
{
    // A magnifier that outlives the driver stops asking it.
    if (CPX3UIManager* manager = GetManager()) {
        // The hook's context is a bare pointer to this driver, so it must be cleared here. The
        // comparison leaves a hook set with another context in place.
        if (CPX3Pane* pane = manager->Panes().GetPane(CPX3SampleMagnifier::kPaneId, nullptr, 0, 0)) {
            if (CWidget* layout = pane->GetRootWidget();
                layout && layout->Hooks().GetHookContext(CWidget::kHookHeartbeat) == this)
                layout->Hooks().SetHeartbeatHook(nullptr, nullptr);
        }
    }
}

int32_t CPX3PaneDriver::CurrentToolId()
{
    int32_t tool = 0;
    (void)QueryBackbone(ResourceIds::kMsgCurrentToolId, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&tool), 0); // unanswered, no tool
    return tool;
}

// The meaning of data depends on the id: a pointer to a float for the zoom readout, but the pane's
// id itself for a closing notice.
int32_t CPX3PaneDriver::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    if (id == ResourceIds::kMsgZoomReadout)
        ShowZoom(id, sender, data, extra, set);
    else if (id == ResourceIds::kMsgPaneClosed && data == CPX3ZoomIndicator::kPaneId)
        Report("zoom indicator closed");
    else if (id == ResourceIds::kMsgPaneClosed && data == CPX3SampleMagnifier::kPaneId)
        Report("sample magnifier closed");
    else if (id == ResourceIds::kMsgStrokeStarts
        && CurrentToolId() == static_cast<int32_t>(ResourceIds::kToolColourSampler))
        ShowMagnifier();
    return kResultOK;
}

void CPX3PaneDriver::ShowZoom(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set)
{
    CPX3UIManager* manager = GetManager();
    // The negated comparison also turns away NaN: 0, -1 and NaN all return here, while 0.25 goes
    // on.
    if (!manager || !data || !(*reinterpret_cast<const float*>(data) > 0.0f))
        return;
    // Must be read before ShowPane, since afterwards a new pane and an old one look the same.
    const bool open = manager->Panes().GetPane(CPX3ZoomIndicator::kPaneId, nullptr, 0, 0) != nullptr;
    (void)manager->Panes().ShowPane(CPX3ZoomIndicator::kPaneId, 0, 0, nullptr, 0, 0, 0); // failures are told there
    // A pane made just now missed this change: it hears it now.
    if (!open) {
        if (CPX3Pane* pane = manager->Panes().GetPane(CPX3ZoomIndicator::kPaneId, nullptr, 0, 0)) {
            (void)pane->OnMessage(id, sender, data, extra, set); // the pane always answers 0
            // Reached only for a pane made by this readout, so the further readouts of one pinch
            // add no report lines.
            if (pane->IsShown())
                Report("zoom indicator shown");
        }
    }
}

void CPX3PaneDriver::ShowMagnifier()
{
    CPX3UIManager* manager = GetManager();
    if (!manager)
        return;
    (void)manager->Panes().ShowPane(CPX3SampleMagnifier::kPaneId, 0, 0, nullptr, 0, 0, 0); // failures are told there
    auto* pane
        = dynamic_cast<CPX3SampleMagnifier*>(manager->Panes().GetPane(CPX3SampleMagnifier::kPaneId, nullptr, 0, 0));
    if (!pane || !pane->GetLayout())
        return;
    if (pane->IsShown())
        Report("sample magnifier shown");
    // Each press sets the same hook again. The direct call after it places the magnifier at once
    // instead of at the next heartbeat.
    pane->GetLayout()->Hooks().SetHeartbeatHook(&CPX3PaneDriver::FollowSampling, this);
    (void)FollowSampling(this, pane->GetLayout());
}

int32_t CPX3PaneDriver::FollowSampling(void* context, CWidget*)
{
    auto* driver = static_cast<CPX3PaneDriver*>(context);
    CPX3UIManager* manager = driver->GetManager();
    auto* pane = manager
        ? dynamic_cast<CPX3SampleMagnifier*>(manager->Panes().GetPane(CPX3SampleMagnifier::kPaneId, nullptr, 0, 0))
        : nullptr;
    if (!pane)
        return kResultOK;
    if (driver->CurrentToolId() != static_cast<int32_t>(ResourceIds::kToolColourSampler)) {
        // The hook goes before the pane hides, so later heartbeats do not call Hide again. The
        // next sampler press sets it anew.
        pane->GetLayout()->Hooks().SetHeartbeatHook(nullptr, nullptr);
        return pane->Hide(1, 1, 0, 0);
    }
    // The pointer in the screen's pixels and the current colour, packed.
    vCPoint pointer { 0, 0 };
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->GetPointerPosition(pointer);
    uint32_t colour = 0xFF000000u;
    (void)driver->QueryBackbone(ResourceIds::kMsgForegroundColour + 4, reinterpret_cast<PXMsgWord>(driver),
        reinterpret_cast<PXMsgWord>(&colour), 0); // unanswered, black
    // The pointer is already in the interface's orientation.
    (void)pane->ShowSampleAt(&pointer, &colour, 0, 1); // a magnifier without swatch stays where it is
    return kResultOK;
}
