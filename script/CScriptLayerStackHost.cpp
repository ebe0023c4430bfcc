/*
 * Answers a script's layer questions from a layer stack and carries script colours to and from the
 * backbone. Each layer query first gets its stack from Stack(), then reads the value or falls back
 * to a refusal. The colour methods need no stack: each makes a short-lived vCCmdTarget to send
 * with and passes the address of local or caller's floats, which the other side reads or fills
 * during the call.
 */
#include <script/CScriptLayerStackHost.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerBase.h>
#include <canvas/CLayerManager.h>
#include <foundation/vCCmdTarget.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <iterator>

using namespace CScriptVarDef;

// May return null, which each caller checks. The canvas's stack is not kept, so a query made after
// the current canvas has changed gets the new one.
CLayerManager* CScriptLayerStackHost::Stack()
{
    if (m_pStack)
        return m_pStack;
    CCanvas* canvas = nullptr;
    vCCmdTarget sender;
    (void)sender.QueryBackbone(
        ResourceIds::kMsgCurrentCanvas, 0, reinterpret_cast<PXMsgWord>(&canvas), 0); // null says no canvas
    return canvas ? canvas->GetLayerManager() : nullptr;
}

int32_t CScriptLayerStackHost::QueryInt(uint32_t message, int32_t& out)
{
    CLayerManager* stack = Stack();
    if (!stack)
        return CScriptInterpreterHost::QueryInt(message, out);
    if (message == ResourceIds::kMsgLayerCount) {
        out = stack->GetCount();
        return 0;
    }
    if (message == ResourceIds::kMsgLayerCurrent) {
        out = stack->GetCurrent();
        return 0;
    }
    return CScriptInterpreterHost::QueryInt(message, out);
}

// Gives 6 without a stack, for a bad index and for an unknown name; only the index is logged. The
// index is checked first, and out is left alone on failure.
int32_t CScriptLayerStackHost::QueryLayer(const Text& name, int32_t index, VarPtr& out)
{
    CLayerManager* stack = Stack();
    if (!stack)
        return 6;
    // GetLayerAt is asked only for an index in range: with 3 layers, 0 to 2. A null layer is
    // reported in the same way.
    CLayerBase* layer = index >= 0 && index < stack->GetCount() ? stack->GetLayerAt(index) : nullptr;
    if (!layer) {
        ReportScriptLog(6, u"Layer index out of range:  " + FormatInt(index));
        return 6;
    }
    // The class made here fixes the type the script gets: text, real, flag or whole number. Flags
    // are compared with 0, so that any other value counts as true.
    if (name == u"LayerName")
        out = std::make_unique<CStringVariable>(Text(layer->GetName().View()));
    else if (name == u"LayerOpacity")
        out = std::make_unique<CRealVariable>(layer->GetOpacity());
    else if (name == u"LayerVisible")
        out = std::make_unique<CFlagVariable>(layer->IsVisible() != 0);
    else if (name == u"LayerBlendMode")
        out = std::make_unique<CIntVariable>(layer->GetBlendMode());
    else if (name == u"LayerBumpBlendMode")
        out = std::make_unique<CIntVariable>(layer->GetBumpBlend());
    else if (name == u"LayerType")
        out = std::make_unique<CIntVariable>(layer->GetType());
    else if (name == u"LayerPreserveTrans")
        out = std::make_unique<CFlagVariable>(layer->IsLocked() != 0);
    else if (name == u"LayerPropPreservePixels")
        out = std::make_unique<CFlagVariable>(layer->IsPaintLocked() != 0);
    else if (name == u"LayerPropPreservePosition")
        out = std::make_unique<CFlagVariable>(layer->IsPositionLocked() != 0);
    else if (name == u"LayerPropLockAll")
        out = std::make_unique<CFlagVariable>(layer->IsLockAll() != 0);
    else
        return 6;
    return 0;
}

int32_t CScriptLayerStackHost::SendColour(Colour model, float a, float b, float c)
{
    float floats[3] = { a, b, c };
    vCCmdTarget sender;
    // The colour message's own number carries seven floats; the next one is for three floats of
    // RGB, the one after it for the other model.
    const uint32_t id = ResourceIds::kMsgForegroundColour + (model == Colour::RGB ? 1u : 2u);
    return sender.NotifyBackbone(id, reinterpret_cast<PXMsgWord>(&sender), reinterpret_cast<PXMsgWord>(floats), 0);
}

int32_t CScriptLayerStackHost::QueryColour(float (&rgbhlsa)[7], float& metal)
{
    vCCmdTarget sender;
    // Nothing answers without a backbone: the marker stays and says so.
    rgbhlsa[0] = -1;
    (void)sender.QueryBackbone(ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(rgbhlsa), 0);
    // A first component still below 0 means that nobody answered. The caller gets 10, with metal
    // untouched and the marker left in the array.
    if (rgbhlsa[0] < 0)
        return 10;
    // Set first, so that a metal query without an answer reads as no metal.
    metal = 0;
    (void)sender.QueryBackbone(ResourceIds::kMsgMetallicValue, 0, reinterpret_cast<PXMsgWord>(&metal), 0);
    return 0;
}

int32_t CScriptLayerStackHost::SendWholeColour(const float (&rgbhlsa)[7], float metal)
{
    float whole[7];
    // The message carries a plain address, so the receiver is given a copy and cannot change the
    // caller's constant array.
    std::copy(std::begin(rgbhlsa), std::end(rgbhlsa), whole);
    vCCmdTarget sender;
    const auto self = reinterpret_cast<PXMsgWord>(&sender);
    // The colour goes first. If it is refused, the metal value is not sent; if the metal value is
    // refused, the new colour has already gone out.
    if (int32_t result
        = sender.NotifyBackbone(ResourceIds::kMsgForegroundColour, self, reinterpret_cast<PXMsgWord>(whole), 0))
        return result;
    return sender.NotifyBackbone(ResourceIds::kMsgMetallicValue, self, reinterpret_cast<PXMsgWord>(&metal), 0);
}
