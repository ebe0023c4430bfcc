#include <foundation/vCMemFile.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/StreamRange.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "streams store values in the device's little-endian order");

namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;

char16_t LoadUnit(const unsigned char* bytes)
{
    char16_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    return unit;
}

// Appends count UTF-16 units stored at bytes, which need not be aligned for char16_t.
int32_t AppendUnitBytes(vCString& string, const unsigned char* bytes, int64_t count)
{
    char16_t piece[512];
    while (count > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(count, 512));
        std::memcpy(piece, bytes, static_cast<size_t>(n) * sizeof(char16_t));
        if (int32_t result = string.AppendUnits(piece, n))
            return result;
        bytes += static_cast<size_t>(n) * sizeof(char16_t);
        count -= n;
    }
    return kResultOK;
}

} // namespace

vCMemFile::vCMemFile()
    : vCStream(kKindMemory)
    , m_nOwnsBlock(1)
    , m_pBlock(PXNew<CMemBlock>())
{
    // Without memory the stream has no data; its operations then report 5 or 17.
    if (m_pBlock)
        (void)m_pBlock->SetSize(static_cast<uint32_t>(kSlack), 0); // a failure leaves the block without data
}

vCMemFile::vCMemFile(CMemBlock* block)
    : vCStream(kKindMemory)
    , m_nSize(block ? block->GetCount() : 0)
    , m_pBlock(block)
{
}

vCMemFile::vCMemFile(CMemBlock* block, int64_t size)
    : vCStream(kKindMemory)
    , m_nSize(std::clamp<int64_t>(size, 0, block ? block->GetCount() : 0))
    , m_pBlock(block)
{
}

vCMemFile::~vCMemFile()
{
    if (m_nOwnsBlock)
        PXDelete(m_pBlock);
}

bool vCMemFile::HasData() const
{
    return m_pBlock && m_pBlock->GetData();
}

unsigned char* vCMemFile::Data()
{
    return m_pBlock ? m_pBlock->GetData() : nullptr;
}

void vCMemFile::ClampSize()
{
    int64_t count = m_pBlock ? m_pBlock->GetCount() : 0;
    if (m_nSize > count)
        m_nSize = count;
}

int32_t vCMemFile::Grow(int64_t n, bool clear)
{
    if (!m_pBlock)
        return kResultOutOfMemory;
    if (n < 0)
        return kResultBadArgument;
    ClampSize();
    if (n > kMaxSize - m_nSize)
        return kResultOutOfMemory;
    int64_t newSize = m_nSize + n;
    if (newSize >= m_pBlock->GetCount()) {
        if (!m_pBlock->SetSize(static_cast<uint32_t>(newSize + kSlack), 0))
            return kResultOutOfMemory;
        m_pBlock->GetData()[m_pBlock->GetCount() - 1] = 0;
    }
    if (!HasData())
        return kResultNotOpen;
    if (clear)
        std::memset(m_pBlock->GetData() + m_nSize, 0, static_cast<size_t>(n));
    m_nSize = newSize;
    return kResultOK;
}

int32_t vCMemFile::WriteRaw(const void* source, int64_t n)
{
    if (n <= 0)
        return kResultOK;
    if (!source)
        return kResultBadArgument;
    ClampSize();
    if (n > kMaxSize - m_nPosition)
        return kResultOutOfMemory;
    int64_t end = m_nPosition + n;
    if (end > m_nSize) {
        int64_t oldSize = m_nSize;
        if (int32_t result = Grow(end - oldSize, false))
            return result;
        // A position left beyond the data (its block was shrunk by its owner) leaves a gap to clear.
        if (m_nPosition > oldSize)
            std::memset(m_pBlock->GetData() + oldSize, 0, static_cast<size_t>(m_nPosition - oldSize));
    }
    if (!HasData())
        return kResultNotOpen;
    std::memcpy(m_pBlock->GetData() + m_nPosition, source, static_cast<size_t>(n));
    m_nPosition = end;
    return kResultOK;
}

