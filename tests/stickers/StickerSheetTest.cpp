// Sticker sheets: the record round-trips byte for byte, damaged or unusual records read as the format
// says, the quick reader, preparation and the sheet table's handles.

#include "StickerTestSupport.h"

#include <foundation/vCMemFile.h>

#include <stickers/StickerRecords.h>
#include <stickers/StickerSheetTable.h>

#include <foundation/Verify.h>
#include <foundation/vCStringTable.h>
#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using stickertest::MakeImage;

// An application whose string table holds the sheet file's header text.
class SheetHeaderApp : public StandInApp {
public:
    // Fills the table while the application is being made, so a test needs no further setup than
    // keeping this object alive.
    SheetHeaderApp()
    {
        // The braced list is evaluated left to right, so the writes and seeks run in the order
        // they stand. Seeking back 2 bytes after a string makes the next write cover the string's
        // last two bytes, and SetSize drops those of the last string.
        vCMemFile file;
        // The string table's record: the id, a 0 word, the key and the text, each ending in CR LF.
        const int32_t results[] = { file.WriteULong(CStickerSheet::kHeaderTextId), file.WriteULong(0),
            file.WriteString(vCString(u"key"), 1), file.Seek(file.Tell() - 2), file.WriteString(vCString(u"Sheet"), 1),
            file.Seek(file.Tell() - 2), file.SetSize(file.Tell()), table.ReadFromStream(&file, 1) };
        // A failed step does not stop the ones after it: the whole list has run by now, and the
        // results are judged together.
        for (int32_t result : results)
            VERIFY(result == kResultOK && "the header text's string table is built in memory");
    }
    // The pointer leads into this object, so it is good for as long as the application lives.
    vCStringTable* GetStringTable() override { return &table; }
    vCStringTable table;
};
using stickertest::MakeTwoStickerSheet;
using stickertest::Pixels;

// Copies the file from byte 0 to its size, wherever the stream position stands, so no Rewind is
// needed first.
std::vector<uint8_t> Bytes(vCMemFile& file)
{
    return std::vector<uint8_t>(file.Data(), file.Data() + file.GetSize());
}

// The bare record, without the header text that a second argument of 1 puts in front. The sheet is
// not const because writing can change it: a sheet without an identifier has one afterwards.
std::vector<uint8_t> Written(CStickerSheet& sheet)
{
    vCMemFile file;
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(sheet.Write(&file, 0), kResultOK);
    return Bytes(file);
}

// A hand-made sheet record from sub-records, each {tag, length, payload}.
struct Sub {
    uint32_t tag;
    // The length in the sub-record's head is taken from this vector's size, so a sub-record made
    // here states its true length.
    std::vector<uint8_t> payload;
};

