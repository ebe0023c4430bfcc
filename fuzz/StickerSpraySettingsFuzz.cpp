// Fuzzes the sticker spray's settings reader: the tagged records of its settings block (the sheet
// identifier, the carried sheet record, the setting counts, the weights block and the single values),
// as tool presets and paintings from other people hold them. The whole input is one block. Two
// properties are checked beyond the sanitizers' own:
// - a read that fails leaves the spray exactly as it was (the block it writes is unchanged);
// - a read that succeeds leaves a spray whose own block reads back into a fresh spray and is written
//   again byte for byte.
//
// Budget: inputs above 64 KiB are skipped. Every read is bounded by its record and the block, and a
// carried sheet is read out of a copy of its record only, so nothing larger than the input is
// allocated.
//
// Links: px_stickers

#include "FuzzSupport.h"

#include <foundation/vCMemFile.h>

#include <stickers/CStickerGun.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

std::vector<uint8_t> BlockOf(CStickerGun& spray)
{
    vCMemFile stream;
    if (spray.WriteToolSettings(&stream) != 0)
        __builtin_trap(); // a spray could not write its own block
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    CStickerGun spray;
    const std::vector<uint8_t> before = BlockOf(spray);
    fuzz::InputStream input(data, size);
    if (spray.ReadToolSettings(&input.Stream(), static_cast<int32_t>(size)) != 0) {
        if (BlockOf(spray) != before)
            __builtin_trap(); // a refused block changed the spray
        return 0;
    }
    const std::vector<uint8_t> accepted = BlockOf(spray);
    vCMemFile again;
    if (again.WriteBytes(accepted.data(), static_cast<int32_t>(accepted.size())) != 0 || again.Rewind() != 0)
        __builtin_trap();
    CStickerGun second;
    if (second.ReadToolSettings(&again, static_cast<int32_t>(accepted.size())) != 0 || BlockOf(second) != accepted)
        __builtin_trap(); // our own block did not read back to itself
    return 0;
}
