/*
 * Looks up boolean settings in a text file. Each read finds the path, scans the whole file line by
 * line and keeps nothing between calls.
 */
#include <host/HostUserDefaults.h>

#include <host/HostFolders.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace host {

namespace {

    std::string Trimmed(const std::string& text)
    {
        const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
        const auto first = std::find_if_not(text.begin(), text.end(), blank);
        // The backward search stops at first, so an all-blank text gives an empty range instead of
        // crossing iterators.
        const auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), blank).base();
        return std::string(first, last);
    }

    bool IsOn(std::string value)
    {
        std::transform(value.begin(), value.end(), value.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return value == "1" || value == "true" || value == "yes";
    }

} // namespace

std::string UserDefaultsPath()
{
    const std::string settings = SpecialFolderPath(SpecialFolder::Settings);
    return settings.empty() ? std::string() : settings + "/user-defaults";
}

bool ReadUserDefaultBool(const std::string& key)
{
    const std::string path = UserDefaultsPath();
    if (path.empty())
        return false;
    std::ifstream in(path);
    bool on = false;
    // There is no early exit on a match, because a later line for the key must override it. A file
    // that did not open ends the loop at once, leaving false.
    for (std::string line; std::getline(in, line);) {
        const std::string trimmed = Trimmed(line);
        const size_t equals = trimmed.find('=');
        if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos)
            continue;
        // Only the first '=' splits the line: "a = b = c" has key "a" and value "b = c".
        if (Trimmed(trimmed.substr(0, equals)) == key)
            on = IsOn(Trimmed(trimmed.substr(equals + 1)));
    }
    return on;
}

} // namespace host
