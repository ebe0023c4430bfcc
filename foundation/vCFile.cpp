#include <foundation/vCFile.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/StreamRange.h>
#include <foundation/vCFPath.h>
#include <foundation/vCFRelative.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>

#include <host/HostFileSystem.h>
#include <host/HostText.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

static_assert(std::endian::native == std::endian::little, "streams store values in the device's little-endian order");

namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;
constexpr unsigned char kByteCR = 0x0D;
constexpr unsigned char kByteLF = 0x0A;

// Read-ahead pieces of the three line readers and the copy buffers.
constexpr int64_t kString8Piece = 1024;
constexpr int64_t kStringPiece = 2048;
constexpr int64_t kTextLinePiece = 4096;
constexpr int64_t kCopyPiece = 16384;

char16_t LoadUnit(const unsigned char* bytes)
{
    char16_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    return unit;
}

char16_t SwapUnit(char16_t unit)
{
    return static_cast<char16_t>((unit >> 8) | (unit << 8));
}

// A write the system refused (a full device, a read-only handle, an I/O error) is 16.
int32_t WriteResult(host::HostError error)
{
    return error == host::HostError::None ? kResultOK : kResultEndOfData;
}

int32_t AssignLine(vCString& string, const std::u16string& line)
{
    if (line.size() > static_cast<size_t>(INT32_MAX - 17))
        return kResultOutOfMemory;
    return string.AssignUnits(line.data(), static_cast<int32_t>(line.size()));
}

// How many bytes a read on source took, by its position before and after; 0 when it cannot tell.
int64_t BytesTaken(vCStream* source, int64_t before)
{
    int64_t after = before;
    if (source->GetPosition64(&after) != kResultOK || after < before)
        return 0;
    return after - before;
}

// The loop both UTF-16 line readers share: the units from the file's position, read ahead in pieces
// of kPiece bytes by readPiece (the stream's read) and swapped as the byte-order flag says at each unit
// (a mark may change it), go to unitStep with the count of units looked at before each; unitStep
// answers how many units the line consumes once it has ended, or -1 to go on. The file is left just
// after the consumed units, or at its end when the file ends first (a line that runs to the end takes
// an odd last byte with it); a failed read puts it back at the line's start where it can.
template<int64_t kPiece, class ReadPiece, class UnitStep>
int32_t ReadUnitLine(host::HostFile& file, ReadPiece readPiece, const int32_t& swap, const std::u16string& line,
    vCString& string, UnitStep unitStep)
{
    const int64_t start = file.Offset();
    unsigned char piece[kPiece];
    int64_t examined = 0;
    int64_t consumed = -1; // stays -1 when the file ends before the line does
    for (;;) {
        int64_t got = 0;
        if (int32_t result = readPiece(piece, kPiece, got)) {
            (void)file.Seek(start); // back to the line's start if it can be had; the read failed anyway
            return result;
        }
        const int64_t units = got / 2;
        for (int64_t i = 0; i < units && consumed < 0; ++i, ++examined) {
            char16_t unit = LoadUnit(piece + 2 * i);
            if (swap && unit <= 0xFEFE)
                unit = SwapUnit(unit);
            consumed = unitStep(unit, examined);
        }
        if (consumed >= 0 || got < kPiece)
            break;
    }
    if ((consumed >= 0 ? file.Seek(start + 2 * consumed) : file.SeekToEnd()) != host::HostError::None)
        return kResultReadFailure;
    return AssignLine(string, line);
}

// The answer of a read of n bytes that ends before the file is touched: 17 when no file is open, 0 for
// nothing to read, 6 for a negative count or no destination; none when the read goes on.
std::optional<int32_t> ByteReadAnswer(bool open, const void* destination, int32_t n)
{
    if (!open)
        return kResultNotOpen;
    if (n == 0)
        return kResultOK;
    if (n < 0 || !destination)
        return kResultBadArgument;
    return std::nullopt;
}

} // namespace

vCFile::vCFile()
    : vCStream(kKindFile)
{
}

vCFile::~vCFile()
{
    (void)Close(); // a destructor has no one to report to; callers that must know close first
}

