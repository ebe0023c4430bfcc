// Fuzzes the resource compiler's source parser, compiler and dumper with the round trip as the property.
// The input is a source text: parsed and compiled as a resource file and as a string file; whatever
// compiles must dump, and the dump must compile back to the same bytes. The input is also taken as a
// compiled file: whatever dumps must compile back to the same bytes. Nothing is printed.
//
// Includes are not followed (an input naming one is skipped), so that a run does not depend on the
// files around it.
// Budget: inputs above 64 KiB are skipped.
//
// Links: px_pxrc

#include <buildtools/pxrc/IdTable.h>
#include <buildtools/pxrc/ResourceCompiler.h>
#include <buildtools/pxrc/ResourceDumper.h>
#include <buildtools/pxrc/SourceParser.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// Compiles source text; false when it does not parse or compile.
bool Compile(const std::string& text, CResourceCompiler::OutputKind kind, std::string& bytes)
{
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    if (!parser.ParseText(text, "fuzz.pxr", nodes))
        return false;
    CIdTable ids;
    if (!ids.Collect(nodes))
        return false;
    CResourceCompiler compiler(ids);
    return compiler.Compile(nodes, kind, bytes);
}

bool Dump(const std::string& bytes, CResourceCompiler::OutputKind kind, std::string& text)
{
    CResourceDumper dumper;
    return kind == CResourceCompiler::OutputKind::StringFile ? dumper.DumpStringFile(bytes, text)
                                                             : dumper.DumpResourceFile(bytes, text);
}

// A compiled file dumps, and its dump compiles back to it.
void CheckRoundTrip(const std::string& bytes, CResourceCompiler::OutputKind kind, bool mustDump)
{
    std::string text;
    if (!Dump(bytes, kind, text)) {
        if (mustDump)
            std::abort();
        return;
    }
    std::string again;
    if (!Compile(text, kind, again) || again != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (auto kind : { CResourceCompiler::OutputKind::ResourceFile, CResourceCompiler::OutputKind::StringFile }) {
        std::string bytes;
        if (input.find("include") == std::string::npos && Compile(input, kind, bytes))
            CheckRoundTrip(bytes, kind, true);
        CheckRoundTrip(input, kind, false);
    }
    return 0;
}