int32_t vCMemFile::ReadBytes(void* destination, int32_t n)
{
    if (!HasData())
        return kResultNotOpen;
    if (n == 0)
        return kResultOK;
    if (n < 0 || !destination)
        return kResultBadArgument;
    ClampSize();
    if (m_nPosition >= m_nSize)
        return kResultEndOfData;
    int64_t count = std::min<int64_t>(n, m_nSize - m_nPosition);
    std::memcpy(destination, m_pBlock->GetData() + m_nPosition, static_cast<size_t>(count));
    m_nPosition += count;
    return kResultOK;
}

int32_t vCMemFile::ReadExact(void* destination, int32_t n)
{
    // A read the data holds only in part moves to the end and gives 16; any other is ReadBytes's.
    if (HasData() && n > 0 && destination) {
        ClampSize();
        if (m_nPosition < m_nSize && m_nSize - m_nPosition < n) {
            m_nPosition = m_nSize;
            return kResultEndOfData;
        }
    }
    return vCMemFile::ReadBytes(destination, n);
}

int32_t vCMemFile::WriteBytes(const void* source, int32_t n)
{
    return WriteRaw(source, n);
}

int32_t vCMemFile::WriteString(const vCString& string, int32_t newline)
{
    if (m_nTextMode)
        return WriteString8(string, newline);
    int32_t length = string.Length();
    if (length == 0 && !newline)
        return kResultOK;
    static constexpr unsigned char kLineEnd[4] = { 0x0D, 0x00, 0x0A, 0x00 };
    int32_t result = WriteRaw(string.Text(), static_cast<int64_t>(length) * 2);
    if (result == kResultOK && newline)
        result = WriteRaw(kLineEnd, sizeof kLineEnd);
    if (result == kResultOK)
        result = WriteUShort(0);
    return result;
}

int32_t vCMemFile::WriteString8(const vCString& string, int32_t newline)
{
    if (string.IsEmpty() && !newline)
        return kResultOK;
    int32_t result = kResultOK;
    if (!string.IsEmpty()) {
        const char* text = string.ToCString();
        result = WriteRaw(text, static_cast<int64_t>(std::strlen(text)));
    }
    if (result == kResultOK && newline)
        result = WriteRaw("\r\n", 2);
    if (result == kResultOK)
        result = WriteUChar(0);
    return result;
}

int32_t vCMemFile::TextReadCheck()
{
    if (!HasData())
        return kResultNotOpen;
    ClampSize();
    return m_nPosition >= m_nSize ? kResultEndOfData : kResultOK;
}

int32_t vCMemFile::ReadString8(vCString& string)
{
    if (int32_t result = TextReadCheck())
        return result;
    const unsigned char* start = m_pBlock->GetData() + m_nPosition;
    int64_t remaining = m_nSize - m_nPosition;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(remaining));
    int64_t length = zero ? static_cast<const unsigned char*>(zero) - start : remaining;
    int64_t consumed = zero ? length + 1 : remaining;
    if (length > INT32_MAX)
        return kResultOutOfMemory;
    // A final CR LF or LF CR pair comes back as one LF. The 8-bit conversion maps CR and LF to
    // themselves one for one, so the pair is found on the bytes before converting.
    bool pair = length >= 2
        && ((start[length - 2] == 0x0D && start[length - 1] == 0x0A)
            || (start[length - 2] == 0x0A && start[length - 1] == 0x0D));
    int32_t textLength = static_cast<int32_t>(pair ? length - 2 : length);
    int32_t result = string.SetFromCStringN(reinterpret_cast<const char*>(start), textLength);
    if (result == kResultOK && pair)
        result = string.AppendUnits(&kLF, 1);
    if (result != kResultOK)
        return result;
    m_nPosition += consumed;
    return kResultOK;
}