int32_t vCFile::Open(const vCString& path, int32_t mode)
{
    // An empty path, or one with a lone surrogate (it would reach the system as another name), names
    // no file.
    std::string hostPath;
    if (!ToHostPath(path, hostPath))
        return kResultBadArgument;
    return OpenHostPath(hostPath, path, mode);
}

int32_t vCFile::Open(std::string_view utf8Path, int32_t mode)
{
    vCString path;
    if (path.SetFromUTF8(utf8Path) != kResultOK)
        return kResultOutOfMemory;
    return OpenHostPath(std::string(utf8Path), path, mode);
}

int32_t vCFile::Open(const vCFPath* path, int32_t mode)
{
    if (!path || !path->IsValid())
        return kResultBadArgument;
    vCString fullPath;
    path->GetFullPath(fullPath);
    return Open(fullPath, mode);
}

int32_t vCFile::OpenRelative(const vCFRelative* path, int32_t mode)
{
    return Open(path, mode);
}

int32_t vCFile::OpenWithPrompt(vCFile* stream, vCFPath& path, const vCFTypeList* filter, int32_t mode)
{
    if (!stream)
        return kResultBadArgument;
    if (!path.IsValid()) {
        if (int32_t result = ChooseFileToOpen(path, filter))
            return result;
        if (!path.IsValid())
            return kResultBadArgument;
    }
    return stream->Open(&path, mode);
}

int32_t vCFile::OpenForWriting(vCFile* stream, vCFPath& path, const vCFTypeList* filter, int32_t mode)
{
    if (!stream)
        return kResultBadArgument;
    if (!path.IsValid()) {
        if (int32_t result = ChooseFileToSave(path, filter))
            return result;
        if (!path.IsValid())
            return kResultBadArgument;
    }
    int32_t result = stream->Open(&path, mode);
    if (result != kResultCannotOpen && result != kResultNotOpen)
        return result;
    // A read-only open of a missing file: create it empty and try once more.
    vCString fullPath;
    path.GetFullPath(fullPath);
    std::string hostPath;
    // The open below reports a file that could not be created.
    if (ToHostPath(fullPath, hostPath))
        (void)host::CreateEmptyFile(hostPath);
    return stream->Open(&path, mode);
}

int32_t vCFile::OpenAppRelative(vCFile* stream, const vCString& relative, int32_t mode, int32_t baseSelector)
{
    if (!stream)
        return kResultBadArgument;
    vCFRelative path(relative, baseSelector);
    if (!path.IsValid())
        return kResultBadArgument;
    return stream->OpenRelative(&path, mode);
}

int32_t vCFile::OpenHostPath(const std::string& hostPath, const vCString& path, int32_t mode)
{
    // Arguments are checked before anything is closed or created.
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos)
        return kResultBadArgument;
    host::HostFileAccess access;
    host::HostFileCreation creation;
    switch (mode) {
    case kModeUpdate:
        access = host::HostFileAccess::Update;
        creation = host::HostFileCreation::OpenOrCreate;
        break;
    case kModeRead:
        access = host::HostFileAccess::Read;
        creation = host::HostFileCreation::OpenExisting;
        break;
    case kModeWrite:
    case kModeWriteAlt:
        access = host::HostFileAccess::Write;
        creation = host::HostFileCreation::CreateOrTruncate;
        break;
    case kModeCreateNew:
        access = host::HostFileAccess::Update;
        creation = host::HostFileCreation::CreateNew;
        break;
    default:
        return kResultBadArgument;
    }
    (void)Close(); // the previous file is given up either way; its close failure is not this open's
    const bool atomic = mode == kModeWrite || mode == kModeWriteAlt;
    const host::HostError opened = atomic ? m_atomic.Begin(hostPath, m_file) : m_file.Open(hostPath, access, creation);
    if (opened != host::HostError::None)
        return kResultCannotOpen;
    m_fWriteFailed = false;
    if (m_sPath.AssignUnits(path.Text(), path.Length()) != kResultOK) {
        m_atomic.Abandon(m_file);
        (void)m_file.Close(); // already closed by Abandon
        return kResultOutOfMemory;
    }
    return kResultOK;
}

