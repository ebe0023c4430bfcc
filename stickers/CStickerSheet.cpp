/*
 * Stores, reads, writes and copies a sheet of stickers as one tagged record made of smaller tagged
 * sub-records. Write puts out an optional text header and then the body. Read walks the body and
 * passes each sub-record to ReadItem, and SettleGrid then fills in a size or positions the record
 * did not give. An index sub-record sets m_nIndexCursor, which names the sticker that the next
 * sticker record is read into, so the two have to come in that order. Each sheet holds a handle in
 * the sheet table from its constructor to its destructor.
 */
#include <stickers/CStickerSheet.h>

#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <foundation/vCStringTable.h>

#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <stickers/CSticker.h>
#include <stickers/StickerRecords.h>
#include <stickers/StickerSheetTable.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The sheet file's header text (interface text 279) as 8-bit characters. Without the text (no string
// table: the build's content compiler, tests) it is the text the program's immutable strings give it,
// so sheet files read the same everywhere.
std::string HeaderText()
{
    vCString text;
    vCAppServices* app = GetGlobalApp();
    if (vCStringTable* table = app ? app->GetStringTable() : nullptr)
        vCStringTable::GetString(text, *table, CStickerSheet::kHeaderTextId, 0);
    // A text that begins with %% counts as missing, just like an empty one, and the built-in text
    // takes its place.
    if (text.Length() == 0 || (text.Length() >= 2 && text[0] == u'%' && text[1] == u'%'))
        return CStickerSheet::kHeaderText;
    std::string bytes;
    // Keeps the low byte of each UTF-16 unit. Writing and checking a header both go through this
    // function, so they compare the same bytes as long as the interface text is the same.
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFFu));
    return bytes;
}

// Read takes records with or without a header and so asks for Optional. ReadQuickInfo and
// IsSheetFileStream expect a sheet file and ask for Required.
enum class HeaderRule { Optional, Required };

// Steps over the file header at the stream's position. Optional: a stream that does not begin with
// it is put back to its start. Required: a mismatch gives 16 (a stream no longer than the text
// expects no header).
int32_t SkipHeader(vCStream* stream, HeaderRule rule)
{
    const std::string text = HeaderText();
    const int64_t start = stream->Tell();
    const int64_t left = stream->GetSize() - start;
    // Without the interface text (no string table) files carry no header.
    if (text.empty() || left <= static_cast<int64_t>(text.size()))
        return kResultOK;
    // One byte more than the text, for the zero byte that Write puts after it: a header text of 21
    // characters takes 22 bytes.
    std::string read(text.size() + 1, '\0');
    if (int32_t result = stream->ReadExact(read.data(), static_cast<int32_t>(read.size())))
        return result;
    // The length test demands that the first zero byte stands right after the text. With 21
    // characters, a zero in byte 5 gives length 5 and a nonzero last byte gives 22, and both are
    // mismatches.
    const bool matches
        = read[0] != 0 && std::strlen(read.c_str()) == text.size() && read.compare(0, text.size(), text) == 0;
    if (matches)
        return kResultOK;
    // The stream is left behind the bytes just read, so a caller that wants to go on from the old
    // position has to seek back itself, as IsSheetFileStream does.
    if (rule == HeaderRule::Required)
        return kResultEndOfData;
    return stream->Seek(start);
}

// Reads two int32 values of a sub-record of at least 8 bytes.
int32_t ReadPair(vCStream* stream, int64_t length, int32_t* a, int32_t* b)
{
    if (length < 8)
        return kResultEndOfData;
    if (int32_t result = stream->ReadLong(a))
        return result;
    return stream->ReadLong(b);
}

// A sub-record's payload as a memory stream, for the image decoder.
int32_t ReadPayload(vCStream* stream, int64_t length, vCMemFile* payload)
{
    // ReadExact takes a 32-bit count, so a longer payload is refused before the cast could cut its
    // length.
    if (length <= 0 || length > INT32_MAX)
        return kResultEndOfData;
    if (int32_t result = payload->SetSize(length))
        return result;
    if (int32_t result = stream->ReadExact(payload->Data(), static_cast<int32_t>(length)))
        return result;
    return payload->Rewind();
}

