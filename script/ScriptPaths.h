#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the files a script names may be: the painter's documents and exports folders, the
// application's folders (presets and content) and the folders allowed on the command line. A path is
// accepted when, made absolute and with "." and ".." resolved textually, it lies inside one of them
// and names no ".." at all; a new file may not replace an existing one.
// Threads: any; the allowed list is set at start-up before scripts run.
namespace ScriptPaths {

using Text = std::u16string;

// Adds a folder that scripts may use (command line, tests).
void AllowFolder(const Text& folder);
void ClearAllowedFolders();
// 0 with the confined absolute path, or 6 for a path outside every allowed folder.
[[nodiscard]] int32_t Confine(const Text& path, Text& out);
// A name beside path that no file has yet: "name 2.ext", "name 3.ext", ...: 0, or 14 when none of
// the first thousand is free.
[[nodiscard]] int32_t FreshName(const Text& path, Text& out);
// Reads a whole confined file: 0, 6 outside the folders, or the read's failure.
[[nodiscard]] int32_t ReadConfinedFile(const Text& path, std::string& bytes);

} // namespace ScriptPaths