// The bytes are copied as they lie in memory, so the result is little-endian on a little-endian
// host: 4 becomes 04 00 00 00.
std::vector<uint8_t> Le32(int32_t v)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Eight bytes, a first and then b, the payload of the grid record (columns, rows) and of the size
// record (width, height).
std::vector<uint8_t> Pair(int32_t a, int32_t b)
{
    auto out = Le32(a);
    auto second = Le32(b);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Appends one record at the current position: the 12-byte head, then the payload. A failed ASSERT
// leaves just this helper; the caller goes on, with the test marked as failed.
void Put(vCMemFile& file, uint32_t tag, const std::vector<uint8_t>& payload)
{
    ASSERT_EQ(WriteStickerRecordHead(&file, tag, payload.size()), kResultOK);
    // An empty vector may have a null data pointer, so the write is left out for it and the record
    // is its head alone.
    if (!payload.empty())
        ASSERT_EQ(file.WriteBytes(payload.data(), static_cast<int32_t>(payload.size())), kResultOK);
}

// Wraps the sub-records in one sheet record and leaves the file at its start, ready for Read. The
// order of subs is kept, which matters because an index record applies to the sticker that follows
// it.
void WriteRecord(vCMemFile& file, const std::vector<Sub>& subs)
{
    // The sub-records go to a file of their own first, because the outer head needs their total
    // length before the payload is written.
    vCMemFile body;
    for (const Sub& sub : subs)
        Put(body, sub.tag, sub.payload);
    Put(file, CStickerSheet::kTagSheet, std::vector<uint8_t>(body.Data(), body.Data() + body.GetSize()));
    ASSERT_EQ(file.Rewind(), kResultOK);
}

// A valid sticker record of one 2 x 2 image in slot 0, from our own writer.
std::vector<uint8_t> StickerRecordBytes()
{
    // The sticker gets no sheet position, so a sheet read from these bytes has to work one out
    // from its grid.
    CSticker sticker;
    EXPECT_EQ(sticker.SetImage(0, MakeImage(2, 2, [](int32_t, int32_t) { return 0xFF112233u; })), kResultOK);
    vCMemFile file;
    // The writer puts a head of its own in front. It has to be cut off, or Put would add a second
    // one and the payload would start with a head instead of the sticker's data.
    EXPECT_EQ(sticker.Write(&file), kResultOK);
    // The payload after the 12-byte head.
    return std::vector<uint8_t>(file.Data() + 12, file.Data() + file.GetSize());
}

// Writes a sheet, reads the bytes into a second one and writes that again. Comparing the two
// outputs covers fields that have no check of their own below.
TEST(StickerSheet, RecordRoundTripsByteForByte)
{
    auto sheet = MakeTwoStickerSheet();
    const std::vector<uint8_t> first = Written(*sheet);
    vCMemFile file;
    ASSERT_EQ(file.WriteBytes(first.data(), static_cast<int32_t>(first.size())), kResultOK);
    ASSERT_EQ(file.Rewind(), kResultOK);
    CStickerSheet read;
    ASSERT_EQ(read.Read(&file), kResultOK);
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_EQ(read.StickerCount(), 2);
    EXPECT_EQ(read.GridColumns(), 2);
    EXPECT_EQ(read.Width(), 12);
    EXPECT_EQ(read.Name(), vCString(u"Two"));
    EXPECT_EQ(read.GetSticker(1)->Width(), 8);
    EXPECT_FLOAT_EQ(read.GetSticker(1)->SheetPosition().x, 0.75f);
    EXPECT_EQ(Written(read), first);
    // Reading a loaded sheet changes nothing.
    ASSERT_EQ(file.Rewind(), kResultOK);
    EXPECT_EQ(read.Read(&file), kResultOK);
    // Rewind left the stream at 0 and it still stands there, so the second Read returned without
    // taking a byte.
    EXPECT_EQ(file.Tell(), 0);
}

TEST(StickerSheet, ZeroIdentifierGetsOneThatLaterWritesRepeat)
{
    auto sheet = MakeTwoStickerSheet();
    const uint8_t zero[16] {};
    sheet->SetIdentifier(zero);
    // Once the first write is done the sheet must hold an identifier of its own. If a write made a
    // new one without keeping it, the second output would differ from the first.
    const auto first = Written(*sheet);
    EXPECT_TRUE(sheet->HasIdentifier());
    EXPECT_EQ(Written(*sheet), first);
}

TEST(StickerSheet, InvalidStickersAreLeftOutWithTheirIndex)
{
    auto sheet = MakeTwoStickerSheet();
    // A 1-pixel-wide sticker is not valid: only sticker 0 is written.
    ASSERT_EQ(sheet->SetStickerImage(1, 0, MakeImage(1, 4, [](int32_t, int32_t) { return 0xFF00FF00u; })), kResultOK);
    vCMemFile file;
    ASSERT_EQ(sheet->Write(&file, 0), kResultOK);
    ASSERT_EQ(file.Rewind(), kResultOK);
    CStickerSheet read;
    ASSERT_EQ(read.Read(&file), kResultOK);
    // The sheet in memory still has two stickers; the file brings back one, so the invalid sticker
    // leaves no empty place behind.
    EXPECT_EQ(read.StickerCount(), 1);
}

TEST(StickerSheet, UnusualRecordsReadAsTheFormatSays)
{
    // One valid payload serves the cases that need a sticker; its 2 x 2 size is where the 6 x 4
    // sheet below comes from.
    const auto sticker = StickerRecordBytes();
    struct Case {
        const char* name;
        std::vector<Sub> subs;
        int32_t result;
        // A column or row count of -1 is what a sheet reports when no grid record was read; a
        // width and height of 0 go with the refused records.
        int32_t columns, rows, width, height, stickers;
    };
    // Grid values are held to 1..50, so 0 x 60 becomes 1 x 50. Where the size is left out, a cell
    // is as large as the largest sticker, 2 x 2: 3 columns give width 6 and 2 rows give height 4.
    // Index 4 gives a count of 5, as the places 0 to 3 before it count too. The skipped index
    // 50001 leaves index 1 in force, so the sticker lands there and the count is 2.
    const Case cases[] = {
        { "grid 0 x 60 reads as 1 x 50",
            { { CStickerSheet::kTagGrid, Pair(0, 60) }, { CStickerSheet::kTagSize, Pair(5, 5) } }, kResultOK, 1, 50, 5,
            5, 0 },
        { "size above 50000", { { CStickerSheet::kTagSize, Pair(50001, 5) } }, kResultEndOfData, -1, -1, 0, 0, 0 },
        { "no size at all", { { CStickerSheet::kTagFlag, Le32(1) } }, kResultEndOfData, -1, -1, 0, 0, 0 },
        { "grid without size takes cells of the largest sticker",
            { { CStickerSheet::kTagGrid, Pair(3, 2) }, { CStickerSheet::kTagIndex, Le32(4) },
                { CSticker::kTagSticker, sticker } },
            kResultOK, 3, 2, 6, 4, 5 },
        { "a sticker before any index is skipped",
            { { CSticker::kTagSticker, sticker }, { CStickerSheet::kTagSize, Pair(4, 4) } }, kResultOK, -1, -1, 4, 4,
            0 },
        { "an index out of range is skipped, then the sticker goes to the last index",
            { { CStickerSheet::kTagIndex, Le32(1) }, { CStickerSheet::kTagIndex, Le32(50001) },
                { CSticker::kTagSticker, sticker }, { CStickerSheet::kTagSize, Pair(4, 4) } },
            kResultOK, -1, -1, 4, 4, 2 },
        { "an identifier of 15 bytes is skipped",
            { { CStickerSheet::kTagIdentifier, std::vector<uint8_t>(15, 7) }, { CStickerSheet::kTagSize, Pair(4, 4) } },
            kResultOK, -1, -1, 4, 4, 0 },
    };
    for (const Case& c : cases) {
        vCMemFile file;
        WriteRecord(file, c.subs);
        // A new sheet for each case, because a sheet that is already loaded ignores Read.
        CStickerSheet sheet;
        EXPECT_EQ(sheet.Read(&file), c.result) << c.name;
        EXPECT_EQ(sheet.IsLoaded(), c.result == kResultOK) << c.name;
        EXPECT_EQ(sheet.GridColumns(), c.columns) << c.name;
        EXPECT_EQ(sheet.GridRows(), c.rows) << c.name;
        EXPECT_EQ(sheet.Width(), c.width) << c.name;
        EXPECT_EQ(sheet.Height(), c.height) << c.name;
        EXPECT_EQ(sheet.StickerCount(), c.stickers) << c.name;
        // No case has a 16-byte identifier record, so this also shows that reading makes up no
        // identifier and that the 15 bytes are not taken in part.
        EXPECT_FALSE(sheet.HasIdentifier()) << c.name;
    }
}

TEST(StickerSheet, GridCellCentresForStickersWithoutPosition)
{
    // Sticker 4 of a 3 x 2 grid of 2 x 2 cells: column 1, row 1; the sticker record carries the
    // writer's unset position (-1, -1).
    vCMemFile file;
    // No size record either: the sheet becomes 6 x 4 from the 2 x 2 sticker, and the centre is
    // worked out from that size.
    WriteRecord(file,
        { { CStickerSheet::kTagGrid, Pair(3, 2) }, { CStickerSheet::kTagIndex, Le32(4) },
            { CSticker::kTagSticker, StickerRecordBytes() } });
    CStickerSheet sheet;
    ASSERT_EQ(sheet.Read(&file), kResultOK);
    const vCRPoint centre = sheet.GetSticker(4)->SheetPosition();
    // A position is a fraction of the sheet. Column 1 starts at 1 * 6 / 3 = 2, half a cell adds 1,
    // and 3 / 6 gives 0.5; for the row, 1 * 4 / 2 + 1 = 3 and 3 / 4 gives 0.75.
    EXPECT_FLOAT_EQ(centre.x, (1 * 6 / 3.0f + 1) / 6);
    EXPECT_FLOAT_EQ(centre.y, (1 * 4 / 2.0f + 1) / 4);
}

TEST(StickerSheet, DamagedFramingGives16)
{
    auto sheet = MakeTwoStickerSheet();
    const auto bytes = Written(*sheet);
    struct Case {
        const char* name;
        size_t keep; // bytes kept of the record
        // Offset of the byte to overwrite with value; an offset at or past the kept bytes means
        // that nothing is patched.
        size_t patchAt;
        uint8_t value;
    };
    // Offset 12 + 4 + 7 passes the sheet record's 12-byte head and the first sub-record's 4-byte
    // tag, and lands on the last byte of its 8-byte length. As the lengths are little-endian, 0x7F
    // there makes the length enormous while its top bit stays clear.
    const Case cases[] = {
        { "wrong record tag", bytes.size(), 0, 0x01 },
        { "record longer than the stream", bytes.size() - 1, bytes.size(), 0 },
        { "first sub-record longer than the record", bytes.size(), 12 + 4 + 7, 0x7F },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
        // The second case cuts one byte and patches nothing: its offset is bytes.size(), one past
        // the shortened copy's end, and is stopped here.
        if (c.patchAt < damaged.size())
            damaged[c.patchAt] = c.value;
        vCMemFile file;
        ASSERT_EQ(file.WriteBytes(damaged.data(), static_cast<int32_t>(damaged.size())), kResultOK);
        ASSERT_EQ(file.Rewind(), kResultOK);
        CStickerSheet read;
        EXPECT_EQ(read.Read(&file), kResultEndOfData) << c.name;
        // A refused record must not leave the sheet marked as loaded, or a later Read would return
        // at once without reading.
        EXPECT_FALSE(read.IsLoaded()) << c.name;
    }
}

TEST(StickerSheet, QuickInfoSkipsStickersAndStopsAtTheFlag)
{
    auto sheet = MakeTwoStickerSheet();
    vCMemFile file;
    // The header is wanted here, as the quick reader starts by checking it.
    ASSERT_EQ(sheet->Write(&file, 1), kResultOK);
    ASSERT_EQ(file.Rewind(), kResultOK);
    StickerSheetQuickInfo info;
    ASSERT_EQ(CStickerSheet::ReadQuickInfo(&file, &info), kResultOK);
    // Our writer puts the flag record after the name: the quick reader gets only the identifier.
    EXPECT_EQ(std::memcmp(info.identifier, sheet->Identifier(), 16), 0);
    // The width is still 0, so the reader stopped before it came to the size record.
    EXPECT_EQ(info.width, 0);
    // The thumbnail belongs to the caller once the quick reader is done; delete does nothing if
    // there is none.
    delete info.thumbnail;

    // Without name and flag it finds the grid, thumbnail and size, and no sticker is decoded.
    // The header our writer puts in front of a sheet file, whatever the interface text is.
    vCMemFile headed;
    ASSERT_EQ(sheet->Write(&headed, 1), kResultOK);
    // The header's length is the difference between the file with a header and the bare record. It
    // is measured, not written down, because the text depends on the application that is running.
    const auto header = static_cast<int32_t>(headed.GetSize() - static_cast<int64_t>(Written(*sheet).size()));
    vCMemFile plain;
    ASSERT_EQ(plain.WriteBytes(headed.Data(), header), kResultOK);
    vCMemFile body;
    // The sticker payload of 3 bytes holds no picture, so a reader that tried to decode it could
    // not succeed.
    WriteRecord(body,
        { { CStickerSheet::kTagIdentifier, std::vector<uint8_t>(16, 9) }, { CStickerSheet::kTagGrid, Pair(2, 1) },
            { CStickerSheet::kTagSize, Pair(12, 4) }, { CStickerSheet::kTagIndex, Le32(0) },
            { CSticker::kTagSticker, { 1, 2, 3 } } });
    ASSERT_EQ(plain.WriteBytes(body.Data(), static_cast<int32_t>(body.GetSize())), kResultOK);
    ASSERT_EQ(plain.Rewind(), kResultOK);
    StickerSheetQuickInfo second;
    ASSERT_EQ(CStickerSheet::ReadQuickInfo(&plain, &second), kResultOK);
    // The value 9 comes from the hand-made record, so the answer is about this body and not about
    // the sheet whose header was borrowed.
    EXPECT_EQ(second.identifier[0], 9);
    EXPECT_EQ(second.width, 12);
    EXPECT_EQ(second.height, 4);
    delete second.thumbnail;
}

TEST(StickerSheet, QuickReaderRefusesAnotherHeaderTheFullReaderReadsFromTheStart)
{
    // Has to be alive before the sheet is written, because the header text is looked up in the
    // application's string table at that point.
    SheetHeaderApp app;
    auto sheet = MakeTwoStickerSheet();
    vCMemFile withHeader;
    ASSERT_EQ(sheet->Write(&withHeader, 1), kResultOK);
    // Six bytes are compared, the five letters and the literal's closing 0, so the header must be
    // zero-terminated in the file.
    EXPECT_EQ(std::memcmp(withHeader.Data(), "Sheet", 6), 0);
    ASSERT_EQ(withHeader.Rewind(), kResultOK);
    StickerSheetQuickInfo headed;
    EXPECT_EQ(CStickerSheet::ReadQuickInfo(&withHeader, &headed), kResultOK);
    delete headed.thumbnail;
    ASSERT_EQ(withHeader.Rewind(), kResultOK);
    CStickerSheet fromFile;
    // The full reader takes the same file from byte 0, so it steps over the header by itself.
    EXPECT_EQ(fromFile.Read(&withHeader), kResultOK);

    vCMemFile file;
    // Two bytes without a closing 0, put before a bare record, make a file that does not start
    // with the header text.
    ASSERT_EQ(file.WriteBytes("XY", 2), kResultOK);
    ASSERT_EQ(sheet->Write(&file, 0), kResultOK);
    ASSERT_EQ(file.Seek(2), kResultOK);
    // From byte 2 the record itself begins: its first byte is 0, so no header is taken.
    CStickerSheet read;
    EXPECT_EQ(read.Read(&file), kResultOK);
    ASSERT_EQ(file.Rewind(), kResultOK);
    StickerSheetQuickInfo info;
    EXPECT_EQ(CStickerSheet::ReadQuickInfo(&file, &info), kResultEndOfData);
    delete info.thumbnail;
}

TEST(StickerSheet, CopyAndNearestSticker)
{
    auto sheet = MakeTwoStickerSheet();
    // Copy hands over a new sheet, which the unique_ptr frees.
    std::unique_ptr<CStickerSheet> copy(CStickerSheet::Copy(sheet.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->Handle(), sheet->Handle());
    // The identifier is part of the record, so equal bytes mean that the copy keeps it; the handle
    // is the one thing that tells the two apart here.
    EXPECT_EQ(Written(*copy), Written(*sheet));
    EXPECT_EQ(copy->FindNearestSticker({ 0.3f, 0.5f }), 0);
    // Sticker 1 sits at x = 0.75, which is 0.15 from the point across the sheet, nearer than
    // sticker 0 on the left.
    EXPECT_EQ(copy->FindNearestSticker({ 0.9f, 0.0f }), 1);
    EXPECT_EQ(copy->FindNearestSticker({ 0.5f, 0.5f }), 0); // equal distances: the first wins
    CStickerSheet empty;
    EXPECT_EQ(empty.FindNearestSticker({ 0.5f, 0.5f }), -1);
}

TEST(StickerSheet, PreviewsDrawTheThumbnailOrOneStickerFitted)
{
    auto sheet = MakeTwoStickerSheet();
    CImage small(8, 8);
    EXPECT_EQ(sheet->RenderPreview(nullptr, -1, 0), kResultBadArgument);
    CImage none(0, 0);
    EXPECT_EQ(sheet->RenderPreview(&none, -1, 0), kResultBadArgument);
    auto at = [](CImage& image, int32_t x, int32_t y) {
        return Pixels(&image)[static_cast<size_t>(y * image.Width() + x)];
    };
    // Paints the image with a value that is not expected anywhere, so a pixel found clear later
    // was cleared by RenderPreview and not left over.
    auto fill = [](CImage& image) {
        CImNav nav(&image);
        for (int32_t y = 0; y < nav.Height(); ++y)
            for (int32_t x = 0; x < nav.Width(); ++x)
                nav.PixelRow(y)[x] = 0x12345678u;
    };

    // Mode 0: the sticker's own picture at its size, centred (sticker 0 has only its slot-4 image, the
    // first sticker stands for index -2); a missing sticker leaves the destination clear.
    struct Case {
        const char* name;
        int32_t index;
        uint32_t centre, corner;
    };
    const Case cases[] = {
        { "first sticker", -2, 0xFFFF0000u, 0 },
        { "sticker 0", 0, 0xFFFF0000u, 0 },
        { "no sticker 5", 5, 0, 0 },
    };
    for (const Case& c : cases) {
        // Filled again for each case, or the clear corner of the case before would pass for this
        // one's.
        fill(small);
        EXPECT_EQ(sheet->RenderPreview(&small, c.index, 0), kResultOK) << c.name;
        EXPECT_EQ(at(small, 0, 0), c.corner) << c.name;
        EXPECT_EQ(at(small, 4, 4), c.centre) << c.name;
    }
    // The 8 x 4 ramp fills rows 2..5 of the 8 x 8 preview unscaled.
    ASSERT_EQ(sheet->RenderPreview(&small, 1, 0), kResultOK);
    const std::vector<uint32_t> ramp = Pixels(static_cast<CImage*>(sheet->GetSticker(1)->GetImage(0)));
    for (int32_t x = 0; x < 8; ++x) {
        // A 4-row picture in 8 rows starts at row (8 - 4) / 2 = 2, so row 1 is the last clear row
        // above it.
        EXPECT_EQ(at(small, x, 1), 0u) << x;
        // Preview row 3 is the picture's row 1, which starts at element 8 of the 8-wide ramp.
        EXPECT_EQ(at(small, x, 3), ramp[static_cast<size_t>(8 + x)]) << x;
    }

    // Mode 1: rendered as a default placement 0.9 of the side: an opaque red middle, a clear edge.
    CImage large(40, 40);
    ASSERT_EQ(sheet->RenderPreview(&large, 0, 1), kResultOK);
    EXPECT_EQ(at(large, 20, 20), 0xFFFF0000u);
    // 0.9 x 40 = 36 leaves a margin of 2 pixels on each side, so the corner is outside the
    // sticker.
    EXPECT_EQ(at(large, 0, 0), 0u);

    // Index -1: the thumbnail (built on demand; the sheet's own 12 x 4 fits 400 x 400 unscaled), which
    // fits the 24 x 8 preview unscaled too, centred.
    CImage wide(24, 8);
    fill(wide);
    ASSERT_EQ(sheet->RenderPreview(&wide, -1, 0), kResultOK);
    ASSERT_NE(sheet->Thumbnail(), nullptr);
    ASSERT_EQ(sheet->Thumbnail()->Width(), 12);
    bool anyPaint = false;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            // The 12 x 4 thumbnail starts at (24 - 12) / 2 = 6 and (8 - 4) / 2 = 2, so it covers
            // columns 6 to 17 and rows 2 to 5.
            const bool inside = x >= 6 && x < 18 && y >= 2 && y < 6;
            const uint32_t expected = inside ? at(*sheet->Thumbnail(), x - 6, y - 2) : 0u;
            EXPECT_EQ(at(wide, x, y), expected) << x << "," << y;
            anyPaint = anyPaint || expected != 0;
        }
    // Without this, an empty thumbnail would match an empty preview pixel for pixel and the loop
    // would prove nothing.
    EXPECT_TRUE(anyPaint);
}

vCString Utf8(const std::string& text)
{
    vCString out;
    EXPECT_EQ(out.SetFromUTF8(text), kResultOK);
    return out;
}

TEST(StickerSheet, APreviewReadsAnUnloadedSheetFromItsFile)
{
    auto written = MakeTwoStickerSheet();
    vCMemFile file;
    ASSERT_EQ(written->Write(&file, 1), kResultOK);
    const std::string path = ::testing::TempDir() + "/preview-sheet.stk";
    {
        // The stream lives in a block of its own, so the file is flushed and closed before a sheet
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.Data()), static_cast<std::streamsize>(file.GetSize()));
        ASSERT_TRUE(out.good());
    }
    CImage preview(8, 8);
    CStickerSheet missing;
    missing.SetFilePath(Utf8(path + ".gone"));
    EXPECT_NE(missing.RenderPreview(&preview, 0, 0), kResultOK);
    EXPECT_FALSE(missing.IsLoaded());
    // The failed load must still leave the 8 x 8 preview clear, 64 zero pixels.
    EXPECT_EQ(Pixels(&preview), std::vector<uint32_t>(64, 0u));

    CStickerSheet sheet;
    sheet.SetFilePath(Utf8(path));
    ASSERT_EQ(sheet.RenderPreview(&preview, 0, 0), kResultOK);
    EXPECT_TRUE(sheet.IsLoaded());
    EXPECT_EQ(sheet.StickerCount(), 2);
    // Element 4 * 8 + 4 is the pixel at (4, 4), inside sticker 0's opaque red picture.
    EXPECT_EQ(Pixels(&preview)[4 * 8 + 4], 0xFFFF0000u);
    // Loaded once: a second call reads nothing, even with the file gone.
    std::remove(path.c_str());
    EXPECT_EQ(sheet.EnsureLoaded(), kResultOK);
}

