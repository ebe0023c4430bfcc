#pragma once

#include <string>

// The user's preferred language as the locale environment names it.
// Threads: any thread; the environment is read at every call, so it must not be changed while other
// threads ask.
namespace host {

// The preferred language named by the locale variables (any may be null): the first entry of the
// colon-separated LANGUAGE list, else LC_ALL, LC_MESSAGES, LANG; the codeset (".UTF-8") and modifier
// ("@euro") are cut off; "C" and "POSIX" name no language. Empty when none names one.
std::string PreferredLanguageFromLocale(
    const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// PreferredLanguageFromLocale over this process's environment.
std::string PreferredLanguage();

} // namespace host
