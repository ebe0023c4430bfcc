// Point lists read back from a script: the gradient points that follow a CurrentGradient event (their
// counts taken from the event itself, read by ScriptGradientPoints) and the points of a selection
// polygon. Numbers are read as the
// "C" locale writes them, whatever the process's locale.

#include <script/CScriptManager.h>

#include <script/ScriptGradientPoints.h>

#include <foundation/ResultCode.h>

#include <charconv>
#include <cmath>

namespace {

using namespace ScriptPointText;

// "(a, b)" or "(a, b, c)" after a label.
bool ReadTupleAfter(const vCString& line, const char16_t* label, float* values, int32_t count)
{
    vCString rest(line);
    if (!RemoveThrough(rest, label) || !TakeChar(rest, u'('))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if ((i > 0 && !TakeChar(rest, u',')) || !TakeNumber(rest, &values[i]) || !std::isfinite(values[i]))
            return false;
    }
    return TakeChar(rest, u')');
}

} // namespace

int32_t CScriptManagerHost::SetCurrentGradient(
    const vCString&, float, const vCArray<SScriptColourPoint>&, const vCArray<SScriptAlphaPoint>&)
{
    // A played script's gradient reaches the gradient manager through the player
    // (CScriptPlayer::PlayCurrentGradient); this default host has no gradient manager: refused.
    return kResultBadFormat;
}

int32_t CScriptManager::BeginGradientFromEvent(const vCString& eventLine)
{
    const Scope scope(*this);
    ScriptGradientPoints::Header header;
    if (int32_t result = ScriptGradientPoints::ReadHeader(eventLine, header))
        return result;
    m_nExpectedColourPoints = header.colourCount;
    m_nExpectedAlphaPoints = header.alphaCount;
    m_fGradientSmooth = header.smooth;
    m_sGradientName = header.name;
    (void)m_GradientColours.SetSize(0); // emptying cannot fail
    (void)m_GradientAlphas.SetSize(0);
    return kResultOK;
}

void CScriptManager::SetExpectedPointCount(int32_t count)
{
    const Scope scope(*this);
    m_nExpectedPointCount = count;
}

int32_t CScriptManager::ReadGradientPointLine(vCString& line)
{
    const Scope scope(*this);
    const bool gradient = m_sBinaryBlockName == vCString(u"Gradient");
    TrimSpace(line);
    for (;;) {
        if (line.IsEmpty() || line[0] == u'}')
            return 2; // a "}" stays for the block's end
        if (line[0] != u'(')
            return kResultBadArgument;
        line.Delete(0, 1);
        TrimSpace(line);
        if (gradient) {
            if (int32_t result = ScriptGradientPoints::ReadPoint(
                    line, m_GradientColours, m_GradientAlphas, m_nExpectedColourPoints, m_nExpectedAlphaPoints))
                return result;
        } else {
            vCString rest(u"(");
            rest += line;
            float xy[2];
            if (!ReadTupleAfter(rest, u"", xy, 2) || !RemoveThrough(line, u")"))
                return kResultBadArgument;
            const int32_t count = m_aBlockPoints.GetCount();
            if (m_aBlockPoints.SetSize(count + 1))
                return kResultOutOfMemory;
            m_aBlockPoints[count] = vCRPoint { xy[0], xy[1] };
        }
        TrimSpace(line);
        if (!line.IsEmpty() && line[0] == u',') {
            line.Delete(0, 1);
            TrimSpace(line);
        }
        if (line.IsEmpty())
            return 2;
    }
}

int32_t CScriptManager::EndPointListBlock()
{
    const Scope scope(*this);
    if (m_sBinaryBlockName == vCString(u"Selection Polygon") && m_aBlockPoints.GetCount() > 0) {
        if (m_nExpectedPointCount >= 0 && m_aBlockPoints.GetCount() != m_nExpectedPointCount)
            return kResultBadArgument;
        const vCRPoint first = m_aBlockPoints[0];
        const vCRPoint last = m_aBlockPoints[m_aBlockPoints.GetCount() - 1];
        if (last.x != first.x || last.y != first.y) {
            const int32_t count = m_aBlockPoints.GetCount();
            if (m_aBlockPoints.SetSize(count + 1))
                return kResultOutOfMemory;
            m_aBlockPoints[count] = first;
        }
        // The playback transform (placement, scale, turn) is the player's, which places its own
        // polygons (CScriptPlayer); here a recorded polygon is placed as it was recorded.
        if (int32_t result = m_pHost->RunScriptedSelection(m_aBlockPoints, m_nPolygonOption))
            return result;
    } else if (m_sBinaryBlockName == vCString(u"Gradient")) {
        if (m_GradientColours.GetCount() != m_nExpectedColourPoints
            || m_GradientAlphas.GetCount() != m_nExpectedAlphaPoints)
            return kResultBadArgument;
        if (int32_t result
            = m_pHost->SetCurrentGradient(m_sGradientName, m_fGradientSmooth, m_GradientColours, m_GradientAlphas))
            return result;
        (void)m_GradientColours.SetSize(0); // emptying cannot fail
        (void)m_GradientAlphas.SetSize(0);
        m_sGradientName.Clear();
        m_fGradientSmooth = 1.0f;
    }
    (void)m_aBlockPoints.SetSize(0); // emptying cannot fail
    m_nCurrentBlock = 0;
    return kResultOK;
}
