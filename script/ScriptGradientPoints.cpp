/*
 * Parses the text of a gradient: a header line with the point counts, then points that may stand
 * one after another in the same line. Lookups by label search a copy, so labels are found wherever
 * they stand and the caller's line stays whole. ReadPoint shortens that line only once its point
 * is stored, which leaves the next point for the next call.
 */
#include <script/ScriptGradientPoints.h>

#include <foundation/ResultCode.h>

#include <charconv>
#include <cmath>
#include <string>

namespace ScriptPointText {

void TrimSpace(vCString& line)
{
    line.TrimLeft(vCString(u"\t \n\r"));
}

// Drops everything up to and including the first match: "x Pos: 0.5" cut through "Pos:" leaves "
// 0.5". Without a match the line is unchanged.
bool RemoveThrough(vCString& line, const char16_t* text)
{
    const size_t at = line.View().find(text);
    if (at == std::u16string_view::npos)
        return false;
    line.Delete(0, static_cast<int32_t>(at + std::char_traits<char16_t>::length(text)));
    return true;
}

// Leading white space goes even when the character does not match, so a false result can still
// have shortened the line.
bool TakeChar(vCString& line, char16_t ch)
{
    TrimSpace(line);
    if (line.IsEmpty() || line[0] != ch)
        return false;
    line.Delete(0, 1);
    return true;
}

} // namespace ScriptPointText

namespace {

using namespace ScriptPointText;

bool StartsWith(const vCString& line, const char16_t* text)
{
    return line.View().substr(0, std::char_traits<char16_t>::length(text)) == text;
}

// The value after the first label in the line (the line itself unchanged); false without one.
bool ReadRealAfter(const vCString& line, const char16_t* label, float* value)
{
    vCString rest(line);
    return RemoveThrough(rest, label) && TakeNumber(rest, value) && std::isfinite(*value);
}

// "(a, b, c)" after a label.
bool ReadTripleAfter(const vCString& line, const char16_t* label, float* values)
{
    vCString rest(line);
    if (!RemoveThrough(rest, label) || !TakeChar(rest, u'('))
        return false;
    for (int32_t i = 0; i < 3; ++i) {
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
    // Searching back from the end with a strict comparison puts a new 0.5 among 0.2, 0.5, 0.8 at
    // index 2, behind the 0.5 already there.
    int32_t at = points.GetCount();
    while (at > 0 && points[at - 1].position > point.position)
        --at;
    const int32_t count = points.GetCount();
    if (int32_t result = points.SetSize(count + 1))
        return result;
    // Runs from the new last slot downwards, so each point is copied up before its own slot is
    // overwritten.
    for (int32_t i = count; i > at; --i)
        points[i] = points[i - 1];
    points[at] = point;
    return kResultOK;
}

} // namespace

namespace ScriptGradientPoints {

// Both counts are required, and out stays untouched until both have parsed; the smoothness and the
// name are optional.
int32_t ReadHeader(const vCString& eventLine, Header& out)
{
    int32_t colours = -1;
    int32_t alphas = -1;
    vCString rest(eventLine);
    if (!RemoveThrough(rest, u"ColourPointCount:") || !TakeNumber(rest, &colours) || colours < 0)
        return kResultBadArgument;
    // Starts again from the whole line, so the two counts may come in either order.
    rest = eventLine;
    if (!RemoveThrough(rest, u"AlphaPointCount:") || !TakeNumber(rest, &alphas) || alphas < 0)
        return kResultBadArgument;
    out.colourCount = colours;
    out.alphaCount = alphas;
    float smooth = 1.0f;
    // A failed read can already have stored a number that is not finite, so the default is chosen
    // again here.
    out.smooth = ReadRealAfter(eventLine, u"Smooth:", &smooth) ? smooth : 1.0f;
    out.name.Clear();
    rest = eventLine;
    if (RemoveThrough(rest, u"Name: \"")) {
        // The name ends at the next quote; without a closing one it stays empty.
        const size_t end = rest.View().find(u'"');
        if (end != std::u16string_view::npos)
            out.name = rest.Left(static_cast<int32_t>(end));
    }
    return kResultOK;
}

int32_t ReadPoint(vCString& line, vCArray<SScriptColourPoint>& colours, vCArray<SScriptAlphaPoint>& alphas,
    int32_t colourCount, int32_t alphaCount)
{
    float position = 0;
    float midpoint = 0;
    if (!ReadRealAfter(line, u"Pos:", &position) || !ReadRealAfter(line, u"Mid:", &midpoint))
        return kResultBadArgument;
    // The label must be the line's very first characters. Nothing is trimmed here, so a separator
    // left behind the previous point has to be gone before the next call.
    if (StartsWith(line, u"Type:")) {
        // Checked before inserting: with a colourCount of 2, a third colour point is refused.
        if (colours.GetCount() >= colourCount)
            return kResultBadArgument;
        vCString rest(line);
        // Five is the length of "Type:".
        rest.Delete(0, 5);
        uint32_t type = 0;
        float rgb[3];
        if (!TakeNumber(rest, &type) || type > 2 || !ReadTripleAfter(line, u"RGB:", rgb))
            return kResultBadArgument;
        // Limited before sorting, so positions 1.2 and 1.0 both become 1.0 and keep the order they
        // were read in.
        const SScriptColourPoint point { Limit01(position), Limit01(midpoint), type, Limit01(rgb[0]), Limit01(rgb[1]),
            Limit01(rgb[2]) };
        if (int32_t result = InsertSorted(colours, point))
            return result;
    } else if (StartsWith(line, u"Alpha:")) {
        if (alphas.GetCount() >= alphaCount)
            return kResultBadArgument;
        float alpha = 0;
        if (!ReadRealAfter(line, u"Alpha:", &alpha))
            return kResultBadArgument;
        const SScriptAlphaPoint point { Limit01(position), Limit01(midpoint), Limit01(alpha) };
        if (int32_t result = InsertSorted(alphas, point))
            return result;
    } else {
        return kResultBadArgument;
    }
    // The point ends after its midpoint's closing parenthesis.
    if (!RemoveThrough(line, u"Mid:") || !RemoveThrough(line, u")"))
        return kResultBadArgument;
    return kResultOK;
}

} // namespace ScriptGradientPoints