int32_t vCFile::Adopt(host::HostFile&& file, const vCString& path)
{
    if (!file.IsOpen())
        return kResultBadArgument;
    (void)Close(); // the previous file is given up either way; its close failure is not this open's
    if (m_sPath.AssignUnits(path.Text(), path.Length()) != kResultOK)
        return kResultOutOfMemory;
    m_file = std::move(file);
    m_fWriteFailed = false;
    return kResultOK;
}

int32_t vCFile::Close()
{
    if (!m_file.IsOpen())
        return kResultOK;
    m_sPath.Clear();
    if (!m_atomic.IsActive())
        return WriteResult(m_file.Close());
    if (m_fWriteFailed) {
        m_atomic.Abandon(m_file);
        return kResultEndOfData;
    }
    return WriteResult(m_atomic.Commit(m_file));
}

int32_t vCFile::Abandon()
{
    if (!m_file.IsOpen() || !m_atomic.IsActive())
        return Close();
    m_sPath.Clear();
    m_atomic.Abandon(m_file);
    m_fWriteFailed = false;
    return kResultOK;
}

int32_t vCFile::Sync()
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return Failed(WriteResult(m_file.Sync()));
}

int32_t vCFile::Failed(int32_t result)
{
    if (result != kResultOK && m_atomic.IsActive())
        m_fWriteFailed = true;
    return result;
}

int64_t vCFile::GetLength()
{
    if (!m_file.IsOpen())
        return 1;
    int64_t size = 0;
    if (m_file.Size(size) != host::HostError::None)
        return 0;
    return size;
}

int32_t vCFile::ReadSome(void* destination, int64_t n, int64_t& countRead)
{
    countRead = 0;
    size_t got = 0;
    host::HostError error = m_file.Read(destination, static_cast<size_t>(n), got);
    countRead = static_cast<int64_t>(got);
    if (error == host::HostError::NotOpen)
        return kResultNotOpen;
    return error == host::HostError::None ? kResultOK : kResultReadFailure;
}

int32_t vCFile::ReadBytes(void* destination, int32_t n)
{
    if (const std::optional<int32_t> answer = ByteReadAnswer(m_file.IsOpen(), destination, n))
        return *answer;
    if (IsEOF())
        return kResultEndOfData;
    // A read cut short by the end of the file copies what there is and is not an error.
    int64_t got = 0;
    return ReadSome(destination, n, got);
}

int32_t vCFile::ReadExact(void* destination, int32_t n)
{
    if (const std::optional<int32_t> answer = ByteReadAnswer(m_file.IsOpen(), destination, n))
        return *answer;
    int64_t position = m_file.Offset();
    int64_t length = GetLength();
    if (position < 0)
        return kResultReadFailure;
    if (position >= length)
        return kResultEndOfData;
    if (length - position < n) {
        // To the end, so that a reader ignoring the result stops; the result is 16 either way.
        (void)m_file.Seek(length);
        return kResultEndOfData;
    }
    int64_t got = 0;
    if (int32_t result = ReadSome(destination, n, got))
        return result;
    // The file was cut behind the stream's back.
    return got == n ? kResultOK : kResultEndOfData;
}

int32_t vCFile::WritePieces(int64_t offset, const host::HostFilePiece* pieces, size_t count)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return Failed(WriteResult(m_file.WriteGathered(offset, pieces, count)));
}

int32_t vCFile::ReadPieces(int64_t offset, const host::HostFilePiece* pieces, size_t count)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    size_t wanted = 0;
    for (size_t i = 0; i < count; ++i)
        wanted += pieces[i].bytes;
    size_t got = 0;
    const host::HostError error = m_file.ReadScattered(offset, pieces, count, got);
    if (error == host::HostError::BadArgument)
        return kResultBadArgument;
    if (error != host::HostError::None)
        return kResultReadFailure;
    return got == wanted ? kResultOK : kResultEndOfData;
}

int32_t vCFile::WriteRaw(const void* source, int64_t n)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    if (n <= 0)
        return kResultOK;
    if (!source)
        return kResultBadArgument;
    return Failed(WriteResult(m_file.Write(source, static_cast<size_t>(n))));
}

int32_t vCFile::WriteBytes(const void* source, int32_t n)
{
    return WriteRaw(source, n);
}