int32_t vCMemFile::ReadString(vCString& string)
{
    if (m_nTextMode)
        return ReadString8(string);
    if (int32_t result = TextReadCheck())
        return result;
    const unsigned char* start = m_pBlock->GetData() + m_nPosition;
    int64_t units = (m_nSize - m_nPosition) / 2;
    int64_t length = 0;
    while (length < units && LoadUnit(start + 2 * length) != 0)
        ++length;
    string.Clear();
    if (int32_t result = AppendUnitBytes(string, start, length))
        return result;
    if (length == units) {
        // No terminator before the end: the rest of the data, an odd last byte included, is consumed
        // so that the next read reports the end as well.
        m_nPosition = m_nSize;
        return kResultEndOfData;
    }
    m_nPosition += 2 * length + 2;
    return kResultOK;
}

int32_t vCMemFile::ReadTextLine(vCString& string)
{
    if (m_nTextMode)
        return ReadString8(string);
    if (int32_t result = TextReadCheck())
        return result;
    string.Clear();

    // The data is in memory, so the units are examined in place rather than read ahead in pieces; a
    // line of any length comes back whole. Kept units gather in a small buffer that is appended to
    // the string whenever it fills.
    const unsigned char* start = m_pBlock->GetData() + m_nPosition;
    int64_t units = (m_nSize - m_nPosition) / 2;
    char16_t kept[1024];
    int32_t keptCount = 0;
    char16_t previous = 0;
    int64_t consumedUnits = -1; // stays -1 when the data ends before the line does
    for (int64_t i = 0; i < units; ++i) {
        char16_t unit = LoadUnit(start + 2 * i);
        if (m_nSwapUTF16 && unit <= 0xFEFE)
            unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
        if (previous == kCR || previous == kLF) {
            // The break is already the line's last character (a CR kept as LF); its partner of a
            // CR LF or LF CR pair is consumed with it, any other unit starts the next line.
            bool partner = (previous == kCR && unit == kLF) || (previous == kLF && unit == kCR);
            consumedUnits = partner ? i + 1 : i;
            break;
        }
        if (unit == 0xFEFF || unit == 0xFFFE) {
            m_nSwapUTF16 = unit == 0xFFFE ? 1 : 0;
            continue;
        }
        if (unit == 0) {
            consumedUnits = i + 1;
            break;
        }
        if (keptCount == 1024) {
            if (int32_t result = string.AppendUnits(kept, keptCount))
                return result;
            keptCount = 0;
        }
        kept[keptCount++] = unit == kCR ? kLF : unit;
        previous = unit;
    }
    if (int32_t result = string.AppendUnits(kept, keptCount))
        return result;
    // At the end of the data an odd last byte is consumed too, so the stream ends at its end.
    m_nPosition = consumedUnits < 0 ? m_nSize : m_nPosition + 2 * consumedUnits;
    return kResultOK;
}

int32_t vCMemFile::WriteFromStream(vCStream* source, int64_t offset, int64_t count)
{
    if (!source || source == this || offset < 0 || count < 0)
        return kResultBadArgument;
    if (!ClipToSource(source, offset, count))
        return kResultOK;
    if (auto* memory = dynamic_cast<vCMemFile*>(source); memory && source->Kind() == kKindMemory) {
        if (!memory->HasData())
            return kResultNotOpen;
        return WriteRaw(memory->Data() + offset, count);
    }
    if (int32_t result = source->Seek(offset))
        return result;
    unsigned char buffer[1024];
    while (count > 0) {
        int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, sizeof buffer));
        if (int32_t result = source->ReadExact(buffer, piece))
            return result;
        if (int32_t result = WriteRaw(buffer, piece))
            return result;
        count -= piece;
    }
    return kResultOK;
}

int32_t vCMemFile::Rewind()
{
    if (!HasData())
        return kResultNotOpen;
    m_nPosition = 0;
    return kResultOK;
}

