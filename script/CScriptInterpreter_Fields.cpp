// The typed readers of an event line's labelled fields. A value is a script expression evaluated in the
// running script's scope, so a script written by hand may put variables and arithmetic where a
// recording has a literal.

#include <script/CScriptInterpreter.h>

#include <script/ScriptTextOps.h>

#include <algorithm>

using namespace ScriptTextOps;

namespace {

// The value text of a single-value field: from position to the line's end, leading white space off,
// cut at the first white space unless it opens a parenthesis.
CScriptInterpreter::Text SingleValueText(const CScriptInterpreter::Text& line, int32_t position)
{
    CScriptInterpreter::Text text;
    if (position >= 0 && static_cast<size_t>(position) < line.size())
        text.assign(line, static_cast<size_t>(position), CScriptInterpreter::Text::npos);
    TrimLeft(text);
    if (!text.empty() && text[0] != u'(') {
        const size_t white = FindWhite(text);
        if (white != CScriptInterpreter::Text::npos)
            text.resize(white);
    }
    return text;
}

// Reads count values of a parenthesised list through evaluate (index, text): 0, 16, 6 or the
// evaluator's code.
template<typename Evaluate>
int32_t ReadList(const CScriptInterpreter::Text& line, int32_t position, int32_t count, Evaluate evaluate)
{
    if (line.empty() || position < 0 || static_cast<size_t>(position) >= line.size())
        return 16;
    const size_t open = line.find(u'(', static_cast<size_t>(position));
    if (open == CScriptInterpreter::Text::npos)
        return 16;
    CScriptInterpreter::Text text = line.substr(open + 1);
    TrimLeft(text);
    for (int32_t i = 0; i < count; ++i) {
        if (int32_t status = evaluate(i, text))
            return status;
        TrimLeft(text);
        if (i + 1 < count && !Eat(text, u","))
            return 6;
    }
    return StartsWith(text, u")") ? 0 : 6;
}

// A field of one value: the text after the label up to the field's end, evaluated into a value of T that
// reaches out only when the evaluation succeeds. The evaluator's status.
template<typename T, typename Evaluate>
int32_t ReadSingleField(T& out, const CScriptInterpreter::Text& line, int32_t position, Evaluate evaluate)
{
    CScriptInterpreter::Text text = SingleValueText(line, position);
    T value {};
    if (int32_t status = evaluate(value, text))
        return status;
    out = value;
    return 0;
}

} // namespace

int32_t CScriptInterpreter::FindField(const Text& line, std::u16string_view label)
{
    const size_t at = line.find(label);
    if (at == Text::npos)
        return -1;
    return static_cast<int32_t>(at + label.size());
}

int32_t CScriptInterpreter::ReadFlagField(int32_t& out, const Text& line, int32_t position)
{
    return ReadSingleField(
        out, line, position, [this](int32_t& value, Text& text) { return EvaluateFlag(value, text); });
}

int32_t CScriptInterpreter::ReadIntField(int32_t& out, const Text& line, int32_t position)
{
    return ReadSingleField(
        out, line, position, [this](int32_t& value, Text& text) { return EvaluateInt(value, text); });
}

int32_t CScriptInterpreter::ReadRealField(float& out, const Text& line, int32_t position)
{
    return ReadSingleField(out, line, position, [this](float& value, Text& text) { return EvaluateReal(value, text); });
}

int32_t CScriptInterpreter::ReadUnsignedField(uint32_t& out, const Text& line, int32_t position)
{
    return ReadSingleField(
        out, line, position, [this](uint32_t& value, Text& text) { return EvaluateUnsigned(value, text); });
}

int32_t CScriptInterpreter::ReadRealPairField(vCRPoint& out, const Text& line, int32_t position)
{
    float* parts[] = { &out.x, &out.y };
    return ReadList(line, position, 2, [&](int32_t i, Text& text) { return EvaluateReal(*parts[i], text); });
}

int32_t CScriptInterpreter::ReadIntPairField(vCPoint& out, const Text& line, int32_t position)
{
    int32_t* parts[] = { &out.x, &out.y };
    return ReadList(line, position, 2, [&](int32_t i, Text& text) { return EvaluateInt(*parts[i], text); });
}

int32_t CScriptInterpreter::ReadRealTripleField(C3RPoint& out, const Text& line, int32_t position)
{
    float* parts[] = { &out.x, &out.y, &out.z };
    return ReadList(line, position, 3, [&](int32_t i, Text& text) { return EvaluateReal(*parts[i], text); });
}

int32_t CScriptInterpreter::ReadIntTripleField(int32_t (&out)[3], const Text& line, int32_t position)
{
    return ReadList(line, position, 3, [&](int32_t i, Text& text) { return EvaluateInt(out[i], text); });
}

int32_t CScriptInterpreter::ReadRealQuadField(vCRRect& out, const Text& line, int32_t position)
{
    float* parts[] = { &out.left, &out.top, &out.right, &out.bottom };
    return ReadList(line, position, 4, [&](int32_t i, Text& text) { return EvaluateReal(*parts[i], text); });
}

int32_t CScriptInterpreter::ReadIntQuadField(vCRect& out, const Text& line, int32_t position)
{
    int32_t* parts[] = { &out.left, &out.top, &out.right, &out.bottom };
    return ReadList(line, position, 4, [&](int32_t i, Text& text) { return EvaluateInt(*parts[i], text); });
}

float CScriptInterpreter::PlaybackSizeFactor() const
{
    const float factor = ((m_Draw.scaleX + m_Draw.scaleY) / 2) * ((m_SizeRatio.x + m_SizeRatio.y) / 2);
    // NaN stays NaN through min and max; it is no factor at all.
    if (!(factor == factor))
        return 1.0f;
    return std::max(0.001f, std::min(factor, 1000.0f));
}
