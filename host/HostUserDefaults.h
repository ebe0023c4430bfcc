#pragma once

#include <string>

// The platform's user defaults on this system: the text file "user-defaults" in the settings folder
// (see HostFolders.h), one "key = value" per line; blank lines and lines that start with '#' are
// skipped, spaces around the key and the value do not count, and a later line for the same key wins.
// The file is read at every call, so a change counts from the next read without a restart.
namespace host {

// The file's path (empty when the settings folder cannot be told).
std::string UserDefaultsPath();

// The key's value as a boolean: on for "1", "true" or "yes" in any case; off for any other value, for a
// missing key and for a missing or unreadable file, as an unset default reads off.
bool ReadUserDefaultBool(const std::string& key);

} // namespace host
