/*
 * Turns executed commands into script events while a recording runs. Each typed function first
 * checks the recorder's state, then builds the value's text and hands it with a type name to one
 * shared writer, which looks up the command's name. With no recorder, or one in another state, the
 * call ends before any text is built.
 */
#include <ui/managers/CPX3CommandRecording.h>

#include <foundation/vCString.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandText.h>

namespace {

bool IsRecording(const CScriptRecordHost* recorder)
{
    return recorder && recorder->GetState() == CScriptRecordHost::State::Recording;
}

} // namespace

// Call this only after IsRecording has passed: m_recorder is used here without a null check.
void CPX3CommandRecording::Record(uint32_t command, const char16_t* type, const vCString& value)
{
    // The name of an id without a row is empty; the event is written all the same.
    m_recorder->RecordCommand(CPX3UIManager::GetCommandName(command), vCString(type), value);
}

CScriptRecordHost* CPX3CommandRecording::GetRecordingScript() const
{
    return IsRecording(m_recorder) ? m_recorder : nullptr;
}

void CPX3CommandRecording::RecordCommandUInt32(uint32_t command, uint32_t value)
{
    if (IsRecording(m_recorder))
        Record(command, u"uint32", CommandText::ConcatUInt(vCString(), value));
}

void CPX3CommandRecording::RecordCommandInt32(uint32_t command, int32_t value)
{
    if (IsRecording(m_recorder))
        Record(command, u"int32", CommandText::ConcatInt(vCString(), value));
}

void CPX3CommandRecording::RecordCommandReal(uint32_t command, float value)
{
    if (IsRecording(m_recorder))
        Record(command, u"real", CommandText::ConcatFloat(vCString(), value));
}

void CPX3CommandRecording::RecordCommandFlag(uint32_t command, int32_t value)
{
    // Any non-zero value counts as set, so 1 and -1 both give "true".
    if (IsRecording(m_recorder))
        Record(command, u"flag", vCString(value ? u"true" : u"false"));
}

void CPX3CommandRecording::RecordCommandPixel(uint32_t command, const uint32_t* colour)
{
    if (IsRecording(m_recorder) && colour)
        Record(command, u"Pixel", CommandText::FormatColourHexText(*colour));
}

void CPX3CommandRecording::RecordCommandLayerTwoOp(uint32_t command, uint32_t a, uint32_t b)
{
    if (!IsRecording(m_recorder))
        return;
    // Both numbers go into one text, a first: 3 and 5 give "3, 5".
    vCString value = CommandText::ConcatUInt(vCString(), a);
    (void)value.AppendChars(u", ");
    Record(command, u"LayerTwoOp", CommandText::ConcatUInt(value, b));
}

void CPX3CommandRecording::RecordCommandLayerProp(uint32_t command, uint32_t layer, float value)
{
    if (!IsRecording(m_recorder))
        return;
    // The layer leads and the value follows the comma, so the order of the two must stay as it is.
    vCString text = CommandText::ConcatUInt(vCString(), layer);
    (void)text.AppendChars(u", ");
    Record(command, u"LayerProp", CommandText::ConcatFloat(text, value));
}
