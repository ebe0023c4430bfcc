// The fill tool's gradient and texture played from a script: a CurrentGradient event with its point
// list, and a CurrentFillTexture event with its picture, each handed to the application's gradient or
// texture-fill manager through the backbone, as the painter's own choice is.

#include <script/CScriptPlayer.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <script/ScriptTextOps.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CTextureFillDef.h>

using namespace ScriptTextOps;

namespace {

// The length is passed along with the pointer, so the text needs no terminating zero.
vCString ToVC(const Text& text)
{
    vCString out;
    (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // short of memory: empty
    return out;
}

} // namespace

// The query's own result is ignored: a manager shows itself only by filling in the pointer whose
// address is sent. Callers stop at a non-zero result, before they build or send a fill.
int32_t CScriptPlayer::CheckFillManager(uint32_t message, const Text& event)
{
    // The managers answer a query with the address of their current record; without them nobody does.
    void* current = nullptr;
    (void)QueryBackbone(message, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&current), 0);
    if (current)
        return kResultOK;
    // A whole event line is cut to its name at the first tab. The bare names passed in this file
    // have no tab, so the search gives npos and substr keeps all of the text.
    const size_t end = event.find(u'\t');
    return ReportAndGoOn(u"No fill manager plays the event " + event.substr(0, end) + u": it changed nothing.");
}

// Reads only the header and opens the block. The points come on later lines through
// GradientPointLine, which, like EndGradientList, relies on the counts kept in m_GradientHeader.
int32_t CScriptPlayer::PlayCurrentGradient(const Text& event)
{
    if (int32_t status = ScriptGradientPoints::ReadHeader(ToVC(event), m_GradientHeader))
        return status;
    const int32_t at = CScriptInterpreter::FindField(event, u"Points:");
    if (at < 0)
        return kResultBadArgument;
    // The position lies past the label: "Points: {" leaves " {", and trimming brings the brace to
    // the front.
    Text rest = event.substr(static_cast<size_t>(at));
    TrimLeft(rest);
    if (!StartsWith(rest, u"{"))
        return kResultBadArgument;
    if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockPointsArray))
        return status;
    // Both lists start empty, since points left from an earlier gradient would count towards the
    // totals EndGradientList compares.
    m_sBlockName = u"Gradient";
    (void)m_GradientColours.SetSize(0); // emptying cannot fail
    (void)m_GradientAlphas.SetSize(0);
    return 2;
}

// Takes one line of the list, which may hold several points, one or none. The caller's line is
// emptied at once, so it is used up even when a point fails.
int32_t CScriptPlayer::GradientPointLine(Text& line)
{
    vCString text = ToVC(line);
    line.clear();
    const vCString space(u"\t \n\r");
    for (;;) {
        text.TrimLeft(space);
        if (text.IsEmpty())
            return 2;
        // Whatever follows the brace on this line is dropped.
        if (text[0] == u'}') {
            const int32_t status = EndGradientList();
            return status ? status : 2;
        }
        if (text[0] != u'(')
            return kResultBadArgument;
        // ReadPoint must take the closing bracket too: one left over would fail the test for an
        // opening bracket on the next turn.
        text.Delete(0, 1);
        text.TrimLeft(space);
        if (int32_t status = ScriptGradientPoints::ReadPoint(
                text, m_GradientColours, m_GradientAlphas, m_GradientHeader.colourCount, m_GradientHeader.alphaCount))
            return status;
        text.TrimLeft(space);
        // The comma is optional, and one before the closing brace is accepted.
        if (!text.IsEmpty() && text[0] == u',')
            text.Delete(0, 1);
    }
}

int32_t CScriptPlayer::EndGradientList()
{
    // Both counts must match exactly: a header of 3 colours and 2 alphas refuses a list of 2 and 2
    // before any gradient is built.
    if (m_GradientColours.GetCount() != m_GradientHeader.colourCount
        || m_GradientAlphas.GetCount() != m_GradientHeader.alphaCount)
        return kResultBadArgument;
    // Closed ahead of the manager check, so the block ends even when no manager plays the
    // gradient.
    if (int32_t status = m_Interpreter.CloseDataBlock())
        return status;
    if (int32_t status = CheckFillManager(ResourceIds::kMsgCurrentGradient, u"CurrentGradient"))
        return status;
    CGradientDef gradient;
    gradient.Init();
    gradient.name = m_GradientHeader.name;
    gradient.smooth = m_GradientHeader.smooth;
    for (const SScriptColourPoint& point : m_GradientColours)
        gradient.AddColourPoint({ point.position, point.midpoint, point.type, { point.red, point.green, point.blue } });
    for (const SScriptAlphaPoint& point : m_GradientAlphas)
        gradient.AddAlphaPoint({ point.position, point.midpoint, point.alpha });
    // The message carries the address of this pointer. Pointer and gradient are both locals, so a
    // receiver can use them only during the call.
    const CGradientDef* pointer = &gradient;
    return NotifyBackbone(
        ResourceIds::kMsgCurrentGradient, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&pointer), 0);
}

int32_t CScriptPlayer::PlayCurrentFillTexture(const Text& event)
{
    // An event without a name must not inherit the previous event's.
    m_sPendingFillTextureName.clear();
    int32_t at = CScriptInterpreter::FindField(event, u"Name:");
    if (at >= 0) {
        if (int32_t status = ReadStringField(m_sPendingFillTextureName, event, at))
            return status;
    }
    if ((at = CScriptInterpreter::FindField(event, u"Image:")) >= 0) {
        Text rest = event.substr(static_cast<size_t>(at));
        TrimLeft(rest);
        if (!StartsWith(rest, u"{"))
            return kResultBadArgument;
        if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData))
            return status;
        m_sBlockName = u"FillTexture Image";
        m_BlockBytes.clear();
        // The name waits in m_sPendingFillTextureName until EndFillTextureBlock joins it to the
        // picture.
        return 2;
    }
    // A name without a picture clears the texture fill.
    if (int32_t status = CheckFillManager(ResourceIds::kMsgCurrentTextureFill, u"CurrentFillTexture"))
        return status;
    CTextureFillDef texture;
    texture.Init();
    texture.name = ToVC(m_sPendingFillTextureName);
    CTextureFillDef* pointer = &texture;
    (void)NotifyBackbone(ResourceIds::kMsgCurrentTextureFill, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&pointer), 0); // a failed pyramid leaves the texture cleared anyway
    return kResultOK;
}

int32_t CScriptPlayer::EndFillTextureBlock()
{
    if (int32_t status = CheckFillManager(ResourceIds::kMsgCurrentTextureFill, u"CurrentFillTexture"))
        return status;
    vCMemFile stream;
    // An empty block skips the write and ends in the unreadable-picture report below.
    if (!m_BlockBytes.empty()
        && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
        return kResultOutOfMemory;
    (void)stream.Rewind(); // a memory stream always rewinds
    CTextureFillDef texture;
    texture.Init();
    texture.name = ToVC(m_sPendingFillTextureName);
    // A texture without an image must not be sent, because that same message clears the fill in
    // PlayCurrentFillTexture.
    if (m_BlockBytes.empty() || texture.SetImage(&stream) != kResultOK || !texture.image)
        return ReportAndGoOn(u"The fill texture's picture cannot be read: the texture is unchanged.");
    CTextureFillDef* pointer = &texture;
    return NotifyBackbone(ResourceIds::kMsgCurrentTextureFill, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&pointer), 0);
}
