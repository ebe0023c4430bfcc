// The headless player: the painting application started without a window (its services, the backbone
// with the canvas, tools, undo and compositor, the interface manager with the command table) on a home
// folder of its own, so that nothing of the painter's paintings or state is read or changed; a
// starting painting (a document, a size, or the size the recording's header gives); the script played
// to its end on a virtual clock; then the picture and the painting written where the command line says.
#include "PlayCommand.h"

#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCString.h>
#include <host/HostAtomicFile.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <script/CScriptHeadlessRun.h>
#include <script/ScriptCellDigest.h>
#include <script/ScriptPaths.h>
#include <script/ScriptSource.h>
#include <ui/managers/CPX3StartHost.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Bounds on what the command line may ask for.
constexpr int64_t kMaxScriptBytes = int64_t { 1 } << 30;
constexpr int32_t kMaxWorkers = 20;

int Usage(const std::string& message)
{
    std::fprintf(stderr, "pinxora: %s\nTry 'pinxora --help' for more information.\n", message.c_str());
    return kExitUsage;
}

std::string Absolute(const std::string& path)
{
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), failure);
    return failure ? path : absolute.lexically_normal().string();
}

bool ParseInt(const char* text, int64_t low, int64_t high, int64_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (!end || end == text || *end || errno || value < low || value > high)
        return false;
    out = value;
    return true;
}

// Reads a whole regular file (at most kMaxScriptBytes): 0, or 14.
int32_t ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::error_code failure;
    if (!std::filesystem::is_regular_file(path, failure))
        return kResultCannotOpen;
    const auto size = std::filesystem::file_size(path, failure);
    if (failure || size > static_cast<uintmax_t>(kMaxScriptBytes))
        return kResultCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kResultCannotOpen;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? kResultReadFailure : kResultOK;
}

// The painting size a recording's header gives ("Painting Width:" and "Painting Height:"), when both
// are there (SizeProblem tells whether the program can make it).
bool HeaderSize(const std::u16string& text, int32_t& width, int32_t& height)
{
    const auto read = [&](std::u16string_view label, int32_t& out) {
        const size_t at = text.find(label);
        if (at == std::u16string::npos)
            return false;
        int64_t value = 0;
        size_t i = at + label.size();
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 9; ++i, ++digits)
            value = value * 10 + (text[i] - u'0');
        if (digits == 0)
            return false;
        out = static_cast<int32_t>(value);
        return true;
    };
    return read(u"Painting Width:", width) && read(u"Painting Height:", height);
}