// The name sub-record: UTF-16 units ending in CR LF (and a 0 unit in memory streams), which are
// dropped. Names longer than kMaxNameBytes are refused.
int32_t ReadName(vCStream* stream, int64_t length, vCString* name)
{
    constexpr int64_t kMaxNameBytes = 65536;
    if (length < 0 || length > kMaxNameBytes)
        return kResultEndOfData;
    // An odd last byte is not read: 7 bytes give 3 units. Read seeks to the end of the sub-record
    // afterwards, so the leftover byte does no harm.
    std::u16string units(static_cast<size_t>(length / 2), u'\0');
    if (!units.empty()) {
        if (int32_t result = stream->ReadExact(units.data(), static_cast<int32_t>(units.size() * 2)))
            return result;
    }
    while (!units.empty() && (units.back() == u'\0' || units.back() == u'\n' || units.back() == u'\r'))
        units.pop_back();
    // The name is converted into a local string first, so a failed read or conversion leaves the
    // caller's name as it was.
    vCString read;
    if (int32_t result = read.SetFromCFString(units))
        return result;
    *name = read;
    return kResultOK;
}

// Decodes into the image already there, or makes one when the pointer is null. The new image is
// stored through the pointer before decoding, so it belongs to the caller even when decoding
// fails.
int32_t DecodeThumbnail(vCStream* stream, int64_t length, CImage** thumbnail)
{
    if (!*thumbnail) {
        *thumbnail = new (std::nothrow) CImage();
        if (!*thumbnail)
            return kResultOutOfMemory;
    }
    vCMemFile payload;
    // A thumbnail that cannot be read is left as it is; only a decoding failure counts.
    if (ReadPayload(stream, length, &payload) != kResultOK)
        return kResultOK;
    return DecodeImageFromStream(&payload, *thumbnail);
}

} // namespace

CStickerSheet::CStickerSheet()
    : m_nHandle(StickerSheetTable::Register(this))
{
    VERIFY(m_nHandle != 0 && "delete sticker sheets that are no longer used: the sheet table holds 65535");
}

CStickerSheet::~CStickerSheet()
{
    // The handle is given up before the stickers are deleted, so that it no longer names a sheet
    // that is being taken apart.
    StickerSheetTable::Unregister(m_nHandle, this);
    ClearStickers();
}

void CStickerSheet::SetThumbnail(CImage* thumbnail)
{
    // Without this test, setting the current thumbnail again would delete it and keep the dangling
    // pointer.
    if (thumbnail == m_pThumbnail)
        return;
    delete m_pThumbnail;
    m_pThumbnail = thumbnail;
}

// Null means either an index out of range or a gap in the list, so callers have to test the result
// even below StickerCount. The sheet keeps ownership of the sticker.
CSticker* CStickerSheet::GetSticker(int32_t index) const
{
    return index >= 0 && index < m_aStickers.GetCount() ? m_aStickers[index] : nullptr;
}

void CStickerSheet::SetIdentifier(const uint8_t identifier[16])
{
    std::memcpy(m_aIdentifier, identifier, sizeof m_aIdentifier);
}

// Sixteen zero bytes stand for no identifier, which is what makes Write generate one.
bool CStickerSheet::HasIdentifier() const
{
    return std::any_of(std::begin(m_aIdentifier), std::end(m_aIdentifier), [](uint8_t b) { return b != 0; });
}

void CStickerSheet::SetSize(int32_t width, int32_t height)
{
    m_nWidth = width;
    m_nHeight = height;
}

// Takes the values unchecked. WriteBody and SettleGrid treat a grid with either value below 1 as
// no grid, and ReadItem clamps what it reads before calling this.
void CStickerSheet::SetGrid(int32_t columns, int32_t rows)
{
    m_nGridColumns = columns;
    m_nGridRows = rows;
}

