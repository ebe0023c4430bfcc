#pragma once

#include <cstdint>
#include <string>

// The names a script's export takes when its file already exists: the base name (the name without its
// extension) renumbered until no file has it, so that a played export never replaces a file.
// Threads: any; nothing here keeps state.
namespace ScriptExportNames {

using Text = std::u16string;

// The most renumberings a search tries.
constexpr int32_t kMaxRenumberings = 10000;

// The next base name: trailing decimal digits counted up by one, keeping their width when they began
// with "0" ("pic0009" gives "pic0010", "pic9" gives "pic10"); without trailing digits "_0001" is
// appended ("pic" gives "pic_0001").
Text NextBaseName(const Text& base);
// A path beside path that no file has yet: path itself when it is free, else the first renumbered
// one. 0 with the path, or 2 when the folder does not exist or no free name was reached within
// kMaxRenumberings - 1 renumberings.
[[nodiscard]] int32_t FindFreeName(const Text& path, Text& out);

} // namespace ScriptExportNames