// Why the program cannot make a new painting of w x h, as a sentence; empty when it can. A side must lie
// within what a painting document holds (a smaller side would be widened, a larger one cut), and the
// painting must fit the memory a new painting may claim.
std::string SizeProblem(int64_t w, int64_t h)
{
    const int64_t low = CHCRBackbone::kMinPaintingSide;
    const int64_t high = CHCRBackbone::kMaxPaintingSide;
    if (w < low || h < low || w > high || h > high)
        return "each side must be " + std::to_string(low) + " to " + std::to_string(high) + " pixels";
    constexpr int64_t kMiB = int64_t { 1 } << 20;
    const int64_t bytes = CCanvas::PaintingBytes(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (bytes > CCanvas::kDefaultMemoryBudget)
        return "a painting of " + std::to_string(w) + " x " + std::to_string(h) + " needs "
            + std::to_string((bytes + kMiB - 1) / kMiB) + " MiB, more than the "
            + std::to_string(CCanvas::kDefaultMemoryBudget / kMiB) + " MiB a painting may take";
    return {};
}

// The player's private home's name in the temporary folder, followed by its process id.
constexpr char kHomePrefix[] = "pinxora-play.";

struct PlayOptions {
    std::string script;
    std::string picture;
    std::string start;
    std::string save;
    int32_t width { 0 };
    int32_t height { 0 };
    float dpi { 0 };
    bool seeded { false };
    uint32_t seed { 0 };
    int32_t workers { 0 };
    std::vector<std::string> allowed;
};

int ParsePlay(int argc, char** argv, PlayOptions& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](const char* name, std::string& out) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return false;
            (void)name;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "-o") {
            if (!value("-o", options.picture))
                return Usage("option '-o' needs a file");
        } else if (arg == "--start") {
            if (!value("--start", options.start))
                return Usage("option '--start' needs a painting");
        } else if (arg == "--save") {
            if (!value("--save", options.save))
                return Usage("option '--save' needs a file");
        } else if (arg == "--allow-path") {
            if (!value("--allow-path", text))
                return Usage("option '--allow-path' needs a folder");
            options.allowed.push_back(Absolute(text));
        } else if (arg == "--size") {
            if (!value("--size", text))
                return Usage("option '--size' needs WIDTHxHEIGHT");
            const size_t x = text.find('x');
            int64_t w = 0, h = 0;
            // Digits only: no sign, no blank, nothing after them.
            const auto digits = [](const std::string& part) {
                return !part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string::npos;
            };
            if (x == std::string::npos || !digits(text.substr(0, x)) || !digits(text.substr(x + 1))
                || !ParseInt(text.substr(0, x).c_str(), 0, 999999999, w)
                || !ParseInt(text.substr(x + 1).c_str(), 0, 999999999, h))
                return Usage("bad size '" + text + "': WIDTHxHEIGHT in pixels, each side "
                    + std::to_string(CHCRBackbone::kMinPaintingSide) + " to "
                    + std::to_string(CHCRBackbone::kMaxPaintingSide));
            if (const std::string problem = SizeProblem(w, h); !problem.empty())
                return Usage("bad size '" + text + "': " + problem);
            options.width = static_cast<int32_t>(w);
            options.height = static_cast<int32_t>(h);
        } else if (arg == "--dpi") {
            int64_t dpi = 0;
            if (!value("--dpi", text) || !ParseInt(text.c_str(), 1, 10000, dpi))
                return Usage("option '--dpi' needs a resolution from 1 to 10000");
            options.dpi = static_cast<float>(dpi);
        } else if (arg == "--seed") {
            int64_t seed = 0;
            if (!value("--seed", text) || !ParseInt(text.c_str(), 0, 0xFFFFFFFFll, seed))
                return Usage("option '--seed' needs a number from 0 to 4294967295");
            options.seeded = true;
            options.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--workers") {
            int64_t workers = 0;
            if (!value("--workers", text) || !ParseInt(text.c_str(), 1, kMaxWorkers, workers))
                return Usage("option '--workers' needs a count from 1 to " + std::to_string(kMaxWorkers));
            options.workers = static_cast<int32_t>(workers);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + std::string(arg) + "'");
        } else if (options.script.empty()) {
            options.script = std::string(arg);
        } else {
            return Usage("play takes one script");
        }
    }
    if (options.script.empty())
        return Usage("play needs a script");
    if (!options.start.empty() && options.width)
        return Usage("'--start' and '--size' cannot both be given");
    if (options.dpi > 0 && !options.width)
        return Usage("'--dpi' goes with '--size'");
    return kExitSuccess;
}

vCString Wide(const std::string& utf8)
{
    vCString out;
    (void)out.SetFromUTF8(utf8); // short of memory the path is empty and the step fails with a message
    return out;
}

// The starting painting: a document, a new painting of the asked or the recorded size, or the one the
// application starts with. 0 or the failure.
int32_t PrepareStart(CHCRBackbone* backbone, const PlayOptions& options, const std::u16string& text)
{
    if (!options.start.empty()) {
        CProjectInfo source;
        source.sPath = Wide(Absolute(options.start));
        return backbone->OnMessage(ResourceIds::kMsgOpen, 0, reinterpret_cast<PXMsgWord>(&source), 0, 1);
    }
    int32_t width = options.width;
    int32_t height = options.height;
    if (!width && !HeaderSize(text, width, height))
        return kResultOK;
    if (const std::string problem = SizeProblem(width, height); !problem.empty()) {
        std::fprintf(stderr, "%s: the recording's painting of %d x %d cannot be made: %s (result %d)\n",
            options.script.c_str(), static_cast<int>(width), static_cast<int>(height), problem.c_str(),
            static_cast<int>(kResultOutOfMemory));
        return kResultOutOfMemory;
    }
    CProjectInfo info;
    info.nWidth = width;
    info.nHeight = height;
    info.sName = vCString(u"Played");
    if (options.dpi > 0)
        info.fResolution = options.dpi;
    if (int32_t result = backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0, 1))
        return result;
    // Played on any other painting, the script's cells would be taken for those of the asked size.
    const CCanvas* canvas = backbone->GetCanvas();
    return canvas->GetWidth() == width && canvas->GetHeight() == height ? kResultOK : kResultCreateFailure;
}

