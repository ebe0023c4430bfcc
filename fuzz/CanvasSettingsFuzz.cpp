// Fuzzes the reader of the canvas-settings block of a painting document (0xFF003E00: the canvas grain
// picture, the paper values, the coloured paper chunk 0xFF004400 with its own grain, the grain offset
// and the paper name) through the layer stack, once as written and once loaded at twice the size. An
// accepted block must write again, that output must read again, and the values read back (every bit
// of the floats, the name, the offsets; the coloured paper's values when it has a grain, since only
// then is its chunk written) must be the same.
//
// Budget: inputs above 1 MiB are skipped, and so are inputs holding a PNG header that announces more
// than 4096 pixels a side or a JPEG start marker, so one input decodes at most two grains of 4096 x
// 4096 (16 MB and 64 MB). The pictures themselves are fuzzed by ImageCodec.
//
// Links: px_canvas

#include "FuzzSupport.h"

#include <canvas/CColouredPaperInfo.h>
#include <canvas/CLayerManager.h>

#include <foundation/CMemBlock.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 20;
constexpr uint32_t kMaxSide = 4096;

// Whether the input holds a picture larger than the budget (or one the budget cannot bound).
bool TooLarge(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 3 <= size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i + 2] == 0xFF)
            return true;
        if (i + 12 <= size && std::memcmp(data + i, "IHDR", 4) == 0) {
            auto be32 = [&](size_t at) {
                return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16
                    | static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
            };
            if (be32(i + 4) > kMaxSide || be32(i + 8) > kMaxSide)
                return true;
        }
    }
    return false;
}

int32_t Read(CLayerManager& stack, const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!fuzz::CopyInput(&block, data, size))
        return 5;
    vCMemFile stream(&block);
    return stack.ReadCanvasSettings(&stream);
}

std::vector<uint8_t> Written(CLayerManager& stack)
{
    vCMemFile stream;
    if (stack.WriteCanvasSettings(&stream, true) != 0)
        __builtin_trap(); // what was read could not be written
    return fuzz::BytesOf(stream);
}

// The values of the paper as bits, so that NaNs compare by their bits.
std::vector<uint32_t> Values(const CLayerManager& stack)
{
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const CColouredPaperInfo& paper = stack.GetPaperInfo();
    std::vector<uint32_t> out { stack.GetPaperColour(), bits(stack.GetPaperShine()), bits(stack.GetPaperReflect()),
        bits(stack.GetPaperOpacity()), bits(stack.GetPaperDepth()), bits(stack.GetPaperScale()),
        static_cast<uint32_t>(stack.GetPaperFlag()), bits(stack.GetGrainOffset().x), bits(stack.GetGrainOffset().y),
        paper.pGrain ? 1u : 0u };
    // The coloured paper is written only with a grain, so its values survive only with one.
    if (paper.pGrain) {
        for (float f : { paper.fScale, paper.ptOffset.x, paper.ptOffset.y, paper.fStrength })
            out.push_back(bits(f));
    }
    const vCString& name = stack.GetPaperName();
    for (int32_t i = 0; i < name.Length(); ++i)
        out.push_back(name[i]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput || TooLarge(data, size))
        return 0;
    static const int32_t registered = [] {
        ClearRegisteredFileTypes();
        return RegisterImageFileTypes();
    }();
    (void)registered;

    CLayerManager scaled;
    scaled.SetReaderState(true, 2.0f);
    Read(scaled, data, size);

    CLayerManager first;
    if (Read(first, data, size) != 0)
        return 0;
    const std::vector<uint8_t> once = Written(first);
    CLayerManager second;
    if (Read(second, once.data(), once.size()) != 0)
        __builtin_trap(); // our own output was refused
    if (Values(second) != Values(first))
        __builtin_trap(); // the values did not survive writing and reading
    return 0;
}
