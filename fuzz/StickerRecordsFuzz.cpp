// Fuzzes the readers of sticker data from other people's paintings: the sticker-sheet record (with its
// sticker records and PNG images), the quick reader of sheet files, and a sticker layer's record with
// its instance chunk. The first byte picks the reader, the rest is its input. A sheet that reads must
// be a fixed point of writing and reading again; a refused layer record must leave the layer exactly
// as it was (its record written again gives the same bytes), an accepted one must read back to the
// same record.
//
// Budget: inputs above 8 KiB are skipped; pictures are decoded within the decoders' own side and load
// limits; a layer of 16 x 16 cells renders each instance into at most (16 + 2 x 160)^2 pixels, and
// 8 KiB hold at most a few hundred instance records.
//
// Links: px_stickers

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <stickers/CSticker.h>
#include <stickers/CStickerLayer.h>
#include <stickers/CStickerSheet.h>
#include <stickers/CStickerSheetSource.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 8 << 10;

std::vector<uint8_t> Bytes(vCMemFile& stream)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> SheetBytes(CStickerSheet& sheet)
{
    vCMemFile stream;
    if (sheet.Write(&stream, 0) != 0)
        __builtin_trap(); // a sheet that read could not be written
    return Bytes(stream);
}

std::vector<uint8_t> LayerBytes(CStickerLayer& layer)
{
    vCMemFile stream;
    if (layer.WriteToStream(&stream, 0, 0, nullptr, nullptr) != 0)
        __builtin_trap(); // our own layer could not be written
    return Bytes(stream);
}

// The input as a stream of its own block.
struct InputStream {
    InputStream(const uint8_t* data, size_t size)
    {
        if (!block.SetSize(static_cast<uint32_t>(size), 0))
            __builtin_trap();
        if (size)
            std::memcpy(block.GetData(), data, size);
    }
    CMemBlock block;
    vCMemFile stream { &block };
};

// One sheet of two small stickers that instance records can name.
class OneSheet : public CStickerSheetSource {
public:
    OneSheet()
    {
        for (int32_t i = 0; i < 2; ++i) {
            auto* image = new CImage(4 + i * 4, 4);
            CImNav nav(image);
            for (int32_t y = 0; y < nav.Height(); ++y)
                for (int32_t x = 0; x < nav.Width(); ++x)
                    nav.PixelRow(y)[x]
                        = 0xFF000000u | static_cast<uint32_t>(x * 40) << 8 | static_cast<uint32_t>(y * 60);
            if (sheet.SetStickerImage(i, i == 0 ? 4 : 0, image) != 0)
                __builtin_trap();
        }
        sheet.SetGrid(2, 1);
        sheet.SetSize(12, 4);
        const uint8_t id[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        sheet.SetIdentifier(id);
        sheet.UpdateLargestSticker();
    }
    CStickerSheet* FindSheet(const uint8_t identifier[16]) override
    {
        return std::memcmp(identifier, sheet.Identifier(), 16) == 0 ? &sheet : nullptr;
    }
    CStickerSheet sheet;
};

void FuzzSheet(const uint8_t* data, size_t size)
{
    InputStream input(data, size);
    CStickerSheet sheet;
    if (sheet.Read(&input.stream) != 0)
        return;
    const std::vector<uint8_t> first = SheetBytes(sheet);
    vCMemFile again;
    if (again.WriteBytes(first.data(), static_cast<int32_t>(first.size())) != 0 || again.Rewind() != 0)
        __builtin_trap();
    CStickerSheet second;
    if (second.Read(&again) != 0 || SheetBytes(second) != first)
        __builtin_trap(); // our own record did not read back to itself
}

void FuzzQuickInfo(const uint8_t* data, size_t size)
{
    InputStream input(data, size);
    StickerSheetQuickInfo info;
    (void)CStickerSheet::ReadQuickInfo(&input.stream, &info); // any answer is fine; nothing may break
    delete info.thumbnail;
}

void FuzzLayer(const uint8_t* data, size_t size)
{
    OneSheet sheets;
    CStickerLayer layer(nullptr, &sheets);
    if (layer.SetSize(16, 16) != 0)
        __builtin_trap();
    SStickerPlacement placement;
    InitStickerPlacement(&placement);
    placement.nSheet = sheets.sheet.Handle();
    placement.fX = 8.0f;
    placement.fY = 8.0f;
    placement.fSize = 12.0f;
    if (layer.InsertInstance(placement, 0, nullptr) != 0)
        __builtin_trap();
    const std::vector<uint8_t> before = LayerBytes(layer);
    InputStream input(data, size);
    LayerReadContext context;
    if (layer.ReadRecord(&input.stream, static_cast<int64_t>(size), nullptr, context) != 0) {
        if (LayerBytes(layer) != before)
            __builtin_trap(); // a refused record changed the layer
        return;
    }
    const std::vector<uint8_t> accepted = LayerBytes(layer);
    CStickerLayer second(nullptr, &sheets);
    if (second.SetSize(16, 16) != 0)
        __builtin_trap();
    vCMemFile again;
    if (again.WriteBytes(accepted.data(), static_cast<int32_t>(accepted.size())) != 0 || again.Rewind() != 0)
        __builtin_trap();
    if (second.ReadFromStream(&again, again.GetSize(), nullptr) != 0 || LayerBytes(second) != accepted)
        __builtin_trap(); // our own record did not read back to itself
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    switch (data[0] % 3) {
    case 0:
        FuzzSheet(data + 1, size - 1);
        break;
    case 1:
        FuzzQuickInfo(data + 1, size - 1);
        break;
    default:
        FuzzLayer(data + 1, size - 1);
        break;
    }
    return 0;
}
