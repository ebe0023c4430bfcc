/*
 * Cuts the interpreter's text from the front and finds where names and arguments end. Parsing
 * consumes the text: Consume and Eat remove what was recognised together with the white space
 * after it, so the next token stands at the start. The conversions at the end move between these
 * texts and the 8-bit form that number routines take.
 */
#include <script/ScriptTextOps.h>

namespace ScriptTextOps {

void TrimLeft(Text& text)
{
    size_t n = 0;
    while (n < text.size() && IsWhite(text[n]))
        ++n;
    if (n)
        text.erase(0, n);
}

void TrimBoth(Text& text)
{
    TrimLeft(text);
    while (!text.empty() && IsWhite(text.back()))
        text.pop_back();
}

void Consume(Text& text, size_t count)
{
    // The count is limited to the length, so asking for too much just empties the text.
    text.erase(0, count < text.size() ? count : text.size());
    TrimLeft(text);
}

bool StartsWith(const Text& text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// On a mismatch the text is left as it was, so a caller can try one prefix after another.
bool Eat(Text& text, std::u16string_view prefix)
{
    if (!StartsWith(text, prefix))
        return false;
    Consume(text, prefix.size());
    return true;
}

// Letters, digits, "_" and units above ASCII are not in the set, so they can be part of a name.
bool IsNameDelimiter(char16_t c)
{
    constexpr std::u16string_view kSet = u" (<>=-/?~@#^&!.,;':\"\\[]{}+)*%\t\n\r";
    return kSet.find(c) != std::u16string_view::npos;
}

size_t FindNameDelimiter(const Text& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (IsNameDelimiter(text[i]))
            return i;
    return Text::npos;
}

size_t FindWhite(const Text& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (IsWhite(text[i]))
            return i;
    return Text::npos;
}

// Expects the opening "(" to be gone already, so the first ")" at depth 0 is the list's own: a,
// f(b), ")") + 1 leaves + 1.
void SkipArgumentList(Text& text)
{
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (quoted) {
            // A quote is open only after an earlier unit, so i - 1 is always valid here.
            quoted = !(c == u'"' && text[i - 1] != u'\\');
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && depth-- == 0) {
            Consume(text, i + 1);
            return;
        }
    }
    text.clear();
}

Text FromAscii(std::string_view ascii)
{
    Text out;
    out.reserve(ascii.size());
    // Through unsigned char, so byte 0xE9 becomes 0x00E9 and not 0xFFE9 where char is signed.
    for (char c : ascii)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string ToAscii(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace ScriptTextOps