int32_t vCFile::WriteString(const vCString& string, int32_t newline)
{
    if (m_nTextMode)
        return WriteString8(string, newline);
    if (!m_file.IsOpen())
        return kResultNotOpen;
    static constexpr unsigned char kLineEnd[4] = { 0x0D, 0x00, 0x0A, 0x00 };
    int32_t result = WriteRaw(string.Text(), static_cast<int64_t>(string.Length()) * 2);
    if (result == kResultOK && newline)
        result = WriteRaw(kLineEnd, sizeof kLineEnd);
    return result;
}

int32_t vCFile::WriteString8(const vCString& string, int32_t newline)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    int32_t result = kResultOK;
    if (!string.IsEmpty()) {
        // Converted into a buffer of the string's own size, so long text is never cut. A character
        // never takes more than one byte; the extra room only guards the converter's terminator.
        std::string bytes(static_cast<size_t>(string.Length()) * 2 + 1, '\0');
        size_t length = host::UTF16ToMacRoman(string.View(), bytes.data(), bytes.size());
        result = WriteRaw(bytes.data(), static_cast<int64_t>(length));
    }
    if (result == kResultOK && newline)
        result = WriteRaw("\r\n", 2);
    return result;
}

int32_t vCFile::TextReadCheck()
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return IsEOF() ? kResultEndOfData : kResultOK;
}

int32_t vCFile::ReadString8(vCString& string)
{
    if (int32_t result = TextReadCheck())
        return result;
    int64_t start = m_file.Offset();
    std::string line;
    unsigned char piece[kString8Piece];
    unsigned char previous = 0;
    int64_t consumed = 0;
    bool ended = false;
    while (!ended) {
        int64_t got = 0;
        if (int32_t result = ReadSome(piece, kString8Piece, got)) {
            (void)m_file.Seek(start); // back to the line's start if it can be had; the read failed anyway
            return result;
        }
        for (int64_t i = 0; i < got; ++i) {
            unsigned char byte = piece[i];
            if (previous == kByteCR || previous == kByteLF) {
                // The break is already the line's last character; its partner is consumed with it.
                if ((previous == kByteCR && byte == kByteLF) || (previous == kByteLF && byte == kByteCR))
                    ++consumed;
                ended = true;
                break;
            }
            ++consumed;
            if (byte == 0) {
                ended = true;
                break;
            }
            line.push_back(static_cast<char>(byte));
            previous = byte;
        }
        if (got < kString8Piece)
            ended = true;
    }
    if (m_file.Seek(start + consumed) != host::HostError::None)
        return kResultReadFailure;
    if (line.size() > static_cast<size_t>(INT32_MAX - 17))
        return kResultOutOfMemory;
    if (line.empty())
        return string.AssignUnits(nullptr, 0);
    return string.SetFromCStringN(line.data(), static_cast<int32_t>(line.size()));
}

int32_t vCFile::ReadString(vCString& string)
{
    if (m_nTextMode)
        return ReadString8(string);
    if (int32_t result = TextReadCheck())
        return result;
    std::u16string line;
    char16_t previous = 0;
    auto readPiece = [this](void* piece, int64_t n, int64_t& got) { return ReadSome(piece, n, got); };
    return ReadUnitLine<kStringPiece>(
        m_file, readPiece, m_nSwapUTF16, line, string, [&](char16_t unit, int64_t examined) -> int64_t {
            if (previous == kCR || previous == kLF) {
                // The break (a CR kept as LF) ends the line; the partner of a CR LF or LF CR pair is
                // consumed with it, any other unit starts the next line.
                bool partner = (previous == kCR && unit == kLF) || (previous == kLF && unit == kCR);
                return partner ? examined + 1 : examined;
            }
            if (unit == 0xFEFF || unit == 0xFFFE) {
                m_nSwapUTF16 = unit == 0xFFFE ? 1 : 0;
            } else if (unit == 0) {
                return examined + 1;
            } else {
                line.push_back(unit == kCR ? kLF : unit);
                previous = unit;
            }
            return -1;
        });
}

