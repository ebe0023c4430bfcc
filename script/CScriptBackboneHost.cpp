#include <script/CScriptBackboneHost.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <script/ScriptValues.h>
#include <tools/CToolBase.h>

CScriptBackboneHost::~CScriptBackboneHost()
{
    m_Sounds.Stop();
}

CCanvas* CScriptBackboneHost::CurrentCanvas()
{
    CCanvas* canvas = nullptr;
    vCCmdTarget sender;
    (void)sender.QueryBackbone(
        ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0); // null says no canvas
    return canvas;
}

CToolBase* CScriptBackboneHost::CurrentTool()
{
    CToolBase* tool = nullptr;
    vCCmdTarget sender;
    (void)sender.QueryBackbone(ResourceIds::kMsgCurrentTool, 0, reinterpret_cast<PXMsgWord>(&tool), 0); // null: none
    return tool;
}

int32_t CScriptBackboneHost::QueryPainting(int32_t& width, int32_t& height, float& dpi, Text& why)
{
    CProjectInfo* info = nullptr;
    vCCmdTarget sender;
    (void)sender.QueryBackbone(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0); // null: none
    if (!info) {
        why = u"There is no painting open to give its size or resolution.";
        return 6;
    }
    width = info->nWidth;
    height = info->nHeight;
    dpi = info->fResolution;
    return 0;
}

int32_t CScriptBackboneHost::QueryTool(int32_t& toolId, Text&)
{
    CToolBase* tool = CurrentTool();
    toolId = tool ? tool->GetToolID() : 0;
    return 0;
}

int32_t CScriptBackboneHost::QueryToolSetting(uint32_t property, float& value, Text&)
{
    CToolBase* tool = CurrentTool();
    if (!tool) {
        value = 0;
        return 0;
    }
    // The tool's own answer to the property query (the settings pane asks the same way).
    CToolPropertyValue record;
    record.propertyId = property;
    (void)tool->OnMessage(ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&record), 0, 0); // a query
    value = record.value;
    return 0;
}

int32_t CScriptBackboneHost::QueryHeld(Held which, bool& down, Text&)
{
    if (which == Held::PointerButton) {
        down = GetPenInput() && IsPointerButtonDown();
        return 0;
    }
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    if (!app) {
        down = false;
        return 0;
    }
    down = (which == Held::Shift            ? app->IsShiftDown()
                   : which == Held::Control ? app->IsCommandDown()
                                            : app->IsAltDown())
        != 0;
    return 0;
}

int32_t CScriptBackboneHost::SamplePointer(PointerSample& sample, Text&)
{
    sample = PointerSample {};
    CPenInput* pen = GetPenInput();
    CCanvas* canvas = pen ? CurrentCanvas() : nullptr;
    if (pen && canvas) {
        CPenSample mapped;
        (void)pen->GetMappedSample(&mapped); // 1 only says the device gave no pressure: the curve's mid value
        // The sample lies in the window's pixels, which the canvas maps through its view widget's place,
        // zoom and rotation.
        const vCRPoint at { mapped.x, mapped.y };
        const vCRPoint onCanvas = canvas->ViewToCanvasPoint(&at);
        sample.values[0] = onCanvas.x;
        sample.values[1] = onCanvas.y;
        sample.values[2] = mapped.pressure;
        sample.values[3] = mapped.stylus1;
        sample.values[4] = mapped.stylus2 - canvas->GetViewRotation();
        sample.values[5] = mapped.stylus3;
        sample.values[6] = mapped.stylus4;
        sample.values[7] = mapped.stylus5;
    }
    sample.inverted = false; // a finger is never a pen's eraser end
    sample.eventType = IsPointerButtonDown() ? 1 : -1;
    return 0;
}

int32_t CScriptBackboneHost::SampleColour(float x, float y, Text&)
{
    // Without a canvas there is nothing to sample, and nothing changes.
    CCanvas* canvas = CurrentCanvas();
    if (!canvas)
        return 0;
    const vCRPoint at { x, y };
    return canvas->SampleColourAt(&at);
}

int32_t CScriptBackboneHost::PlaySound(const Text& path, Text& why)
{
    vCString file;
    (void)file.AssignUnits(path.data(), static_cast<int32_t>(path.size())); // too long to copy: empty, fails to open
    const int32_t result = m_Sounds.PlaySoundFile(file);
    if (result)
        why = path + u" : The sound file cannot be played (it is missing or no WAV sound; result "
            + CScriptVarDef::FormatInt(result) + u").";
    return result;
}
