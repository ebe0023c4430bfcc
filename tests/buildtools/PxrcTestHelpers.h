#pragma once

#include <buildtools/pxrc/IdTable.h>
#include <buildtools/pxrc/ResourceCompiler.h>
#include <buildtools/pxrc/SourceParser.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Little-endian building blocks for expected file bytes.
inline std::string Word(uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

inline std::string Units(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

inline std::string Line(std::u16string_view text)
{
    return Units(text) + Units(u"\r\n");
}

// The outcome of compiling one source text.
struct CompileOutcome {
    bool ok { false };
    std::string bytes;
    std::string error;
    int32_t result { 0 };
};

// Parses and compiles source as if it were the file fileName (includes and pictures resolve against
// its folder), with ids as an extra id table text.
inline CompileOutcome CompileText(const std::string& source, CResourceCompiler::OutputKind kind,
    const std::string& ids = std::string(), const std::string& fileName = "test.pxr")
{
    CompileOutcome outcome;
    CSourceParser parser;
    std::vector<SourceNode> idNodes;
    std::vector<SourceNode> nodes;
    if (!parser.ParseText(ids, "ids.txt", idNodes) || !parser.ParseText(source, fileName, nodes)) {
        outcome.error = parser.Error();
        return outcome;
    }
    CIdTable table;
    if (!table.Collect(idNodes) || !table.Collect(nodes)) {
        outcome.error = table.Error();
        return outcome;
    }
    CResourceCompiler compiler(table);
    outcome.ok = compiler.Compile(nodes, kind, outcome.bytes);
    outcome.error = compiler.Error();
    outcome.result = compiler.Result();
    return outcome;
}

inline CompileOutcome CompileResources(
    const std::string& source, const std::string& ids = std::string(), const std::string& fileName = "test.pxr")
{
    return CompileText(source, CResourceCompiler::OutputKind::ResourceFile, ids, fileName);
}

inline CompileOutcome CompileStrings(const std::string& source, const std::string& ids = std::string())
{
    return CompileText(source, CResourceCompiler::OutputKind::StringFile, ids);
}

// The eight-byte PNG signature followed by a few bytes: enough for the compiler, which stores PNG
// files without decoding them.
inline std::string FakePNG()
{
    return std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\x00\x00\x00\x0DIHDR", 8);
}