int32_t vCMemFile::SeekToEnd()
{
    ClampSize();
    m_nPosition = m_nSize;
    return kResultOK;
}

int32_t vCMemFile::GetPosition(uint32_t* position)
{
    if (!HasData())
        return kResultNotOpen;
    if (!position)
        return kResultBadArgument;
    *position = static_cast<uint32_t>(m_nPosition);
    return kResultOK;
}

int32_t vCMemFile::GetPosition64(int64_t* position)
{
    if (!HasData())
        return kResultNotOpen;
    if (!position)
        return kResultBadArgument;
    *position = m_nPosition;
    return kResultOK;
}

int64_t vCMemFile::Tell()
{
    return m_nPosition;
}

int32_t vCMemFile::Seek(int64_t position)
{
    ClampSize();
    if (position < 0)
        return kResultBadArgument;
    if (position != 0 && !HasData())
        return kResultBadArgument;
    if (position > m_nSize) {
        if (int32_t result = Grow(position - m_nSize, true))
            return result;
    }
    m_nPosition = position;
    return kResultOK;
}

int32_t vCMemFile::SetSize(int64_t size)
{
    if (!m_pBlock)
        return kResultOutOfMemory;
    if (size < 0)
        return kResultBadArgument;
    if (size > kMaxSize)
        return kResultOutOfMemory;
    ClampSize();
    int64_t oldSize = m_nSize;
    int64_t count = m_pBlock->GetCount();
    // Growing keeps the usual slack; otherwise the block is cut to the data and one spare byte.
    int64_t newCount = size > count + 1 ? size + kSlack : size + 1;
    if (!m_pBlock->SetSize(static_cast<uint32_t>(newCount), 0))
        return kResultOutOfMemory;
    if (newCount > oldSize)
        std::memset(m_pBlock->GetData() + oldSize, 0, static_cast<size_t>(newCount - oldSize));
    m_nSize = size;
    return Seek(size);
}

int32_t vCMemFile::IsEOF()
{
    if (!HasData())
        return 1;
    ClampSize();
    return m_nPosition >= m_nSize ? 1 : 0;
}

int64_t vCMemFile::GetSize()
{
    return GetSize64();
}

int64_t vCMemFile::GetSize64()
{
    ClampSize();
    return m_nSize;
}

int32_t vCMemFile::Extend(int32_t n)
{
    if (n < 0)
        return kResultBadArgument;
    return Grow(n, true);
}

int32_t vCMemFile::CopyToMemFile(vCMemFile* target, int32_t fromCurrent, int32_t count)
{
    if (!target || target == this || count < -1)
        return kResultBadArgument;
    if (!target->m_pBlock || !target->m_pBlock->SetSize(static_cast<uint32_t>(kSlack), 0))
        return kResultOutOfMemory;
    target->m_nSize = 0;
    target->m_nPosition = 0;
    ClampSize();
    int64_t from = fromCurrent ? std::min(m_nPosition, m_nSize) : 0;
    int64_t available = m_nSize - from;
    // A count beyond the data is lowered to what there is, never read past the end.
    int64_t n = count == -1 ? available : std::min<int64_t>(count, available);
    if (n > 0) {
        if (!HasData())
            return kResultNotOpen;
        if (int32_t result = target->WriteRaw(m_pBlock->GetData() + from, n))
            return result;
    }
    return target->Seek(m_nPosition);
}

int32_t vCMemFile::ReadCount(void* destination, int32_t n, int32_t* countRead)
{
    int64_t before = 0;
    int64_t after = 0;
    // The count is what the position moved: a read that fails (no data, a bad argument, the end)
    // moves nothing and counts 0, which is all this reader reports.
    (void)GetPosition64(&before);
    (void)ReadBytes(destination, n);
    (void)GetPosition64(&after);
    if (countRead)
        *countRead = static_cast<int32_t>(after - before);
    return kResultOK;
}
