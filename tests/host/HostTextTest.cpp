/*
 * Exercises the conversions between Mac Roman, UTF-16 and UTF-8, along with NFC normalisation and
 * case mapping that ignores the locale. Lenient conversions put a replacement where the input
 * cannot be converted, while strict ones return false and leave the output empty. The two tables
 * near the end pass the same input through both kinds, so each row fixes how they agree and
 * differ. The tests share no state and can run in any order.
 */
#include <host/HostText.h>

#include <gtest/gtest.h>

TEST(HostText, MacRomanRoundTripsEveryByte)
{
    std::string all;
    // Zero is left out because the result is compared as a C string below, where a zero byte would
    // end it early. Byte b therefore sits at index b - 1.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string wide = host::MacRomanToUTF16(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0xA5 - 1], u'\u2022'); // bullet
    EXPECT_EQ(wide[0x8E - 1], u'\u00E9'); // e acute
    // The 255 characters and their terminator need 256 bytes, so nothing is cut here.
    char back[300];
    ASSERT_EQ(host::UTF16ToMacRoman(wide, back, sizeof back), all.size());
    EXPECT_EQ(std::string(back), all);
}

TEST(HostText, UnmappableBecomesQuestionMarkAndOutputIsCut)
{
    char out[8];
    EXPECT_EQ(host::UTF16ToMacRoman(u"a\u4E00b", out, sizeof out), 3u);
    EXPECT_STREQ(out, "a?b");
    // Eight bytes hold seven characters and the terminator; the return value counts what was
    // written, not the ten characters given.
    EXPECT_EQ(host::UTF16ToMacRoman(u"abcdefghij", out, sizeof out), 7u);
    EXPECT_STREQ(out, "abcdefg");
}

TEST(HostText, NormalisesToFormCAndMapsCase)
{
    EXPECT_EQ(host::NormalizeNFC(u"e\u0301"), u"\u00E9");
    // Case mapping can lengthen text: sharp s becomes SS, so 8 units turn into 9.
    EXPECT_EQ(host::ToUpperNoLocale(u"stra\u00DFe i"), u"STRASSE I");
    EXPECT_EQ(host::ToLowerNoLocale(u"I\u0130"), u"ii\u0307");
}

TEST(HostText, BrokenOrEmptyInputStaysTerminated)
{
    // One low surrogate with no high one before it, and a high one at the very end with nothing
    // after it to pair with. The array has no terminator, so its length is passed explicitly.
    const char16_t lone[] = { u'a', 0xDC00, u'b', 0xD800 };
    char out[16];
    size_t n = host::UTF16ToMacRoman(std::u16string_view(lone, 4), out, sizeof out);
    EXPECT_EQ(out[n], 0);
    EXPECT_LE(n, 4u);
    EXPECT_EQ(host::UTF16ToMacRoman(u"", out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    // A capacity of 1 has room for the terminator alone.
    EXPECT_EQ(host::UTF16ToMacRoman(u"abc", out, 1), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(host::MacRomanToUTF16("").empty());
    EXPECT_TRUE(host::NormalizeNFC(u"").empty());
    EXPECT_TRUE(host::ToUpperNoLocale(u"").empty());
}

TEST(HostText, UTF8RoundTripsAndReplacesMalformedSequences)
{
    EXPECT_EQ(host::UTF8ToUTF16("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xA8"), u"Gr\u00FC\u00DF \U0001F3A8");
    EXPECT_EQ(host::UTF16ToUTF8(u"Gr\u00FC\u00DF \U0001F3A8"), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xA8");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(host::UTF8ToUTF16("a\xFF"
                                "b"),
        u"a\uFFFD"
        "b");
    EXPECT_EQ(host::UTF16ToUTF8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(HostText, StrictUTF8RefusesWhatTheLenientOneReplaces)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        bool wellFormed;
        std::u16string_view lenient; // what the lenient conversion makes of the bytes
    };
    // The number of U+FFFD marks matters. E2 82 is a valid start cut short and gives one mark,
    // while in E0 80 AF no byte may follow the one before it, so each gives its own.
    const Case cases[] = {
        { "empty", "", true, u"" },
        { "ASCII with a NUL inside", std::string_view("a\0b", 3), true, std::u16string_view(u"a\0b", 3) },
        { "two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xA8", true, u"\u00E4\u20AC\U0001F3A8" },
        { "overlong slash", "\xC0\xAF", false, u"\uFFFD\uFFFD" },
        { "overlong three bytes", "\xE0\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD" },
        { "encoded surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD" },
        { "above U+10FFFF", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "cut three-byte sequence", "a\xE2\x82", false, u"a\uFFFD" },
        { "lone continuation byte", "\x80z", false, u"\uFFFDz" },
        { "byte FF", "\xFF", false, u"\uFFFD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old content shows that a refusal clears the output rather than leaving it alone.
        std::u16string strict = u"stale";
        EXPECT_EQ(host::UTF8ToUTF16Strict(c.bytes, strict), c.wellFormed);
        EXPECT_EQ(strict, c.wellFormed ? std::u16string(c.lenient) : std::u16string());
        EXPECT_EQ(host::UTF8ToUTF16(c.bytes), c.lenient);
    }
}

TEST(HostText, StrictUTF16RefusesUnpairedSurrogates)
{
    struct Case {
        const char* name;
        std::u16string text;
        const char* strict; // nullptr: refused
        const char* lenient;
    };
    const Case cases[] = {
        { "empty", u"", "", "" },
        { "pair", u"x\U0001F3A8", "x\xF0\x9F\x8E\xA8", "x\xF0\x9F\x8E\xA8" },
        { "lone high at the end", std::u16string(u"a") + char16_t(0xD83C), nullptr, "a\xEF\xBF\xBD" },
        { "lone low", std::u16string(1, char16_t(0xDFA8)) + u"b", nullptr,
            "\xEF\xBF\xBD"
            "b" },
        { "pair in the wrong order", std::u16string { char16_t(0xDFA8), char16_t(0xD83C) }, nullptr,
            "\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string strict = "stale";
        EXPECT_EQ(host::UTF16ToUTF8Strict(c.text, strict), c.strict != nullptr);
        // Refused text and empty text both leave an empty string; only the return value tells them
        // apart.
        EXPECT_EQ(strict, c.strict ? c.strict : "");
        EXPECT_EQ(host::UTF16ToUTF8(c.text), c.lenient);
    }
}
