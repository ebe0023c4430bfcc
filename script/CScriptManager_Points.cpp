// Point lists read back from a script: the gradient points that follow a CurrentGradient event (their
// counts taken from the event itself) and the points of a selection polygon. Numbers are read as the
// "C" locale writes them, whatever the process's locale.

#include <script/CScriptManager.h>

#include <foundation/ResultCode.h>

#include <charconv>
#include <cmath>

namespace {

constexpr char16_t kSpaceSet[] = u"\t \n\r";

void TrimSpace(vCString& line)
{
    line.TrimLeft(vCString(kSpaceSet));
}

bool StartsWith(const vCString& line, const char16_t* text)
{
    return line.View().substr(0, std::char_traits<char16_t>::length(text)) == text;
}

// Removes everything up to and including the first occurrence of text; false when there is none.
bool RemoveThrough(vCString& line, const char16_t* text)
{
    const size_t at = line.View().find(text);
    if (at == std::u16string_view::npos)
        return false;
    line.Delete(0, static_cast<int32_t>(at + std::char_traits<char16_t>::length(text)));
    return true;
}

// Reads a number at the start of the line (after blanks) and removes it; false when none is there.
template<typename T> bool TakeNumber(vCString& line, T* value)
{
    TrimSpace(line);
    char text[64];
    int32_t count = 0;
    while (count < line.Length() && count < 63 && line[count] < 0x80
        && std::char_traits<char>::find("0123456789+-.eE", 15, static_cast<char>(line[count])))
        ++count;
    for (int32_t i = 0; i < count; ++i)
        text[i] = static_cast<char>(line[i]);
    const char* begin = text[0] == '+' ? text + 1 : text;
    auto [end, error] = std::from_chars(begin, text + count, *value);
    if (error != std::errc() || end == begin)
        return false;
    line.Delete(0, static_cast<int32_t>(end - text));
    return true;
}

bool TakeChar(vCString& line, char16_t ch)
{
    TrimSpace(line);
    if (line.IsEmpty() || line[0] != ch)
        return false;
    line.Delete(0, 1);
    return true;
}

// The value after the first label in the line (the line itself unchanged); false without one.
bool ReadRealAfter(const vCString& line, const char16_t* label, float* value)
{
    vCString rest(line);
    return RemoveThrough(rest, label) && TakeNumber(rest, value) && std::isfinite(*value);
}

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

// A value limited to 0..1 (0 when it is not greater than 0).
float Limit01(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Inserts by position, after the points of an equal position, so equal positions all stay.
template<typename T> int32_t InsertSorted(vCArray<T>& points, const T& point)
{
    int32_t at = points.GetCount();
    while (at > 0 && points[at - 1].position > point.position)
        --at;
    const int32_t count = points.GetCount();
    if (int32_t result = points.SetSize(count + 1))
        return result;
    for (int32_t i = count; i > at; --i)
        points[i] = points[i - 1];
    points[at] = point;
    return kResultOK;
}

} // namespace

int32_t CScriptManagerHost::SetCurrentGradient(
    const vCString&, float, const vCArray<SScriptColourPoint>&, const vCArray<SScriptAlphaPoint>&)
{
    // FIXME: the gradient manager takes a script's gradient once it exists.
    return kResultBadFormat;
}

int32_t CScriptManager::BeginGradientFromEvent(const vCString& eventLine)
{
    const Scope scope(*this);
    int32_t colours = -1;
    int32_t alphas = -1;
    vCString rest(eventLine);
    if (!RemoveThrough(rest, u"ColourPointCount:") || !TakeNumber(rest, &colours) || colours < 0)
        return kResultBadArgument;
    rest = eventLine;
    if (!RemoveThrough(rest, u"AlphaPointCount:") || !TakeNumber(rest, &alphas) || alphas < 0)
        return kResultBadArgument;
    m_nExpectedColourPoints = colours;
    m_nExpectedAlphaPoints = alphas;
    float smooth = 1.0f;
    m_fGradientSmooth = ReadRealAfter(eventLine, u"Smooth:", &smooth) ? smooth : 1.0f;
    m_sGradientName.Clear();
    rest = eventLine;
    if (RemoveThrough(rest, u"Name: \"")) {
        const size_t end = rest.View().find(u'"');
        if (end != std::u16string_view::npos)
            m_sGradientName = rest.Left(static_cast<int32_t>(end));
    }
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
            float position = 0;
            float midpoint = 0;
            if (!ReadRealAfter(line, u"Pos:", &position) || !ReadRealAfter(line, u"Mid:", &midpoint))
                return kResultBadArgument;
            if (StartsWith(line, u"Type:")) {
                if (m_GradientColours.GetCount() >= m_nExpectedColourPoints)
                    return kResultBadArgument;
                vCString rest(line);
                rest.Delete(0, 5);
                uint32_t type = 0;
                float rgb[3];
                if (!TakeNumber(rest, &type) || type > 2 || !ReadTupleAfter(line, u"RGB:", rgb, 3))
                    return kResultBadArgument;
                const SScriptColourPoint point { Limit01(position), Limit01(midpoint), type, Limit01(rgb[0]),
                    Limit01(rgb[1]), Limit01(rgb[2]) };
                if (int32_t result = InsertSorted(m_GradientColours, point))
                    return result;
            } else if (StartsWith(line, u"Alpha:")) {
                if (m_GradientAlphas.GetCount() >= m_nExpectedAlphaPoints)
                    return kResultBadArgument;
                float alpha = 0;
                if (!ReadRealAfter(line, u"Alpha:", &alpha))
                    return kResultBadArgument;
                const SScriptAlphaPoint point { Limit01(position), Limit01(midpoint), Limit01(alpha) };
                if (int32_t result = InsertSorted(m_GradientAlphas, point))
                    return result;
            } else {
                return kResultBadArgument;
            }
            // The point ends after its midpoint's closing parenthesis.
            if (!RemoveThrough(line, u"Mid:") || !RemoveThrough(line, u")"))
                return kResultBadArgument;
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
        // FIXME: the playback transform (placement, scale, turn) comes with the player; a recorded
        // polygon is placed as it was recorded.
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
