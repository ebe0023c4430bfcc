// Fuzzes the sticker spray's settings reader: the tagged records of its settings block (the sheet
// identifier, the carried sheet record, the setting counts, the weights block and the single values),
// as tool presets and paintings from other people hold them. The whole input is one block. Two
// properties are checked beyond the sanitizers' own:
// - a read that fails leaves the spray exactly as it was (the block it writes is unchanged);
// - a read that succeeds leaves a spray whose own block reads back whole into a fresh spray with the
//   same settings and a carried sheet of the same identifier.
//
// Budget: inputs above 64 KiB are skipped. Every read is bounded by its record and the block, and a
// carried sheet is read out of a copy of its record only, so nothing larger than the input is
// allocated.
//
// Links: px_stickers

#include "FuzzSupport.h"

#include <foundation/vCMemFile.h>

#include <stickers/CStickerGun.h>
#include <stickers/CStickerSheet.h>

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
    // Our own block reads back whole to the same settings and the same carried sheet (the sheet's own
    // record is the sticker-record harness's to check byte for byte).
    const std::vector<uint8_t> block = BlockOf(spray);
    vCMemFile again;
    if (again.WriteBytes(block.data(), static_cast<int32_t>(block.size())) != 0 || again.Rewind() != 0)
        __builtin_trap();
    CStickerGun second;
    if (second.ReadToolSettings(&again, static_cast<int32_t>(block.size())) != 0)
        __builtin_trap(); // our own block was refused
    if (std::memcmp(&second.GetSettings(), &spray.GetSettings(), sizeof(CStickerGun::SSettings)) != 0)
        __builtin_trap(); // the settings did not read back to themselves
    const CStickerSheet* a = spray.GetEmbeddedSheet();
    const CStickerSheet* b = second.GetEmbeddedSheet();
    if ((a == nullptr) != (b == nullptr) || (a && std::memcmp(a->Identifier(), b->Identifier(), 16) != 0))
        __builtin_trap(); // the carried sheet did not come back
    return 0;
}
