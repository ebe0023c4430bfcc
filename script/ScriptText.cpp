/*
 * Builds the pieces of text that a recording is made of, and reads its binary lines back. The
 * append functions add to the end of the caller's line, and longer pieces such as a stroke point
 * are put together from them. BinaryLine and DecodeBinaryLine are a pair: both depend on the same
 * base unit and line length, so a change to one must be matched in the other. Nothing is kept
 * between calls.
 */
#include <script/ScriptText.h>

#include <foundation/ResultCode.h>
#include <ui/managers/CommandText.h>

#include <charconv>
#include <system_error>

namespace {

constexpr char16_t kIndentSet[] = u"\t \n\r";

} // namespace

namespace ScriptText {

// Copies at most 256 characters; a longer text is cut there. The step through unsigned char keeps
// bytes from 0x80 up from being sign-extended.
void AppendAscii(vCString& line, const char* text)
{
    char16_t units[256];
    int32_t count = 0;
    while (text[count] && count < 256) {
        units[count] = static_cast<char16_t>(static_cast<unsigned char>(text[count]));
        ++count;
    }
    (void)line.AppendUnits(units, count); // out of memory: the piece is left out
}

void AppendReal(vCString& line, float value)
{
    line += CommandText::ConcatFloat(vCString(), value);
}

void AppendExactReal(vCString& line, float value)
{
    // "%g" when its six digits read back as the same float (the evaluator reads a real as a double and
    // narrows it); otherwise more digits, so that a played recording gets back the very values the
    // tools had (a stroke's positions are averages whose binary fractions need them).
    char buffer[64];
    // 0.1f is written as "0.1", which reads back the same. One third as a float gives "0.333333"
    // at six digits, which reads back as another float, so it is written as "0.333333343".
    for (int precision : { 6, 9 }) {
        const auto [end, error] = std::to_chars(
            buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, precision);
        if (error != std::errc())
            return;
        double back = 0;
        const auto read = std::from_chars(buffer, end, back);
        // Nine digits are enough for any float, so the second round needs no check. NaN never
        // equals itself and is therefore let through in the first.
        if (precision == 9 || (read.ec == std::errc() && static_cast<float>(back) == value) || !(value == value)) {
            *end = '\0';
            AppendAscii(line, buffer);
            return;
        }
    }
}

void AppendUInt(vCString& line, uint32_t value)
{
    line += CommandText::ConcatUInt(vCString(), value);
}

void AppendInt(vCString& line, int32_t value)
{
    line += CommandText::ConcatInt(vCString(), value);
}

const char* YesNo(int32_t flag)
{
    return flag ? "YES" : "NO";
}

// For 65030 ms: minutes 1, seconds 65 - 60 = 5, millis 30, giving "1:5.030s". The seconds are not
// padded, but the three digits after the point are worked out one by one to keep their zeros.
vCString FormatElapsedTime(uint64_t ms)
{
    const uint64_t minutes = ms / 60000;
    const uint64_t seconds = ms / 1000 - 60 * minutes;
    const uint64_t millis = ms % 1000;
    vCString text;
    if (ms >= 60000) {
        text += CommandText::ConcatUInt(vCString(), static_cast<uint32_t>(minutes));
        AppendAscii(text, ":");
    }
    AppendUInt(text, static_cast<uint32_t>(seconds));
    const char digits[] = { '.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
        static_cast<char>('0' + millis % 10), 's', 0 };
    AppendAscii(text, digits);
    return text;
}

void AppendPointText(vCString& line, const CStrokePoint& point)
{
    AppendAscii(line, "\tLoc: (");
    AppendExactReal(line, point.x);
    AppendAscii(line, ", ");
    AppendExactReal(line, point.y);
    AppendAscii(line, ")\tPr: ");
    AppendExactReal(line, point.pressure);
    AppendAscii(line, "\tTi: ");
    AppendExactReal(line, point.tilt);
    AppendAscii(line, "\tRo: ");
    AppendExactReal(line, point.rotation);
    AppendAscii(line, "\tFw: ");
    AppendExactReal(line, point.fingerWheel);
    AppendAscii(line, "\tBt: ");
    AppendExactReal(line, point.barrelTwist);
}

void QuoteText(vCString& text)
{
    struct Escape {
        const char16_t* find;
        const char16_t* replace;
    };
    // Backslash must stay first: later entries add backslashes of their own, which it would
    // otherwise double.
    static constexpr Escape kEscapes[] = { { u"\\", u"\\\\" }, { u"\"", u"\\\"" }, { u"\t", u"\\t" }, { u"\n", u"\\n" },
        { u"\r", u"\\r" }, { u"%", u"\\%" } };
    for (const Escape& escape : kEscapes)
        text.ReplaceAll(vCString(escape.find), vCString(escape.replace));
}

vCString Quoted(const vCString& text)
{
    // Works on a copy, so the caller's text stays unescaped.
    vCString escaped(text);
    QuoteText(escaped);
    vCString out(u"\"");
    out += escaped;
    out += vCString(u"\"");
    return out;
}

// Byte 0x41 becomes unit 0x2541. Bytes past kBinaryLineBytes are dropped, so the caller has to
// split longer data.
vCString BinaryLine(const uint8_t* bytes, int32_t count)
{
    char16_t units[4 + kBinaryLineBytes] = { u'\t', u'\t', u'\t', u'\t' };
    for (int32_t i = 0; i < count && i < kBinaryLineBytes; ++i)
        units[4 + i] = static_cast<char16_t>(kBinaryBase + bytes[i]);
    vCString line;
    (void)line.AssignUnits(units, 4 + (count < kBinaryLineBytes ? count : kBinaryLineBytes));
    return line;
}

int32_t DecodeBinaryLine(vCString& line, CMemBlock* bytes)
{
    const vCString indent(kIndentSet);
    line.TrimLeft(indent);
    int32_t run = 0;
    while (run < line.Length() && line[run] >= kBinaryBase && line[run] <= kBinaryBase + 0xFF)
        ++run;
    // The block grows by the whole run before any byte is stored, so when that fails the line
    // still holds its data units.
    if (run > 0) {
        const uint32_t old = bytes->GetCount();
        if (!bytes->SetSize(old + static_cast<uint32_t>(run), 0)) // 1 on success
            return kResultOutOfMemory;
        // The low byte is the data because kBinaryBase ends in 00: 0x2541 gives 0x41. Another base
        // would need a subtraction here.
        for (int32_t i = 0; i < run; ++i)
            (*bytes)[old + static_cast<uint32_t>(i)] = static_cast<uint8_t>(line[i] & 0xFF);
        line.Delete(0, run);
    }
    line.TrimLeft(indent);
    // A blank line also ends up here and gives 2 with nothing appended. On a 6 the bytes before
    // the odd text have already been appended.
    if (line.IsEmpty() || line[0] == u'}')
        return 2;
    return kResultBadArgument;
}

} // namespace ScriptText