// Leaves the identifier, the names, the file path, the flag and m_nIndexCursor alone. Read and
// InitFromImage depend on this as their clean start and reset or replace the others they need
// themselves.
void CStickerSheet::ClearStickers()
{
    for (CSticker* sticker : m_aStickers)
        delete sticker;
    (void)m_aStickers.SetSize(0); // shrinking to nothing frees the list and cannot fail
    delete m_pThumbnail;
    m_pThumbnail = nullptr;
    m_nGridColumns = -1;
    m_nGridRows = -1;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nLargestWidth = 0;
    m_nLargestHeight = 0;
    m_bLoaded = 0;
}

// The result never goes down: if a sticker 200 wide gives way to one 100 wide, the largest width
// stays 200 until ClearStickers sets it to 0.
void CStickerSheet::UpdateLargestSticker()
{
    for (const CSticker* sticker : m_aStickers) {
        if (!sticker)
            continue;
        m_nLargestWidth = std::max(m_nLargestWidth, sticker->Width());
        m_nLargestHeight = std::max(m_nLargestHeight, sticker->Height());
    }
}

// The index must already be checked to lie in 0 to kMaxStickerIndex, which SetStickerImage and the
// index case of ReadItem do. With 3 entries and index 5 the list grows to 6, entries 3 and 4
// become gaps and entry 5 gets a new sticker.
int32_t CStickerSheet::EnsureSticker(int32_t index)
{
    if (index >= m_aStickers.GetCount()) {
        const int32_t old = m_aStickers.GetCount();
        if (int32_t result = m_aStickers.SetSize(index + 1))
            return result;
        // New entries must be null before anything can fail, because ClearStickers deletes
        // whatever the list holds and the loops skip only null entries.
        for (int32_t i = old; i <= index; ++i)
            m_aStickers[i] = nullptr;
    }
    if (!m_aStickers[index]) {
        m_aStickers[index] = new (std::nothrow) CSticker();
        if (!m_aStickers[index])
            return kResultOutOfMemory;
    }
    return kResultOK;
}

int32_t CStickerSheet::SetStickerImage(int32_t index, int32_t slot, CImageBase* image)
{
    // Takes ownership at once, so the early returns below delete the image instead of leaking it.
    std::unique_ptr<CImageBase> given(image);
    if (index < 0 || index > kMaxStickerIndex)
        return kResultBadArgument;
    if (int32_t result = EnsureSticker(index))
        return result;
    return m_aStickers[index]->SetImage(slot, given.release());
}