int32_t vCFile::ReadTextLine(vCString& string)
{
    if (m_nTextMode)
        return ReadString8(string);
    if (int32_t result = TextReadCheck())
        return result;
    std::u16string line;
    auto readPiece = [this](void* piece, int64_t n, int64_t& got) { return ReadSome(piece, n, got); };
    return ReadUnitLine<kTextLinePiece>(
        m_file, readPiece, m_nSwapUTF16, line, string, [&](char16_t unit, int64_t examined) -> int64_t {
            // The LF of the previous line's CR LF, or a byte-order mark, may start the line. Only the
            // line's first unit is skipped: an LF inside a long line that happens to start a read-ahead
            // piece is text and stays.
            if (examined == 0 && (unit == kLF || unit == 0xFEFF || unit == 0xFFFE)) {
                if (unit != kLF)
                    m_nSwapUTF16 = unit == 0xFFFE ? 1 : 0;
                return -1;
            }
            if (unit == 0 || unit == kCR)
                return examined + 1; // the terminator is consumed with the line
            line.push_back(unit);
            return -1;
        });
}

int32_t vCFile::WriteFromStream(vCStream* source, int64_t offset, int64_t count)
{
    if (!source || source == this || offset < 0 || count < 0)
        return kResultBadArgument;
    if (!m_file.IsOpen())
        return kResultNotOpen;
    if (!ClipToSource(source, offset, count))
        return kResultOK;
    if (auto* memory = dynamic_cast<vCMemFile*>(source); memory && source->Kind() == kKindMemory) {
        if (!memory->Data())
            return kResultNotOpen;
        return WriteRaw(memory->Data() + offset, count);
    }
    if (int32_t result = source->Seek(offset))
        return result;
    int64_t bufferSize = std::min(count, kCopyPiece);
    auto* buffer = static_cast<unsigned char*>(PXAlloc(static_cast<size_t>(bufferSize)));
    if (!buffer)
        return kResultOutOfMemory;
    int32_t result = kResultOK;
    while (count > 0 && result == kResultOK) {
        int32_t piece = static_cast<int32_t>(std::min(count, bufferSize));
        int64_t before = 0;
        if ((result = source->GetPosition64(&before)) != kResultOK)
            break;
        if ((result = source->ReadBytes(buffer, piece)) != kResultOK)
            break;
        // Only what the source gave is written; one that ends early stops the copy.
        int64_t taken = std::min<int64_t>(BytesTaken(source, before), piece);
        result = WriteRaw(buffer, taken);
        if (result == kResultOK && taken < piece)
            result = kResultEndOfData;
        count -= piece;
    }
    PXFree(buffer);
    return result;
}

int32_t vCFile::Rewind()
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return Seek(0);
}

int32_t vCFile::SeekToEnd()
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return WriteResult(m_file.SeekToEnd());
}

int32_t vCFile::GetPosition(uint32_t* position)
{
    if (!position)
        return kResultBadArgument;
    int64_t full = 0;
    int32_t result = GetPosition64(&full);
    if (result == kResultOK)
        *position = static_cast<uint32_t>(full);
    return result;
}

int32_t vCFile::GetPosition64(int64_t* position)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    if (!position)
        return kResultBadArgument;
    int64_t offset = m_file.Offset();
    if (offset < 0)
        return kResultReadFailure;
    *position = offset;
    return kResultOK;
}

int64_t vCFile::Tell()
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    return m_file.Offset();
}

int32_t vCFile::Seek(int64_t position)
{
    if (!m_file.IsOpen())
        return kResultNotOpen;
    if (position < 0)
        return kResultEndOfData;
    return WriteResult(m_file.Seek(position));
}

int32_t vCFile::SetSize(int64_t size)
{
    if (!m_file.IsOpen() || size < 0)
        return kResultBadArgument;
    if (int32_t result = Failed(WriteResult(m_file.Truncate(size))))
        return result;
    return Failed(WriteResult(m_file.Sync()));
}

int32_t vCFile::IsEOF()
{
    if (!m_file.IsOpen())
        return 1;
    int64_t offset = m_file.Offset();
    return offset < 0 || offset >= GetLength() ? 1 : 0;
}

int64_t vCFile::GetSize()
{
    return GetLength();
}
