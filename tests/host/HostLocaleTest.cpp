/*
 * Checks in one table how four locale settings reduce to a single language name, with earlier
 * parameters winning over later ones and encoding or @ suffixes dropped.
 */
#include <host/HostLocale.h>

#include <gtest/gtest.h>

TEST(HostLocale, TheLocaleVariablesNameThePreferredLanguage)
{
    struct Case {
        const char* language;
        // Null and empty are both passed over: with lcAll "", the result comes from lcMessages,
        // "it_IT@euro" giving "it_IT".
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // Only the first entry of a language list counts, so ":de" falls through to lang and gives
    // "en_GB", not "de".
    const Case cases[] = {
        { "fr_CA", "de_DE.UTF-8", "it_IT", "en_GB.UTF-8", "fr_CA" },
        { "pt_BR:pt:en", nullptr, nullptr, "en_GB.UTF-8", "pt_BR" },
        { ":de", nullptr, nullptr, "en_GB.UTF-8", "en_GB" },
        { nullptr, "de_DE.UTF-8", "it_IT", "en_GB.UTF-8", "de_DE" },
        { nullptr, "", "it_IT@euro", "en_GB.UTF-8", "it_IT" },
        { nullptr, nullptr, nullptr, "en_GB.UTF-8", "en_GB" },
        { nullptr, "C", "POSIX", "C.UTF-8", "" },
        { nullptr, nullptr, nullptr, nullptr, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::PreferredLanguageFromLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.language ? c.language : "(null)");
}
