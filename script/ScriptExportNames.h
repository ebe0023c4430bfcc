#pragma once

#include <host/HostConfinedPlace.h>

#include <cstdint>
#include <string>
#include <vector>

// The names a script's export takes: the target's own name when no file has it, else the base name (the
// name without its extension) renumbered until one is free, so that a played export never replaces a
// file. The name is taken exclusively, in one step of the file system: the exporter writes files of
// their own beside the target, and each is then moved to its final name only where nothing is, so a
// file that appears under the chosen name meanwhile is never overwritten: the name counts on instead.
// Threads: any; an ExclusiveExport is used by one thread.
namespace ScriptExportNames {

using Text = std::u16string;

// The most renumberings a search tries.
constexpr int32_t kMaxRenumberings = 10000;

// The next base name: trailing decimal digits counted up by one, keeping their width when they began
// with "0" ("pic0009" gives "pic0010", "pic9" gives "pic10"); without trailing digits "_0001" is
// appended ("pic" gives "pic_0001").
Text NextBaseName(const Text& base);

// One export to a confined target. The exporter may write several files whose names add a suffix to
// the base name (a layer's channels); the first suffix names the file that is always written.
// Owned by the player for one export; the destructor removes what was written and not published.
class ExclusiveExport {
public:
    ExclusiveExport(host::ConfinedPlace target, std::vector<Text> suffixes);
    ~ExclusiveExport();
    ExclusiveExport(const ExclusiveExport&) = delete;
    ExclusiveExport& operator=(const ExclusiveExport&) = delete;

    // Makes the first file the exporter writes, empty and under a name nobody else has: 0 with the path
    // the exporter writes to (reaching the target's folder through its descriptor), or 14.
    [[nodiscard]] int32_t Begin(Text& writeTo);
    // Gives the files written the target's name, or the first renumbered one that is free for every
    // one of them: 0 with the name the first file got; 2 when the exporter wrote nothing; 14 when no
    // name was free within kMaxRenumberings - 1 renumberings or a move failed.
    [[nodiscard]] int32_t Publish(Text& name);

private:
    host::HostError Sibling(const Text& base, size_t suffix, host::ConfinedPlace& out) const;
    void RemoveTemporaries();

    host::ConfinedPlace m_target;
    host::ConfinedPlace m_reserved; // the first file the exporter writes, held open while it writes
    std::vector<Text> m_suffixes;
    Text m_base; // the target's base name
    Text m_extension; // with its dot, or empty
    Text m_temporary; // the base name of the files the exporter writes; empty before Begin
};

} // namespace ScriptExportNames
