// Parameter commands write themselves into a running script recording after they have run: a command
// event of the command's name, the value's type name and the value's text.
#include <ui/managers/CPX3UIManager.h>

#include <ui/managers/CScriptRecordSeam.h>
#include <ui/managers/CommandText.h>

void CPX3UIManager::Record(uint32_t command, const char16_t* type, const vCString& value)
{
    // The name of an id without a row is empty; the event is written all the same.
    m_pScriptRecorder->RecordCommand(GetCommandName(command), vCString(type), value);
}

namespace {

bool IsRecording(const CScriptRecordSeam* recorder)
{
    return recorder && recorder->GetState() == CScriptRecordSeam::State::Recording;
}

} // namespace

CScriptRecordSeam* CPX3UIManager::GetRecordingScript() const
{
    return IsRecording(m_pScriptRecorder) ? m_pScriptRecorder : nullptr;
}

void CPX3UIManager::RecordCommandUInt32(uint32_t command, uint32_t value)
{
    if (IsRecording(m_pScriptRecorder))
        Record(command, u"uint32", CommandText::ConcatUInt(vCString(), value));
}

void CPX3UIManager::RecordCommandInt32(uint32_t command, int32_t value)
{
    if (IsRecording(m_pScriptRecorder))
        Record(command, u"int32", CommandText::ConcatInt(vCString(), value));
}

void CPX3UIManager::RecordCommandReal(uint32_t command, float value)
{
    if (IsRecording(m_pScriptRecorder))
        Record(command, u"real", CommandText::ConcatFloat(vCString(), value));
}

void CPX3UIManager::RecordCommandFlag(uint32_t command, int32_t value)
{
    if (IsRecording(m_pScriptRecorder))
        Record(command, u"flag", vCString(value ? u"true" : u"false"));
}

void CPX3UIManager::RecordCommandPixel(uint32_t command, const uint32_t* colour)
{
    // A missing colour records nothing: there is no value to replay.
    if (IsRecording(m_pScriptRecorder) && colour)
        Record(command, u"Pixel", CommandText::FormatColourHexText(*colour));
}

void CPX3UIManager::RecordCommandLayerTwoOp(uint32_t command, uint32_t a, uint32_t b)
{
    if (!IsRecording(m_pScriptRecorder))
        return;
    vCString value = CommandText::ConcatUInt(vCString(), a);
    (void)value.AppendChars(u", ");
    Record(command, u"LayerTwoOp", CommandText::ConcatUInt(value, b));
}

void CPX3UIManager::RecordCommandLayerProp(uint32_t command, uint32_t layer, float value)
{
    if (!IsRecording(m_pScriptRecorder))
        return;
    vCString text = CommandText::ConcatUInt(vCString(), layer);
    (void)text.AppendChars(u", ");
    Record(command, u"LayerProp", CommandText::ConcatFloat(text, value));
}
