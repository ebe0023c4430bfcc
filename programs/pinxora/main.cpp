// The pinxora command. Until the painting application stands, it shows what stands: without a command
// it opens the painting window (the tablet's screen in a desktop window, where the mouse makes the
// fingers and strokes leave a trail); "chunks" lists the tagged chunks of a file (a painting document
// after its text header, a settings file, a tool preset, a gradient) with their offsets and sizes.
#include "PaintingWindow.h"

#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <PxVersion.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

void PrintUsage(FILE* out)
{
    std::fprintf(out,
        "usage: pinxora [--help] [--version] [chunks FILE [OFFSET]]\n"
        "  (no command)          open the painting window: a tablet screen of 1024 x 768 points where\n"
        "                        the mouse makes fingers (needs a display)\n"
        "  chunks FILE [OFFSET]  list the tagged chunks of FILE, starting OFFSET bytes in (default 0)\n");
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

int ListChunks(const char* path, long long offset)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open the file (result 14)\n", path);
        return kExitFailure;
    }
    std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        std::fprintf(stderr, "%s: the file is too large to list (result 10)\n", path);
        return kExitFailure;
    }
    vCMemFile stream;
    int32_t result = stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (result == 0)
        result = stream.Seek(offset);
    if (result != 0) {
        std::fprintf(stderr, "%s: cannot read the file (result %d)\n", path, result);
        return kExitFailure;
    }
    int count = 0;
    while (!stream.IsEOF()) {
        ChunkHeader header;
        result = ReadChunkHeader(&stream, &header);
        if (result != 0) {
            std::fprintf(stderr, "%s: broken chunk at offset %lld (result %d)\n", path,
                static_cast<long long>(stream.Tell()), result);
            return kExitFailure;
        }
        std::printf("%10lld  '%s'  %lld bytes\n", static_cast<long long>(header.start), TagText(header.tag).c_str(),
            static_cast<long long>(header.size));
        SkipChunk(&stream, header);
        ++count;
    }
    std::printf("%d chunks\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pinxora " PX_VERSION_STRING "\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "chunks") == 0) {
        long long offset = 0;
        if (argc == 4) {
            char* end = nullptr;
            offset = std::strtoll(argv[3], &end, 10);
            if (!end || *end || offset < 0) {
                PrintUsage(stderr);
                return kExitUsage;
            }
        }
        return ListChunks(argv[2], offset);
    }
    if (argc == 1)
        return RunPaintingWindow();
    PrintUsage(stderr);
    return kExitUsage;
}
