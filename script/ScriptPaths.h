#pragma once

#include <host/HostConfinedPlace.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the files a script names may be: the painter's documents and exports folders, the
// application's folders (presets and content) and the folders allowed on the command line. A path is
// accepted when, absolute and naming no "..", it lies inside one of them as written, and when the file
// system's own walk of it (host::ConfinedPlace: every folder opened from the allowed one down, links
// read and walked, never followed blindly) stays inside them too; what a script does then acts on the
// folder that walk opened, never on the name again. A new file never replaces an existing one.
// Threads: any; the allowed list is set at start-up before scripts run.
namespace ScriptPaths {

using Text = std::u16string;

// Adds a folder that scripts may use (command line, tests).
void AllowFolder(const Text& folder);
void ClearAllowedFolders();
// 0 with the absolute path as written, or 6 for a path outside every allowed folder as written (an
// allowed folder itself is inside).
[[nodiscard]] int32_t Confine(const Text& path, Text& out);
// Finds where a path really is: 0 with the place; 6 when the path or a link on its way leads outside
// every allowed folder; 14 when a folder on its way is missing or is a file. With followLast a link at
// the last name is followed too (to read or write what it names); without, the place is the link.
[[nodiscard]] int32_t Place(const Text& path, bool followLast, host::ConfinedPlace& place);
// Creates a new file at place, or beside it when its name is taken ("name 2.ext", "name 3.ext", ...),
// exclusively, so that no file is ever replaced: 0 with the file open for reading and writing and the
// name it got; 14 when none of the first thousand names is free or the file cannot be made.
[[nodiscard]] int32_t CreateFresh(host::ConfinedPlace& place, host::HostFile& file);
// Reads a whole file a script names, a link at its name followed inside the allowed folders: 0, 6
// outside them, 14 when it cannot be opened, 16 for a file larger than 64 MB, 23 for a read error.
[[nodiscard]] int32_t ReadConfinedFile(const Text& path, std::string& bytes);
// The reason told to the painter when Place refuses path.
Text Refusal(const Text& path, int32_t status);

} // namespace ScriptPaths
