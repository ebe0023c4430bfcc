/*
 * Tries the locale variables in a fixed order and returns the first that still names a language
 * once trimmed; only the outer function reads the environment, so the choice itself depends on its
 * arguments alone.
 */
#include <host/HostLocale.h>

#include <cstdlib>
#include <string_view>

namespace host {

namespace {

    // The language part of one locale value: before the codeset and the modifier; none for C and POSIX.
    std::string LocaleLanguage(std::string_view text)
    {
        // With neither mark present the search gives npos and the whole text stays; "C.UTF-8" is
        // cut to "C" and so names nothing.
        text = text.substr(0, text.find_first_of(".@"));
        if (text == "C" || text == "POSIX")
            return {};
        return std::string(text);
    }

} // namespace

std::string PreferredLanguageFromLocale(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    std::string firstListed;
    if (language) {
        std::string_view list(language);
        firstListed = std::string(list.substr(0, list.find(':')));
    }
    // An empty first entry, as in ":de", is passed over like an unset variable.
    for (const char* value : { firstListed.empty() ? nullptr : firstListed.c_str(), lcAll, lcMessages, lang }) {
        if (!value)
            continue;
        std::string found = LocaleLanguage(value);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string PreferredLanguage()
{
    return PreferredLanguageFromLocale(
        std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

} // namespace host
