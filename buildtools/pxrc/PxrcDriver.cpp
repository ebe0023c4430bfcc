/*
 * Turns a command line into one of three jobs: compiling a source to a binary resource file,
 * dumping such a file as text, or generating a C++ header from id tables. Run sorts the arguments,
 * picks the job and returns the exit code: 0 for success, 1 for a reported failure, 2 for wrong
 * usage. Each job first fills a CIdTable through LoadIds, then hands it to the compiler, the
 * dumper or the header generator. Output is built whole in memory and goes to disk last, so a
 * failing source leaves an earlier output file as it was.
 */
#include <buildtools/pxrc/PxrcDriver.h>

#include <PxVersion.h>
#include <buildtools/pxrc/IdTable.h>
#include <buildtools/pxrc/ResourceCompiler.h>
#include <buildtools/pxrc/ResourceDumper.h>
#include <buildtools/pxrc/SourceParser.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <host/HostAtomicFile.h>
#include <host/LoadBudget.h>

#include <filesystem>
#include <ostream>

namespace {

constexpr const char* kUsage
    = "usage: pxrc [--ids IDFILE]... [--images DIR] SOURCE -o OUTPUT.vrf|OUTPUT.vsf|OUTPUT.prs\n"
      "       pxrc --dump FILE.vrf|FILE.vsf [--ids IDFILE]...\n"
      "       pxrc --header OUTPUT.h IDFILE...\n"
      "       pxrc --help | --version\n";

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// end. Case counts: "A.VRF" does not end with ".vrf".
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Returns the exit code 1, so a caller can report and leave in one statement.
int Report(std::ostream& err, const std::string& file, const std::string& message, int32_t result)
{
    err << file << ": " << message << " (result " << result << ")\n";
    return 1;
}

// Stops at the first bad file and has already reported it when it returns false, so callers just
// return 1 without a second message.
bool LoadIds(const std::vector<std::string>& idFiles, CIdTable& ids, std::ostream& err)
{
    for (const std::string& file : idFiles) {
        CSourceParser parser;
        std::vector<SourceNode> nodes;
        if (!parser.ParseFile(file, nodes)) {
            Report(err, file, parser.Error(), kResultBadArgument);
            return false;
        }
        // Collect passes over other statements silently, so a stray one in an id file has to be
        // caught here. Compile calls Collect directly, since its source holds other statements
        // too.
        for (const SourceNode& node : nodes) {
            if (node.word != "define") {
                Report(err, file, node.where.Describe() + ": an id table holds only 'define' statements",
                    kResultBadArgument);
                return false;
            }
        }
        if (!ids.Collect(nodes)) {
            Report(err, file, ids.Error(), kResultBadArgument);
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 0 or a result code; bytes is meaningful only after 0. An empty file succeeds with empty
// bytes.
int ReadFileBytes(const std::string& path, std::string& bytes)
{
    vCFile file;
    if (int32_t result = file.Open(std::string_view(path), vCFile::kModeRead))
        return result;
    int64_t length = file.GetLength();
    // Checked before the buffer is allocated; the INT32_MAX bound also keeps the narrowing cast
    // for ReadExact exact.
    if (length > INT32_MAX || !host::WithinLoadBudget(length))
        return kResultBadFormat;
    bytes.assign(static_cast<size_t>(length), '\0');
    if (length > 0) {
        if (int32_t result = file.ReadExact(bytes.data(), static_cast<int32_t>(length)))
            return result;
    }
    return file.Close();
}

// A folder that cannot be created is not reported on its own: ec keeps create_directories from
// throwing, and the write that follows then fails. A full disk gives kResultEndOfData, every other
// error kResultCannotOpen.
int WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    const host::HostError error = host::WriteFileAtomically(path, bytes.data(), bytes.size());
    if (error == host::HostError::None)
        return kResultOK;
    return error == host::HostError::NoSpace ? kResultEndOfData : kResultCannotOpen;
}

int CPxrcDriver::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> idFiles;
    std::vector<std::string> positional;
    std::string output;
    std::string mode = "compile";
    std::string images;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--version") {
            out << "pxrc " PX_VERSION_STRING "\n";
            return 0;
        }
        // arg is a reference to the option's own element, so it still names the option after ++i.
        // Each --ids adds a file, while a repeated -o replaces the output. An option with its
        // value missing falls through to the '-' branch and ends in usage.
        if ((arg == "--ids" || arg == "-o") && i + 1 < args.size()) {
            (arg == "--ids" ? idFiles.emplace_back() : output) = args[++i];
        } else if (arg == "--images" && i + 1 < args.size() && images.empty()) {
            images = args[++i];
        } else if (arg == "--dump" || arg == "--header") {
            mode = arg.substr(2);
        } else if (!arg.empty() && arg[0] == '-') {
            err << kUsage;
            return 2;
        } else {
            positional.push_back(arg);
        }
    }
    // Tested after the loop because --dump or --header may follow --images.
    if (!images.empty() && mode != "compile") {
        err << kUsage;
        return 2;
    }
    if (mode == "dump" && positional.size() == 1 && output.empty())
        return Dump(positional[0], idFiles, out, err);
    // The first positional is the header to write and the rest are id files: "--header ids.h a b"
    // writes ids.h from a and b.
    if (mode == "header" && !positional.empty() && output.empty() && idFiles.empty()) {
        std::vector<std::string> files(positional.begin() + 1, positional.end());
        return Header(positional[0], files, err);
    }
    if (mode == "compile" && positional.size() == 1 && !output.empty())
        return Compile(positional[0], output, idFiles, images, err);
    err << kUsage;
    return 2;
}

