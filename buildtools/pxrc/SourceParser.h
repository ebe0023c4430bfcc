#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a node or value was written, for messages ("file:line:column: message").
struct SourceLocation {
    std::string file;
    int32_t line { 0 };
    int32_t column { 0 };

    std::string Describe() const;
};

// One argument of a node: an integer (decimal or 0x hex, optionally negative), a real number (decimal
// with a point or an exponent, "0.25", "1e-3", held as written), a quoted string (UTF-8 in the source,
// held as UTF-16 units), a four-character code ('imag', held as the 32-bit constant with the first
// character in the high byte) or a bare name (looked up in the id table later).
struct SourceValue {
    enum class Kind { Integer, Real, String, FourCC, Name };

    Kind kind { Kind::Integer };
    int64_t integer { 0 };
    std::string number;
    std::u16string text;
    std::string name;
    SourceLocation where;
};

// The value as a 32-bit float: an integer or a real, rounded once. false with problem set otherwise.
bool SourceValueToFloat(const SourceValue& value, float& out, std::string& problem);

// One statement of a source file: a word, its arguments and, when it has a block, its children.
// Properties and nested objects are both nodes, so a widget tree is a tree of nodes.
struct SourceNode {
    std::string word;
    std::vector<SourceValue> args;
    std::vector<SourceNode> children;
    bool hasBlock { false };
    SourceLocation where;
};

// Reads the compiler's UTF-8 sources into node trees. A statement is a word followed by arguments on
// the same line, ended by a line break, ';' or the '}' of the enclosing block, optionally with a
// '{ ... }' block of child statements opened on its line. Comments run from "//" to the line end or
// between "/*" and "*/". "include "file"" splices the nodes of another source (a path relative to the
// including file) in its place; include cycles and nesting deeper than kMaxIncludeDepth are refused.
// Threads: one thread uses a parser. Owned by its caller (the compiler driver or a test).
class CSourceParser {
public:
    static constexpr int32_t kMaxIncludeDepth = 32;

    // Parses the file at path, following includes; false with Error() set on the first fault.
    bool ParseFile(const std::string& path, std::vector<SourceNode>& nodes);
    // Parses text as if read from a file named fileName (includes resolve against its folder).
    bool ParseText(const std::string& text, const std::string& fileName, std::vector<SourceNode>& nodes);

    const std::string& Error() const { return m_error; }
    // Every file read so far (the sources and everything they included), in reading order.
    const std::vector<std::string>& FilesRead() const { return m_filesRead; }

private:
    friend class IncludeHook;

    bool ParseFileAt(const std::string& path, std::vector<SourceNode>& nodes, const SourceLocation* from);

    std::string m_error;
    std::vector<std::string> m_includeStack;
    std::vector<std::string> m_filesRead;
};
