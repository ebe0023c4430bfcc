#pragma once

#include <buildtools/pxrc/SourceParser.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The one table of numeric ids that the resource sources and the C++ code share. Sources define
// names with "define NAME KIND VALUE" statements at their top level: KIND "text" takes n and gives
// the interface text id 3000000000 + n, and so does "property" (a tool property's id is also the
// interface text of its name); "command", "resource", "tool", "message" and "chunk" take the id
// itself (a chunk tag as its 32-bit value). The same table generates the C++ header
// (constexpr uint32_t kNAME), so code and resources never disagree.
// Threads: one thread uses a table. Owned by the compiler driver (or a test).
class CIdTable {
public:
    static constexpr uint32_t kInterfaceTextBase = 3000000000u;

    enum class Kind { Text, Command, Resource, Property, Tool, Message, Chunk };

    struct Entry {
        std::string name;
        Kind kind { Kind::Resource };
        uint32_t value { 0 };
        // For texts and properties, the n of 3000000000 + n; else the value.
        uint32_t number { 0 };
        SourceLocation where;
    };

    // Takes every top-level "define" statement of nodes (other statements are left alone); false with
    // Error() set for a malformed definition or a name defined twice.
    bool Collect(const std::vector<SourceNode>& nodes);
    // The entry named name, or null.
    const Entry* Find(const std::string& name) const;
    // The value of a bare name of the table: true, or false with problem set (also for a value that is
    // no name).
    bool ValueOfName(const SourceValue& value, uint32_t& out, std::string& problem) const;
    // The names defined for a value, first definition first (the dump uses them as comments).
    std::vector<const Entry*> NamesOf(uint32_t value) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    const std::string& Error() const { return m_error; }

    // The C++ header: every entry as a constexpr in namespace ResourceIds, grouped by kind in
    // definition order.
    std::string GenerateHeader() const;

private:
    std::vector<Entry> m_entries;
    std::map<std::string, size_t> m_byName;
    std::string m_error;
};