// Compares squared distances, which gives the same order without taking roots. For a point (0.4,
// 0.5), a sticker at (0.25, 0.5) scores 0.0225 and one at (0.75, 0.5) scores 0.1225, so the first
// wins. The point must use the units of the sheet positions; SettleGrid and InitFromImage set
// these as fractions of the sheet's width and height.
int32_t CStickerSheet::FindNearestSticker(const vCRPoint& point) const
{
    double best = 1e23;
    int32_t found = -1;
    for (int32_t i = 0; i < m_aStickers.GetCount(); ++i) {
        const CSticker* sticker = m_aStickers[i];
        if (!sticker)
            continue;
        const double dx = static_cast<double>(sticker->SheetPosition().x) - static_cast<double>(point.x);
        const double dy = static_cast<double>(sticker->SheetPosition().y) - static_cast<double>(point.y);
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

int32_t CStickerSheet::InitFromImage(CImageBase* image)
{
    std::unique_ptr<CImageBase> given(image);
    // Checked before ClearStickers, so a null or invalid image leaves the sheet's present contents
    // untouched.
    if (!image || !image->IsValid())
        return kResultBadArgument;
    ClearStickers();
    SetGrid(1, 1);
    // The size is taken now because the image is given away in the next step and must not be
    // touched after that.
    const int32_t width = image->Width(), height = image->Height();
    if (int32_t result = SetStickerImage(0, 4, given.release()))
        return result;
    m_aStickers[0]->SetSheetPosition({ 0.5f, 0.5f });
    m_nLargestWidth = m_nWidth = width;
    m_nLargestHeight = m_nHeight = height;
    // The contents are new, so the sheet gets a new identifier even if it had one; sheets are
    // looked up by it.
    if (int32_t result = GenerateUUID(m_aIdentifier))
        return result;
    return BuildThumbnail();
}

// --- The record. ---

int32_t CStickerSheet::Write(vCStream* stream, int32_t header)
{
    if (!stream)
        return kResultBadArgument;
    if (header && !HeaderText().empty()) {
        const std::string text = HeaderText();
        // The added 1 writes the string's terminating zero, which SkipHeader demands.
        if (int32_t result = stream->WriteBytes(text.c_str(), static_cast<int32_t>(text.size() + 1)))
            return result;
    }
    if (!HasIdentifier()) {
        if (int32_t result = GenerateUUID(m_aIdentifier))
            return result;
    }
    // The body's length is not known until WriteBody is done, so sizeField carries the place of
    // the size from BeginGroupChunk to EndGroupChunk. An error in between returns with the record
    // unfinished in the stream.
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kTagSheet, &sizeField))
        return result;
    if (int32_t result = WriteBody(stream))
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t CStickerSheet::WriteBody(vCStream* stream)
{
    if (int32_t result = WriteBytesChunk(stream, kTagIdentifier, m_aIdentifier, 16))
        return result;
    if (int32_t result = WriteStringChunk(stream, kTagName, m_sName))
        return result;
    if (int32_t result = WriteLongChunk(stream, kTagFlag, m_nFlag != 0 ? 1 : 0))
        return result;
    // A missing grid is left out rather than written as -1, because ReadItem clamps to at least 1
    // and would turn it into a 1 x 1 grid.
    if (m_nGridColumns >= 1 && m_nGridRows >= 1) {
        if (int32_t result = WriteStickerRecordHead(stream, kTagGrid, 8))
            return result;
        if (int32_t result = stream->WriteLong(m_nGridColumns))
            return result;
        if (int32_t result = stream->WriteLong(m_nGridRows))
            return result;
    }
    if (!m_pThumbnail) {
        // A sheet whose thumbnail cannot be drawn is still written, without one.
        (void)BuildThumbnail();
    }
    if (m_pThumbnail && m_pThumbnail->IsValid()) {
        if (int32_t result = WriteStickerImageRecord(stream, kTagThumbnail, m_pThumbnail))
            return result;
    }
    // The size is written even when it is 0. ReadItem refuses such a size, and the reader then has
    // to derive one from the grid or fail.
    if (int32_t result = WriteStickerRecordHead(stream, kTagSize, 8))
        return result;
    if (int32_t result = stream->WriteLong(m_nWidth))
        return result;
    if (int32_t result = stream->WriteLong(m_nHeight))
        return result;
    // Each sticker follows its own index, so gaps survive: stickers at 0 and 3 are written as two
    // pairs and read back with entries 1 and 2 null. Invalid stickers are dropped.
    for (int32_t i = 0; i < m_aStickers.GetCount(); ++i) {
        CSticker* sticker = m_aStickers[i];
        if (!sticker || !sticker->IsValid())
            continue;
        if (int32_t result = WriteLongChunk(stream, kTagIndex, i))
            return result;
        if (int32_t result = sticker->Write(stream))
            return result;
    }
    return kResultOK;
}

namespace {

// Reads the head of a sheet record: base, where its body starts, and length, the body's length. 16 when
// the record is not a sheet or its body would run past the stream's end.
int32_t ReadSheetHead(vCStream* stream, int64_t& base, int64_t& length)
{
    StickerRecordHead head;
    if (int32_t result = ReadStickerRecordHead(stream, &head))
        return result;
    base = stream->Tell();
    // The length is compared unsigned against the bytes left, so a huge value is refused before it
    // becomes a signed length. After this, base plus length cannot pass the end of the stream.
    if (head.tag != CStickerSheet::kTagSheet || head.length > static_cast<uint64_t>(stream->GetSize() - base))
        return kResultEndOfData;
    length = static_cast<int64_t>(head.length);
    return kResultOK;
}

} // namespace

int32_t CStickerSheet::Read(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    if (m_bLoaded)
        return kResultOK;
    if (int32_t result = SkipHeader(stream, HeaderRule::Optional))
        return result;
    std::memset(m_aIdentifier, 0, sizeof m_aIdentifier);
    m_nGridColumns = m_nGridRows = -1;
    m_sName = vCString();
    int64_t base = 0;
    int64_t length = 0;
    if (int32_t result = ReadSheetHead(stream, base, length))
        return result;
    const int64_t end = base + length;
    // ClearStickers does not reset the cursor, and an index left from an earlier read would give a
    // home to a sticker record that has no index of its own.
    m_nIndexCursor = -1;
    ClearStickers();
    int64_t consumed = 0;
    // The variable consumed counts heads and payloads from base and advances by the declared
    // lengths, not by what ReadItem actually read.
    while (consumed < length) {
        StickerRecordHead item;
        // Bad framing means too few bytes for a head, an unreadable head, or a payload longer than
        // the rest of the body. No later sub-record can be located then, so reading stops.
        if (length - consumed < kStickerRecordHead || ReadStickerRecordHead(stream, &item) != kResultOK
            || item.length > static_cast<uint64_t>(length - consumed - kStickerRecordHead)) {
            // Even so the stream is moved behind the whole record, so that a caller can carry on
            // with whatever follows it.
            const int32_t seek = stream->Seek(end);
            return seek ? seek : kResultEndOfData;
        }
        // A damaged sub-record is skipped; the sheet reads on.
        (void)ReadItem(stream, item.tag, static_cast<int64_t>(item.length));
        consumed += static_cast<int64_t>(item.length) + kStickerRecordHead;
        // Seeking to the computed position is what makes skipping work: a size record with 12
        // payload bytes has 8 read and 4 passed over, and a sub-record that failed halfway is left
        // behind too.
        if (int32_t result = stream->Seek(base + consumed))
            return result;
    }
    // Runs after the loop because it needs the grid and the largest sticker size, which are final
    // only once every sub-record has been seen.
    SettleGrid();
    if (m_nWidth < 1 || m_nHeight < 1)
        return kResultEndOfData;
    const int32_t seek = stream->Seek(end);
    if (seek == kResultOK)
        m_bLoaded = 1;
    return seek;
}

// Does nothing without a grid. A 4 x 2 grid whose largest sticker is 100 x 80 gives a sheet of 400
// x 160 if no size was read.
void CStickerSheet::SettleGrid()
{
    if (m_nGridColumns < 1 || m_nGridRows < 1)
        return;
    if (m_nWidth < 1 || m_nHeight < 1) {
        // At most 50 cells of at most 50000 pixels: the products fit in 32 bits.
        m_nWidth = m_nGridColumns * m_nLargestWidth;
        m_nHeight = m_nGridRows * m_nLargestHeight;
    }
    if (m_nWidth < 1 || m_nHeight < 1)
        return;
    for (int32_t i = 0; i < m_aStickers.GetCount(); ++i) {
        CSticker* sticker = m_aStickers[i];
        // Only a position of exactly (-1, -1) counts as missing; one with just a single coordinate
        // at -1 is kept.
        if (!sticker || sticker->SheetPosition().x != -1.0f || sticker->SheetPosition().y != -1.0f)
            continue;
        // Cells are numbered row by row: in a 4 x 2 grid, index 5 is column 1, row 1.
        const int32_t column = i % m_nGridColumns, row = i / m_nGridColumns;
        // The sticker's centre is half its own size from the cell's top left corner, as a fraction
        // of the sheet. On a 400 x 160 sheet with a 4 x 2 grid, index 5 at 100 x 80 gets x = (100
        // + 50) / 400 = 0.375 and y = (80 + 40) / 160 = 0.75. A sticker only 60 wide gets x =
        // 0.325.
        const double x = (static_cast<double>(column) * m_nWidth / m_nGridColumns + sticker->Width() * 0.5) / m_nWidth;
        const double y = (static_cast<double>(row) * m_nHeight / m_nGridRows + sticker->Height() * 0.5) / m_nHeight;
        // The clamp matters for stickers beyond the grid: index 8 of a 4 x 2 grid falls in row 2,
        // where y comes to 1.25 and is held to 1.
        sticker->SetSheetPosition(
            { static_cast<float>(std::clamp(x, 0.0, 1.0)), static_cast<float>(std::clamp(y, 0.0, 1.0)) });
    }
}

// Starts with the stream just behind the sub-record's head. It need not consume the whole payload,
// since Read repositions the stream and ignores the result. Unknown tags give 0 and are passed
// over.
int32_t CStickerSheet::ReadItem(vCStream* stream, uint32_t tag, int64_t length)
{
    int32_t a = 0, b = 0;
    switch (tag) {
    case CSticker::kTagSticker:
        return ReadStickerItem(stream, length);
    case kTagGrid:
        if (int32_t result = ReadPair(stream, length, &a, &b))
            return result;
        SetGrid(std::clamp(a, 1, kMaxGrid), std::clamp(b, 1, kMaxGrid));
        return kResultOK;
    case kTagIndex:
        if (length < 4)
            return kResultEndOfData;
        if (int32_t result = stream->ReadLong(&a))
            return result;
        if (a < 0 || a > kMaxStickerIndex)
            return kResultEndOfData;
        m_nIndexCursor = a;
        return kResultOK;
    case kTagThumbnail:
        return DecodeThumbnail(stream, length, &m_pThumbnail);
    case kTagIdentifier:
        if (length != 16)
            return kResultBadArgument;
        return stream->ReadExact(m_aIdentifier, 16);
    case kTagSize:
        if (int32_t result = ReadPair(stream, length, &a, &b))
            return result;
        // A refused size leaves the 0 x 0 set by ClearStickers, or an earlier accepted size, in
        // place. The upper limit also bounds the sizes later code calculates with.
        if (a < 1 || a > kMaxSide || b < 1 || b > kMaxSide)
            return kResultEndOfData;
        SetSize(a, b);
        return kResultOK;
    case kTagName:
        return ReadName(stream, length, &m_sName);
    case kTagFlag:
        if (length < 4)
            return kResultEndOfData;
        if (int32_t result = stream->ReadLong(&a))
            return result;
        m_nFlag = a != 0 ? 1 : 0;
        return kResultOK;
    default:
        return kResultOK;
    }
}

int32_t CStickerSheet::ReadStickerItem(vCStream* stream, int64_t length)
{
    // A sticker record before any index record names no sticker: it is skipped.
    if (m_nIndexCursor < 0)
        return kResultEndOfData;
    // The cursor is not advanced here, so a second sticker record under the same index is read
    // into the same sticker.
    const int32_t index = m_nIndexCursor;
    if (int32_t result = EnsureSticker(index))
        return result;
    // The sticker reads its own record head, which Read has already consumed, so the stream steps
    // back over it and the length passed on grows by the same amount.
    if (int32_t result = stream->Seek(stream->Tell() - kStickerRecordHead))
        return result;
    CSticker* sticker = m_aStickers[index];
    if (int32_t result = sticker->Read(stream, length + kStickerRecordHead))
        return result;
    m_nLargestWidth = std::max(m_nLargestWidth, sticker->Width());
    m_nLargestHeight = std::max(m_nLargestHeight, sticker->Height());
    return kResultOK;
}

int32_t CStickerSheet::ReadQuickInfo(vCStream* stream, StickerSheetQuickInfo* info)
{
    if (!stream || !info)
        return kResultBadArgument;
    if (int32_t result = SkipHeader(stream, HeaderRule::Required))
        return result;
    int64_t base = 0;
    int64_t bodyLength = 0;
    if (int32_t result = ReadSheetHead(stream, base, bodyLength))
        return result;
    const int64_t end = base + bodyLength;
    // Only the identifier is cleared. Width, height and thumbnail keep what the caller put there
    // unless their sub-records are read.
    std::memset(info->identifier, 0, sizeof info->identifier);
    // The sub-records in the order the writer puts them, each looked at and stepped back over when it
    // is not the one expected: identifier, name, grid, thumbnail, size.
    struct Expected {
        uint32_t tag;
        int64_t minLength;
        int64_t maxLength;
    };
    constexpr Expected kOrder[] = { { kTagIdentifier, 16, 16 }, { kTagName, 2, INT64_MAX }, { kTagGrid, 8, 8 },
        { kTagThumbnail, 1, INT64_MAX }, { kTagSize, 8, 8 } };
    for (const Expected& expected : kOrder) {
        const int64_t at = stream->Tell();
        StickerRecordHead item;
        // Running out of body is no error: the caller gets whatever was found so far.
        if (end - at < kStickerRecordHead || ReadStickerRecordHead(stream, &item) != kResultOK)
            return kResultOK;
        // Tested on the unsigned length. The signed copy below is meaningful only when this holds,
        // which is why the condition looks at fits first.
        const bool fits = item.length <= static_cast<uint64_t>(end - at - kStickerRecordHead);
        const auto length = static_cast<int64_t>(item.length);
        if (!fits || item.tag != expected.tag || length < expected.minLength || length > expected.maxLength) {
            if (int32_t result = stream->Seek(at))
                return result;
            continue;
        }
        const int64_t next = at + kStickerRecordHead + length;
        if (item.tag == kTagIdentifier) {
            if (int32_t result = stream->ReadExact(info->identifier, 16))
                return result;
        } else if (item.tag == kTagThumbnail) {
            if (int32_t result = DecodeThumbnail(stream, length, &info->thumbnail))
                return result;
        } else if (item.tag == kTagSize) {
            if (int32_t result = ReadPair(stream, length, &info->width, &info->height))
                return result;
            return kResultOK;
        }
        // Names and grids are not read here at all, so the stream has to be moved past their
        // payloads explicitly.
        if (int32_t result = stream->Seek(next))
            return result;
    }
    return kResultOK;
}

bool CStickerSheet::IsSheetFileStream(vCStream* stream)
{
    if (!stream)
        return false;
    const int64_t start = stream->Tell();
    const std::string text = HeaderText();
    // A sheet file always carries its header: a stream no longer than the text is no sheet file.
    const bool sheet = !text.empty() && stream->GetSize() - start > static_cast<int64_t>(text.size())
        && SkipHeader(stream, HeaderRule::Required) == kResultOK;
    (void)stream->Seek(start); // the caller reads the stream from where it was or closes it
    return sheet;
}

// The copy has the same identifier but its own handle. The file path, folder name and file base
// name are not part of the record and stay empty. Writing can change the source, which gains an
// identifier and a thumbnail if it had none. A source whose record yields no sheet size cannot be
// copied.
CStickerSheet* CStickerSheet::Copy(CStickerSheet* sheet)
{
    if (!sheet)
        return nullptr;
    vCMemFile memory;
    std::unique_ptr<CStickerSheet> copy(new (std::nothrow) CStickerSheet());
    if (!copy || sheet->Write(&memory, 0) != kResultOK || memory.Rewind() != kResultOK
        || copy->Read(&memory) != kResultOK)
        return nullptr;
    return copy.release();
}
