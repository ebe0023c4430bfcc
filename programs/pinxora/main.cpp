// The pinxora command: the painting application in a window, optionally opening a painting handed to it
// (as a file manager does); "chunks" lists the tagged chunks of a file (a painting document after its
// text header, a settings file, a tool preset, a gradient) with their offsets and sizes; "play" plays a
// script or a recording without a window and "extract" writes out the recording a painting carries.
#include "PaintingWindow.h"
#include "PlayCommand.h"

#include <PxVersion.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFile.h>
#include <host/HostAtomicFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

void PrintUsage(FILE* out)
{
    std::fprintf(out,
        "usage: pinxora [--home DIR] [PAINTING.ptg]\n"
        "       pinxora [--home DIR] chunks FILE [OFFSET]\n"
        "       pinxora [--home DIR] play SCRIPT [-o OUT.png] [--start IN.ptg | --size WxH [--dpi N]] [--seed N]\n"
        "                    [--save OUT.ptg] [--allow-path DIR]... [--workers N]\n"
        "       pinxora [--home DIR] extract PAINTING.ptg\n"
        "       pinxora --help | --version\n"
        "  (no command)          open the painting window: a tablet screen of 1024 x 768 points where the\n"
        "                        mouse makes fingers (needs a display); the painting of the last session\n"
        "                        comes back, and PAINTING.ptg, when given, is copied into your paintings\n"
        "                        and opened\n"
        "  --home DIR            keep paintings, state and scratch files under DIR (as the\n"
        "                        PINXORA_HOME variable does), for every command (play keeps its\n"
        "                        private folder in DIR/tmp)\n"
        "  chunks FILE [OFFSET]  list the tagged chunks of FILE, starting OFFSET bytes in (default: after a\n"
        "                        painting's header lines, else 0)\n"
        "  play SCRIPT           play a script or a recording without a window, as fast as it goes, on\n"
        "                        the painting the recording's header describes (else the starting one);\n"
        "                        prints the time taken and a digest of the painting's cells; exit 1 when\n"
        "                        the script stops with an error (its file and line on stderr)\n"
        "    -o OUT.png          write the finished picture\n"
        "    --start IN.ptg      play on a copy of this painting\n"
        "    --size WxH          play on a new painting of this size, each side 50 to 32000 pixels and\n"
        "                        at most 1 GiB in all (with --dpi N its resolution)\n"
        "    --seed N            seed the script's random numbers\n"
        "    --save OUT.ptg      save the finished painting\n"
        "    --allow-path DIR    let the script read and write files in DIR (besides the program's own\n"
        "                        folders); never outside them, never over an existing file\n"
        "    --workers N         render with N worker threads (the cells come out the same)\n"
        "  extract PAINTING.ptg  write the recording the painting carries to standard output\n"
        "  -h, --help            show this help and exit\n"
        "  -V, --version         show the version and exit\n");
}

std::string TagText(uint32_t tag)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((tag >> shift) & 0xFF);
        text.push_back(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return text;
}

// A painting document starts with two text lines (the signature and the producer, each ended by CR LF)
// and a 4-byte version word; its chunks follow them. Line 2 is looked for within this many bytes.
constexpr char kPaintingSignature[] = "Corvid Atelier Project file. \r\n";
constexpr size_t kMaxPaintingHeader = 256;

// Where the chunks of a painting document begin, in chunksAt: 0 for a file that does not start with a
// painting's signature line (it is listed from its first byte); the offset after the header lines and
// the version word for a painting, whose producer line is printed. A painting whose header lines are
// cut short or never end is 16.
int32_t FindFirstChunk(vCFile& stream, long long& chunksAt)
{
    chunksAt = 0;
    char head[kMaxPaintingHeader] = {};
    // A file shorter than the window gives what it has: the offset tells how much came.
    if (int32_t result = stream.ReadBytes(head, static_cast<int32_t>(sizeof head)))
        return result;
    const int64_t got = stream.Tell();
    if (got < 0 || got > static_cast<int64_t>(sizeof head))
        return kResultEndOfData;
    const std::string_view bytes(head, static_cast<size_t>(got));
    const std::string_view signature(kPaintingSignature);
    if (bytes.substr(0, signature.size()) != signature)
        return stream.Rewind();
    const size_t lineEnd = bytes.find("\r\n", signature.size());
    if (lineEnd == std::string_view::npos || lineEnd + 2 + 4 > bytes.size())
        return kResultEndOfData;
    const std::string_view producer = bytes.substr(signature.size(), lineEnd - signature.size());
    chunksAt = static_cast<long long>(lineEnd + 2 + 4);
    std::printf("%10d  painting header: '%.*s', version word, %lld bytes\n", 0, static_cast<int>(producer.size()),
        producer.data(), chunksAt);
    return stream.Seek(chunksAt);
}