int PlayInApplication(const PlayOptions& options, const std::string& bytes, const std::u16string& text)
{
    CHCRApp app;
    host::HeadlessDisplay display(host::Screen::Tablet(2));
    VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
    display.RootView().AddSubview(controller.GetView());
    SetMainViewController(&controller);
    CPX3StartHost startHost;
    app.SetStartHost(&startHost);
    int code = kExitFailure;
    if (int32_t result = app.StartUp()) {
        std::fprintf(stderr, "pinxora: the player could not start (result %d)\n", static_cast<int>(result));
    } else if (auto* backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone()); !backbone || !backbone->GetCanvas()) {
        std::fprintf(stderr, "pinxora: the player has no canvas (result %d)\n", static_cast<int>(kResultUnavailable));
    } else if (int32_t result = PrepareStart(backbone, options, text)) {
        std::fprintf(stderr, "%s: the starting painting cannot be made or opened (result %d)\n",
            options.start.empty() ? options.script.c_str() : options.start.c_str(), static_cast<int>(result));
    } else {
        if (options.workers > 0)
            g_nWorkerCount = options.workers;
        // The folders allowed on the command line count for the canvas's own file reads too (the
        // tracing picture a script names).
        for (const std::string& folder : options.allowed)
            backbone->AllowFolder(Wide(folder));
        CScriptHeadlessRun run(backbone);
        if (options.seeded)
            run.SetSeed(options.seed);
        vCString path = Wide(Absolute(options.script));
        const auto started = std::chrono::steady_clock::now();
        const CScriptHeadlessRun::Outcome outcome = run.Play(bytes, std::u16string(path.View()));
        const double spentMs
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        CCanvas* canvas = backbone->GetCanvas();
        if (outcome == CScriptHeadlessRun::Outcome::NotAScript) {
            std::fprintf(stderr, "%s: not a script: no valid UTF-8 or UTF-16 text (result %d)\n",
                options.script.c_str(), static_cast<int>(kResultBadArgument));
        } else if (outcome == CScriptHeadlessRun::Outcome::ScriptError) {
            std::fprintf(stderr, "%s: the script stopped with an error (result %d)\n", options.script.c_str(),
                static_cast<int>(kResultBadArgument));
        } else {
            code = kExitSuccess;
            std::printf("played %llu ms of script in %.0f ms on %d workers; painting %d x %d\n",
                static_cast<unsigned long long>(run.GetScriptMs()), spentMs, static_cast<int>(g_nWorkerCount.load()),
                static_cast<int>(canvas->GetWidth()), static_cast<int>(canvas->GetHeight()));
            std::printf("cells: %016llx\n", static_cast<unsigned long long>(DigestPaintCells(canvas)));
        }
        // The picture and the painting are written after an error too: they show where it stopped.
        if (!options.picture.empty()) {
            vCFRef target(Wide(Absolute(options.picture)));
            if (int32_t result
                = backbone->OnMessage(ResourceIds::kMsgExport, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1)) {
                std::fprintf(
                    stderr, "%s: the picture cannot be written (result %d)\n", options.picture.c_str(), result);
                code = kExitFailure;
            }
        }
        if (!options.save.empty()) {
            CProjectInfo target;
            target.sPath = Wide(Absolute(options.save));
            vCFRef(target.sPath).GetBaseName(target.sName);
            if (int32_t result
                = backbone->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1)) {
                std::fprintf(stderr, "%s: the painting cannot be saved (result %d)\n", options.save.c_str(), result);
                code = kExitFailure;
            }
        }
    }
    if (CMacWindow* main = GetMainWindow())
        (void)main->Close(); // the player's window is never shown; closing it cannot lose anything
    SetMainViewController(nullptr);
    return code;
}

} // namespace

int RunPlay(int argc, char** argv)
{
    PlayOptions options;
    if (int usage = ParsePlay(argc, argv, options))
        return usage;
    std::string bytes;
    if (int32_t result = ReadWholeFile(options.script, bytes)) {
        std::fprintf(stderr,
            "%s: cannot read the script: it is missing, unreadable, too large or not a regular file "
            "(result %d)\n",
            options.script.c_str(), static_cast<int>(result));
        return kExitFailure;
    }
    std::u16string text;
    if (ScriptSource::Normalise(bytes, text)) {
        std::fprintf(stderr, "%s: not a script: no valid UTF-8 or UTF-16 text (result %d)\n", options.script.c_str(),
            static_cast<int>(kResultBadArgument));
        return kExitFailure;
    }
    // What killed runs left goes first: their private homes, and the temporary files of the picture and
    // the painting they were writing where this run writes them.
    (void)host::RemoveStaleRunFolders(kHomePrefix); // what cannot be removed now is tried again next time
    for (const std::string* target : { &options.picture, &options.save }) {
        if (!target->empty())
            (void)host::RemoveStaleTemporaries(Absolute(*target));
    }
    host::RunFolder home(kHomePrefix);
    if (home.Path().empty()) {
        std::fprintf(stderr, "pinxora: the player cannot make its folder in the temporary folder (result %d)\n",
            static_cast<int>(kResultCreateFailure));
        return kExitFailure;
    }
    host::SetHomeOverride(home.Path());
    ScriptPaths::ClearAllowedFolders();
    for (const std::string& folder : options.allowed) {
        vCString wide = Wide(folder);
        ScriptPaths::AllowFolder(std::u16string(wide.View()));
    }
    const int code = PlayInApplication(options, bytes, text);
    ScriptPaths::ClearAllowedFolders();
    host::SetHomeOverride("");
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pinxora: standard output: cannot write (result %d)\n", kResultEndOfData);
        return kExitFailure;
    }
    return code;
}