TEST(StickerSheet, PrepareAveragesTheVisibleColour)
{
    struct Case {
        const char* name;
        int32_t w0, h0; // slot 0's size, 0 for none
        uint32_t top;
        int32_t w4, h4;
        uint32_t bottom;
        // The colour is weighted by alpha and comes back opaque: half-transparent red in the first
        // case gives full red. Nothing visible gives 0.
        uint32_t average;
    };
    const Case cases[] = {
        { "slot 0 only", 3, 3, 0x80FF0000u, 0, 0, 0, 0xFFFF0000u },
        { "slot 4 only", 0, 0, 0, 4, 4, 0xFF0000FFu, 0xFF0000FFu },
        { "opaque slot 0 over slot 4", 2, 2, 0xFF00FF00u, 5, 5, 0xFF0000FFu, 0xFF00FF00u },
        // A slot-0 image one pixel wide and high maps onto slot 4's first pixel (no division by 0).
        { "one-pixel slot 0 over slot 4", 1, 1, 0x00000000u, 3, 3, 0xFF102030u, 0xFF102030u },
        { "fully transparent", 2, 2, 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        CSticker sticker;
        if (c.w0)
            ASSERT_EQ(sticker.SetImage(0, MakeImage(c.w0, c.h0, [&](int32_t, int32_t) { return c.top; })), kResultOK);
        // A width of 0 leaves the slot empty, which is how the cases with a single image are made.
        if (c.w4)
            ASSERT_EQ(
                sticker.SetImage(4, MakeImage(c.w4, c.h4, [&](int32_t, int32_t) { return c.bottom; })), kResultOK);
        ASSERT_EQ(sticker.Prepare(), kResultOK) << c.name;
        EXPECT_EQ(sticker.AverageColour(), c.average) << c.name;
        EXPECT_TRUE(sticker.IsPrepared());
    }
}

TEST(StickerSheet, SetImageConvertsDepthsAndRefusesBadSlots)
{
    CSticker sticker;
    EXPECT_EQ(sticker.SetImage(8, MakeImage(2, 2, [](int32_t, int32_t) { return 0xFFFFFFFFu; })), kResultBadArgument);
    EXPECT_EQ(sticker.SetImage(0, nullptr), kResultBadArgument);
    // A colour image in a value slot becomes 8 bits; slot 4 decides the size over slot 0.
    ASSERT_EQ(sticker.SetImage(1, MakeImage(3, 2, [](int32_t, int32_t) { return 0xFF808080u; })), kResultOK);
    EXPECT_EQ(sticker.GetImage(1)->BitsPerPixel(), 8);
    ASSERT_EQ(sticker.SetImage(0, MakeImage(3, 2, [](int32_t, int32_t) { return 0xFF808080u; })), kResultOK);
    ASSERT_EQ(sticker.SetImage(4, MakeImage(5, 6, [](int32_t, int32_t) { return 0xFF808080u; })), kResultOK);
    // Slot 0 is set again after slot 4, so the size is seen to stay 5 x 6 whichever of the two was
    // set last.
    ASSERT_EQ(sticker.SetImage(0, MakeImage(3, 2, [](int32_t, int32_t) { return 0xFF808080u; })), kResultOK);
    EXPECT_EQ(sticker.Width(), 5);
    EXPECT_EQ(sticker.Height(), 6);
}

TEST(StickerSheetTable, FreedSheetsNeverResolveAgain)
{
    auto first = std::make_unique<CStickerSheet>();
    // The number is kept past the sheet's life on purpose; a stale handle is what the test is
    // about.
    const uint32_t handle = first->Handle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(StickerSheetTable::Resolve(handle), first.get());
    first.reset();
    EXPECT_EQ(StickerSheetTable::Resolve(handle), nullptr);
    // The next sheet reuses the slot under another generation.
    CStickerSheet second;
    EXPECT_NE(second.Handle(), handle);
    // Checked again while a new sheet is alive, when a table that went by the slot alone would
    // return second for the old handle.
    EXPECT_EQ(StickerSheetTable::Resolve(handle), nullptr);
    EXPECT_EQ(StickerSheetTable::Resolve(0), nullptr);
    EXPECT_EQ(StickerSheetTable::Resolve(0xFFFFFFFFu), nullptr);
}

} // namespace
