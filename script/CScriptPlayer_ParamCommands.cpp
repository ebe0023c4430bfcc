// The parameter commands whose value is a point, a rectangle or a triple, of whole or real numbers:
// the value read from the event, then the command run through the interface manager; and the report
// for a command this version does not have.

#include <script/CScriptPlayer.h>

#include <foundation/ResultCode.h>
#include <ui/managers/CPX3UIManager.h>

int32_t CScriptPlayer::CommandOutcome(const Text& name, int32_t result)
{
    if (result == kResultNotFound)
        return ReportAndGoOn(u"The command " + name + u" is not supported by this version: it changed nothing.");
    return result;
}

int32_t CScriptPlayer::RunIntGeometryCommand(
    CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value)
{
    vCRect ints;
    int32_t triple[3] = { 0, 0, 0 };
    int32_t status = kResultOK;
    if (type == u"Point2D") {
        vCPoint point;
        if ((status = m_Interpreter.ReadIntPairField(point, value, 0)))
            return status;
        ints = { point.x, point.y, 0, 0 };
    } else if (type == u"Rect") {
        if ((status = m_Interpreter.ReadIntQuadField(ints, value, 0)))
            return status;
    } else {
        if ((status = m_Interpreter.ReadIntTripleField(triple, value, 0)))
            return status;
        ints = { triple[0], triple[1], triple[2], 0 };
    }
    return CommandOutcome(name, ui.ExecuteCommand(id, reinterpret_cast<PXMsgWord>(&ints), 0, this, 1));
}

int32_t CScriptPlayer::RunRealGeometryCommand(
    CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value)
{
    vCRRect reals;
    int32_t status = kResultOK;
    if (type == u"RPoint2D") {
        vCRPoint point;
        if ((status = m_Interpreter.ReadRealPairField(point, value, 0)))
            return status;
        reals = { point.x, point.y, 0, 0 };
    } else if (type == u"RRect") {
        if ((status = m_Interpreter.ReadRealQuadField(reals, value, 0)))
            return status;
    } else {
        C3RPoint point;
        if ((status = m_Interpreter.ReadRealTripleField(point, value, 0)))
            return status;
        reals = { point.x, point.y, point.z, 0 };
    }
    return CommandOutcome(name, ui.ExecuteCommand(id, reinterpret_cast<PXMsgWord>(&reals), 0, this, 1));
}