// Lists the chunks of the file from offset on (after a painting's header lines when no offset is
// given), reading them from the file as it walks (never the whole file into memory). Only a regular
// file is read: a folder, a device or a pipe is refused, as is an offset past the end.
int ListChunks(const char* path, long long offset, bool offsetGiven)
{
    vCFile stream;
    if (int32_t result = stream.Open(std::string_view(path), vCFile::kModeRead)) {
        std::fprintf(stderr, "%s: cannot open the file: it is missing, unreadable or not a regular file (result %d)\n",
            path, result);
        return kExitFailure;
    }
    const int64_t size = stream.GetSize();
    if (offset > size) {
        std::fprintf(stderr, "%s: offset %lld is past the end of the file (%lld bytes) (result %d)\n", path, offset,
            static_cast<long long>(size), kResultEndOfData);
        return kExitFailure;
    }
    if (int32_t result = stream.Seek(offset)) {
        std::fprintf(stderr, "%s: cannot read the file (result %d)\n", path, result);
        return kExitFailure;
    }
    if (size == 0) {
        std::printf("0 chunks: the file is empty\n");
        return kExitSuccess;
    }
    if (!offsetGiven) {
        if (int32_t result = FindFirstChunk(stream, offset)) {
            std::fprintf(
                stderr, "%s: the painting's header lines are cut short or do not end (result %d)\n", path, result);
            return kExitFailure;
        }
    }
    int count = 0;
    while (stream.Tell() < size) {
        const int64_t at = stream.Tell();
        ChunkHeader header;
        int32_t result = ReadChunkHeader(&stream, &header);
        if (result == kResultOK)
            result = SkipChunk(&stream, header);
        if (result != kResultOK) {
            // Say what is wrong with it: a header cut off by the end, or a payload that runs past it.
            const int64_t left = size - at;
            if (left < 12)
                std::fprintf(stderr,
                    "%s: broken chunk at offset %lld: its header is cut off after %lld of 12 bytes (result %d)\n", path,
                    static_cast<long long>(at), static_cast<long long>(left), result);
            else if (stream.Seek(at) != kResultOK || stream.ReadULong(&header.tag) != kResultOK
                || stream.ReadInt64(&header.size) != kResultOK)
                std::fprintf(stderr, "%s: broken chunk at offset %lld: its header cannot be read (result %d)\n", path,
                    static_cast<long long>(at), result);
            else
                std::fprintf(stderr,
                    "%s: broken chunk at offset %lld: '%s' declares %lld bytes, the file holds %lld after its header "
                    "(result %d)\n",
                    path, static_cast<long long>(at), TagText(header.tag).c_str(), static_cast<long long>(header.size),
                    static_cast<long long>(left - 12), result);
            std::printf("%d chunks before it\n", count);
            return kExitFailure;
        }
        std::printf("%10lld  '%s'  %lld bytes\n", static_cast<long long>(header.start), TagText(header.tag).c_str(),
            static_cast<long long>(header.size));
        ++count;
    }
    std::printf("%d chunks\n", count);
    return kExitSuccess;
}

// The exit code once everything is printed: a standard output that could not take it all (a full disk,
// a closed pipe) is a failure, reported on standard error.
int Finish(int code)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pinxora: standard output: cannot write (result %d)\n", kResultEndOfData);
        return kExitFailure;
    }
    return code;
}

// A usage error: the message, a pointer to --help, exit 2.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "pinxora: %s\nTry 'pinxora --help' for more information.\n", message.c_str());
    return kExitUsage;
}