int CPxrcDriver::Compile(const std::string& source, const std::string& output, const std::vector<std::string>& idFiles,
    const std::string& images, std::ostream& err)
{
    // The output's ending alone selects the format, and an unknown one is refused before any file
    // is read.
    CResourceCompiler::OutputKind kind;
    if (EndsWith(output, ".vrf"))
        kind = CResourceCompiler::OutputKind::ResourceFile;
    else if (EndsWith(output, ".vsf"))
        kind = CResourceCompiler::OutputKind::StringFile;
    else if (EndsWith(output, ".prs"))
        kind = CResourceCompiler::OutputKind::SettingsFile;
    else
        return Report(err, output, "the output is a .vrf, .vsf or .prs file", kResultBadArgument);
    CIdTable ids;
    if (!LoadIds(idFiles, ids, err))
        return 1;
    CSourceParser parser;
    std::vector<SourceNode> nodes;
    if (!parser.ParseFile(source, nodes))
        return Report(err, source, parser.Error(), kResultBadArgument);
    // The source's own definitions join those of the id files before the compiler sees the table.
    if (!ids.Collect(nodes))
        return Report(err, source, ids.Error(), kResultBadArgument);
    CResourceCompiler compiler(ids);
    compiler.SetImagesFolder(images);
    std::string bytes;
    if (!compiler.Compile(nodes, kind, bytes))
        return Report(err, source, compiler.Error(), compiler.Result());
    if (int32_t result = WriteFileAtomically(output, bytes))
        return Report(err, output, "cannot be written", result);
    return 0;
}

int CPxrcDriver::Dump(
    const std::string& file, const std::vector<std::string>& idFiles, std::ostream& out, std::ostream& err)
{
    CIdTable ids;
    if (!LoadIds(idFiles, ids, err))
        return 1;
    std::string bytes;
    if (int32_t result = ReadFileBytes(file, bytes))
        return Report(err, file, "cannot be read", result);
    // Without id files the dumper gets null rather than an empty table. Any file not ending in
    // ".vsf" is read as a resource file.
    CResourceDumper dumper(idFiles.empty() ? nullptr : &ids);
    std::string text;
    bool ok = EndsWith(file, ".vsf") ? dumper.DumpStringFile(bytes, text) : dumper.DumpResourceFile(bytes, text);
    if (!ok)
        return Report(err, file, dumper.Error(), dumper.Result());
    out << text;
    return 0;
}

int CPxrcDriver::Header(const std::string& output, const std::vector<std::string>& idFiles, std::ostream& err)
{
    CIdTable ids;
    if (!LoadIds(idFiles, ids, err))
        return 1;
    std::string header = ids.GenerateHeader();
    // An unchanged header keeps its time stamp, so the code that includes it is not rebuilt.
    std::string existing;
    // A failed read is no error here: a header that does not exist yet simply gets written.
    if (ReadFileBytes(output, existing) == 0 && existing == header)
        return 0;
    if (int32_t result = WriteFileAtomically(output, header))
        return Report(err, output, "cannot be written", result);
    return 0;
}