namespace {

// The recording chunk inside a painting document's recording container: its bytes, or a failure.
int32_t FindRecording(vCFile& stream, int64_t size, std::string& bytes)
{
    while (stream.Tell() < size) {
        ChunkHeader header;
        if (int32_t result = ReadChunkHeader(&stream, &header))
            return result;
        if (header.tag == 0xFF004280u) {
            const int64_t end = header.start + 12 + header.size;
            while (stream.Tell() + 12 <= end) {
                ChunkHeader inner;
                if (int32_t result = ReadChunkHeader(&stream, &inner, end))
                    return result;
                if (inner.tag == 0xFF004281u) {
                    if (inner.size > kMaxScriptBytes)
                        return kResultEndOfData;
                    bytes.resize(static_cast<size_t>(inner.size));
                    if (inner.size == 0)
                        return kResultOK;
                    const int64_t before = stream.Tell();
                    if (int32_t result = stream.ReadBytes(bytes.data(), static_cast<int32_t>(inner.size)))
                        return result;
                    return stream.Tell() - before == inner.size ? kResultOK : kResultEndOfData;
                }
                if (int32_t result = SkipChunk(&stream, inner))
                    return result;
            }
            return kResultKeyNotFound;
        }
        if (int32_t result = SkipChunk(&stream, header))
            return result;
    }
    return kResultKeyNotFound;
}

} // namespace

int RunExtract(int argc, char** argv)
{
    if (argc != 3)
        return Usage("extract takes one painting");
    const char* path = argv[2];
    vCFile stream;
    if (int32_t result = stream.Open(std::string_view(path), vCFile::kModeRead)) {
        std::fprintf(stderr,
            "%s: cannot open the painting: it is missing, unreadable or not a regular file (result %d)\n", path,
            result);
        return kExitFailure;
    }
    // The two header lines and the version word come before the chunks.
    static constexpr std::string_view kSignature = "Corvid Atelier Project file. \r\n";
    char head[256] = {};
    (void)stream.ReadBytes(head, static_cast<int32_t>(sizeof head)); // a short file gives what it has
    const int64_t got = stream.Tell();
    const std::string_view bytes(head, static_cast<size_t>(got > 0 && got <= 256 ? got : 0));
    const size_t lineEnd = bytes.find("\r\n", kSignature.size());
    if (bytes.substr(0, kSignature.size()) != kSignature || lineEnd == std::string_view::npos
        || lineEnd + 6 > bytes.size()) {
        std::fprintf(stderr, "%s: not a painting document (result %d)\n", path, static_cast<int>(kResultNotOpen));
        return kExitFailure;
    }
    std::string recording;
    int32_t result = stream.Seek(static_cast<int64_t>(lineEnd + 6));
    if (result == kResultOK)
        result = FindRecording(stream, stream.GetSize(), recording);
    if (result == kResultKeyNotFound) {
        std::fprintf(stderr, "%s: the painting carries no recording (result %d)\n", path, static_cast<int>(result));
        return kExitFailure;
    }
    std::u16string text;
    if (result == kResultOK && ScriptSource::Normalise(recording, text))
        result = kResultBadArgument;
    if (result) {
        std::fprintf(stderr, "%s: the painting's recording is damaged (result %d)\n", path, static_cast<int>(result));
        return kExitFailure;
    }
    // Written as UTF-8 with plain line ends; the player reads it back as it is.
    std::u16string lf;
    lf.reserve(text.size());
    for (char16_t c : text) {
        if (c != u'\r')
            lf.push_back(c);
    }
    vCString wide;
    (void)wide.AssignUnits(lf.data(), static_cast<int32_t>(lf.size()));
    const std::string utf8 = wide.ToUTF8();
    if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "pinxora: standard output: cannot write (result %d)\n", kResultEndOfData);
        return kExitFailure;
    }
    return kExitSuccess;
}
