// The texts a recording is made of: elapsed times, stroke points, quoted texts and binary data lines,
// each written the same whatever the process's locale.

#include <script/ScriptText.h>

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Utf8(const vCString& text)
{
    return text.ToUTF8();
}

vCString Text(const char* utf8)
{
    vCString text;
    EXPECT_EQ(kResultOK, text.SetFromUTF8(utf8));
    return text;
}

TEST(ScriptText, ElapsedTimesShowMinutesOnlyFromAMinuteOn)
{
    struct Case {
        uint64_t ms;
        const char* text;
    };
    const Case cases[] = { { 0, "0.000s" }, { 7, "0.007s" }, { 1250, "1.250s" }, { 59999, "59.999s" },
        { 60000, "1:0.000s" }, { 65030, "1:5.030s" }, { 3600000, "60:0.000s" } };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(ScriptText::FormatElapsedTime(c.ms)), c.text) << c.ms;
}

TEST(ScriptText, PointTextsUseTheCLocaleWhateverTheProcessLocale)
{
    CStrokePoint point;
    point.x = 12.5f;
    point.y = 0.00001f;
    point.pressure = 0.75f;
    point.tilt = 1.0f;
    point.rotation = 1500000.0f;
    point.breakFlag = 1; // never written
    point.barrelTwist = -0.25f;
    point.fingerWheel = 0.5f;
    point.cornerFlag = 1; // written by the stroke line itself, not here
    const char* expected = "\tLoc: (12.5, 1e-05)\tPr: 0.75\tTi: 1\tRo: 1.5e+06\tFw: 0.5\tBt: -0.25";
    vCString line;
    ScriptText::AppendPointText(line, point);
    EXPECT_EQ(Utf8(line), expected);
    // A locale with a decimal comma changes nothing (when the system has one).
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        vCString again;
        ScriptText::AppendPointText(again, point);
        EXPECT_EQ(Utf8(again), expected);
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(ScriptText, QuotedTextsEscapeSoThatTheyReadBackUnchanged)
{
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        { "Sky", "\"Sky\"" },
        { "a\\nb", "\"a\\\\nb\"" }, // a backslash and n stay two characters, not a line break
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "tab\there", "\"tab\\there\"" },
        { "two\r\nlines", "\"two\\r\\nlines\"" },
        { "50%", "\"50\\%\"" },
        { "/home/p/My \"Best\".png", "\"/home/p/My \\\"Best\\\".png\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(ScriptText::Quoted(Text(c.text))), c.quoted) << c.text;
}

TEST(ScriptText, BinaryLinesCarryEveryByteAndDecodeBack)
{
    std::vector<uint8_t> bytes(201);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    bytes[0] = 0x00;
    bytes[1] = 0xFF;
    const vCString first = ScriptText::BinaryLine(bytes.data(), 200);
    const vCString last = ScriptText::BinaryLine(bytes.data() + 200, 1);
    ASSERT_EQ(first.Length(), 204);
    ASSERT_EQ(last.Length(), 5);
    EXPECT_EQ(first[4], 0x2500);
    EXPECT_EQ(first[5], 0x25FF);

    CMemBlock decoded;
    vCString line = first;
    EXPECT_EQ(ScriptText::DecodeBinaryLine(line, &decoded), 2);
    vCString closing = last;
    EXPECT_EQ(0, closing.AppendUnits(u"    }    // End", 15));
    EXPECT_EQ(ScriptText::DecodeBinaryLine(closing, &decoded), 2);
    EXPECT_EQ(closing[0], u'}') << "the closing brace stays for the block's end";
    ASSERT_EQ(decoded.GetCount(), 201u);
    EXPECT_EQ(std::vector<uint8_t>(decoded.GetData(), decoded.GetData() + 201), bytes);

    // Anything but the block's end after the data is bad data; an empty line is not.
    struct Case {
        const char16_t* line;
        int32_t result;
    };
    const Case cases[] = { { u"\t\t\t\t}", 2 }, { u"", 2 }, { u"\t\t\t\t\u2541x", kResultBadArgument },
        { u"Wait: 1.000s", kResultBadArgument } };
    for (const Case& c : cases) {
        CMemBlock bytesOut;
        vCString text(c.line);
        EXPECT_EQ(ScriptText::DecodeBinaryLine(text, &bytesOut), c.result) << Utf8(vCString(c.line));
    }
}

} // namespace