int RunChunks(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return UsageError("chunks takes a file and an optional offset");
    long long offset = 0;
    if (argc == 4) {
        char* end = nullptr;
        offset = std::strtoll(argv[3], &end, 10);
        if (!end || *end || offset < 0)
            return UsageError(std::string("bad offset '") + argv[3] + "'");
    }
    return Finish(ListChunks(argv[2], offset, argc == 4));
}

// The home folder option at argv[i] ("--home DIR" or "--home=DIR"), put in effect: the number of
// arguments it took (0 when argv[i] is no such option), or -1 when it names no folder.
int TakeHomeOption(int argc, char** argv, int i)
{
    const std::string_view arg = argv[i];
    std::string home;
    int taken = 1;
    if (arg == "--home") {
        if (i + 1 >= argc)
            return -1;
        home = argv[i + 1];
        taken = 2;
    } else if (arg.starts_with("--home=")) {
        home = std::string(arg.substr(7));
    } else {
        return 0;
    }
    if (home.empty())
        return -1;
    host::SetHomeOverride(home);
    return taken;
}

// For the kill tests: with PINXORA_TEST_KILL_WRITING set to a file's path, the program ends at once
// with SIGKILL (as a power cut would) at the first step of a save at which that file's temporary
// exists beside it.
std::string& KillWritingTarget()
{
    static std::string target;
    return target;
}

void KillWhenWriting(host::AtomicStep)
{
    const std::string& target = KillWritingTarget();
    const size_t slash = target.find_last_of('/');
    const std::string prefix = "." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    std::vector<host::FolderEntry> entries;
    if (host::ListFolder(host::FolderOfPath(target), entries) != host::HostError::None)
        return;
    for (const host::FolderEntry& entry : entries) {
        if (entry.name.starts_with(prefix) && entry.name.ends_with(".tmp"))
            host::KillThisProcess();
    }
}

void InstallKillHookForTests()
{
    const char* target = std::getenv("PINXORA_TEST_KILL_WRITING");
    if (!target || !*target)
        return;
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(target), failure);
    KillWritingTarget() = failure ? std::string(target) : absolute.lexically_normal().string();
    host::detail::SetAtomicStepHook(KillWhenWriting);
}

// No command: the painting window, with the painting to open (and the home folder option anywhere).
int RunWindowCommand(int argc, char** argv)
{
    std::string painting;
    bool onlyOperands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!onlyOperands && (arg == "--version" || arg == "-V")) {
            std::printf("pinxora " PX_VERSION_STRING "\n");
            return Finish(kExitSuccess);
        }
        if (!onlyOperands && (arg == "--help" || arg == "-h")) {
            PrintUsage(stdout);
            return Finish(kExitSuccess);
        }
        if (!onlyOperands) {
            const int taken = TakeHomeOption(argc, argv, i);
            if (taken < 0)
                return UsageError("option '--home' needs a folder");
            if (taken > 0) {
                i += taken - 1;
                continue;
            }
        }
        if (!onlyOperands && arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (!onlyOperands && arg.size() > 1 && arg[0] == '-')
            return UsageError("unknown option '" + std::string(arg) + "'");
        if (!painting.empty())
            return UsageError("only one painting can be opened");
        std::error_code failure;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(arg), failure);
        painting = failure ? std::string(arg) : absolute.lexically_normal().string();
    }
    return RunPaintingWindow(painting);
}

} // namespace

int main(int argc, char** argv)
{
    InstallKillHookForTests();
    // The options for every command come before it: the home folder.
    std::vector<char*> args { argv[0] };
    int i = 1;
    for (; i < argc; ++i) {
        const int taken = TakeHomeOption(argc, argv, i);
        if (taken < 0)
            return UsageError("option '--home' needs a folder");
        if (taken == 0)
            break;
        i += taken - 1;
    }
    args.insert(args.end(), argv + i, argv + argc);
    const int count = static_cast<int>(args.size());
    if (count >= 2 && std::strcmp(args[1], "chunks") == 0)
        return RunChunks(count, args.data());
    if (count >= 2 && std::strcmp(args[1], "play") == 0)
        return RunPlay(count, args.data());
    if (count >= 2 && std::strcmp(args[1], "extract") == 0)
        return RunExtract(count, args.data());
    return RunWindowCommand(count, args.data());
}
