#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class vCString;

// The one reading and writing interface of the engine: every format is read and written through a
// stream, which is either a memory stream (vCMemFile) or a file stream. Values are stored in
// little-endian order; a boolean is a 4-byte int32. Every operation returns a result code (0 success,
// 6 bad argument, 16 end of data, 17 no data or not open) unless its comment says otherwise.
// This base class holds what both kinds share: the kind, the UTF-16 byte-swap flag set by byte-order
// marks, the text mode, the big-endian readers, the compound point, triple and rectangle readers and
// writers, and the byte-order mark writer.
// Threads: no lock and no thread affinity; one thread uses a stream at a time. Owned by whoever
// creates it (usually a local of the function that reads or writes).
class vCStream : public vCBaseObject {
public:
    static constexpr int32_t kKindFile = 1;
    static constexpr int32_t kKindMemory = 2;

    vCStream(const vCStream&) = delete;
    vCStream& operator=(const vCStream&) = delete;
    virtual ~vCStream();

    // Typed reads of 4, 1, 2, 8, 1, 2, 4, 8, 4, 8 and 4 bytes, through ReadExact: a value that the
    // data does not hold whole gives 16 and leaves the destination unchanged. The typed writes go
    // through WriteBytes. Each stream kind supplies those two and inherits these.
    [[nodiscard]] virtual int32_t ReadLong(int32_t* value);
    [[nodiscard]] virtual int32_t ReadChar(int8_t* value);
    [[nodiscard]] virtual int32_t ReadShort(int16_t* value);
    [[nodiscard]] virtual int32_t ReadInt64(int64_t* value);
    [[nodiscard]] virtual int32_t ReadUChar(uint8_t* value);
    [[nodiscard]] virtual int32_t ReadUShort(uint16_t* value);
    [[nodiscard]] virtual int32_t ReadULong(uint32_t* value);
    [[nodiscard]] virtual int32_t ReadUInt64(uint64_t* value);
    [[nodiscard]] virtual int32_t ReadFloat(float* value);
    [[nodiscard]] virtual int32_t ReadDouble(double* value);
    // A 4-byte int32; any non-zero value reads as true.
    [[nodiscard]] virtual int32_t ReadBool(bool* value);

    // 8-bit (MacRoman) text up to a terminator or line end, as the stream kind stores it.
    [[nodiscard]] virtual int32_t ReadString8(vCString& string) = 0;
    // A string as this stream kind's WriteString writes it; 8-bit text in text mode.
    [[nodiscard]] virtual int32_t ReadString(vCString& string) = 0;
    // One line of UTF-16 text; 8-bit text in text mode.
    [[nodiscard]] virtual int32_t ReadTextLine(vCString& string) = 0;
    // Up to n raw bytes. A read that meets the end early copies what there is and still gives 0; the
    // rest of the destination keeps what it held. Use ReadExact where a short read is an error.
    [[nodiscard]] virtual int32_t ReadBytes(void* destination, int32_t n) = 0;

    // Big-endian values: read through the plain reader of the same width, then the bytes reversed
    // (a float or double as its bit pattern). The plain reader's result is returned.
    [[nodiscard]] virtual int32_t ReadShortSwapped(int16_t* value);
    [[nodiscard]] virtual int32_t ReadLongSwapped(int32_t* value);
    [[nodiscard]] virtual int32_t ReadInt64Swapped(int64_t* value);
    [[nodiscard]] virtual int32_t ReadUShortSwapped(uint16_t* value);
    [[nodiscard]] virtual int32_t ReadULongSwapped(uint32_t* value);
    [[nodiscard]] virtual int32_t ReadUInt64Swapped(uint64_t* value);
    [[nodiscard]] virtual int32_t ReadFloatSwapped(float* value);
    [[nodiscard]] virtual int32_t ReadDoubleSwapped(double* value);

    [[nodiscard]] virtual int32_t WriteLong(int32_t value);
    [[nodiscard]] virtual int32_t WriteChar(int8_t value);
    [[nodiscard]] virtual int32_t WriteShort(int16_t value);
    [[nodiscard]] virtual int32_t WriteInt64(int64_t value);
    [[nodiscard]] virtual int32_t WriteUChar(uint8_t value);
    [[nodiscard]] virtual int32_t WriteUShort(uint16_t value);
    [[nodiscard]] virtual int32_t WriteULong(uint32_t value);
    [[nodiscard]] virtual int32_t WriteUInt64(uint64_t value);
    [[nodiscard]] virtual int32_t WriteFloat(float value);
    [[nodiscard]] virtual int32_t WriteDouble(double value);
    [[nodiscard]] virtual int32_t WriteBool(bool value);

    // 8-bit text, then 0D 0A when newline is non-zero; a memory stream adds a 0 byte.
    [[nodiscard]] virtual int32_t WriteString8(const vCString& string, int32_t newline) = 0;
    // UTF-16 units, then CR LF when newline is non-zero; a memory stream adds a 16-bit 0. Text mode
    // forwards to WriteString8.
    [[nodiscard]] virtual int32_t WriteString(const vCString& string, int32_t newline) = 0;
    [[nodiscard]] virtual int32_t WriteBytes(const void* source, int32_t n) = 0;
    // The byte-order mark 0xFEFF (bytes FF FE).
    [[nodiscard]] virtual int32_t WriteBOM();
    // count bytes of source from offset; offset and count are lowered to what the source holds.
    [[nodiscard]] virtual int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) = 0;

    // Compound values, one plain operation per member; the first failure stops and is returned, and
    // a failed read leaves the destination unchanged. Rectangles go top, left, bottom, right.
    [[nodiscard]] virtual int32_t ReadPoint(vCPoint* point);
    [[nodiscard]] virtual int32_t ReadRPoint(vCRPoint* point);
    [[nodiscard]] virtual int32_t ReadLong3(int32_t* values);
    [[nodiscard]] virtual int32_t ReadFloat3(float* values);
    [[nodiscard]] virtual int32_t ReadRect(vCRect* rect);
    [[nodiscard]] virtual int32_t ReadRRect(vCRRect* rect);
    [[nodiscard]] virtual int32_t WritePoint(const vCPoint* point);
    [[nodiscard]] virtual int32_t WriteRPoint(const vCRPoint* point);
    [[nodiscard]] virtual int32_t WriteLong3(const int32_t* values);
    [[nodiscard]] virtual int32_t WriteFloat3(const float* values);
    [[nodiscard]] virtual int32_t WriteRect(const vCRect* rect);
    [[nodiscard]] virtual int32_t WriteRRect(const vCRRect* rect);

    [[nodiscard]] virtual int32_t Rewind() = 0;
    [[nodiscard]] virtual int32_t SeekToEnd() = 0;
    // The low 32 bits of the position.
    [[nodiscard]] virtual int32_t GetPosition(uint32_t* position) = 0;
    [[nodiscard]] virtual int32_t GetPosition64(int64_t* position) = 0;
    // The position itself, not a result code.
    virtual int64_t Tell() = 0;
    [[nodiscard]] virtual int32_t Seek(int64_t position) = 0;
    [[nodiscard]] virtual int32_t SetSize(int64_t size) = 0;
    // Forces what was written to storage: a file stream syncs its file (17 closed, 16 on failure); a
    // memory stream has nothing to sync (0).
    [[nodiscard]] virtual int32_t Sync() { return kResultOK; }
    // 1 at or past the end (or with no data), else 0.
    virtual int32_t IsEOF() = 0;
    // The size in bytes, not a result code.
    virtual int64_t GetSize() = 0;
    virtual void SetTextMode(int32_t mode) { m_nTextMode = mode; }

    // Exactly n bytes or nothing: when fewer than n remain the result is 16, the destination is left
    // unchanged and the position moves to the end, so a reader that ignores the result still stops.
    // The typed readers use it.
    [[nodiscard]] virtual int32_t ReadExact(void* destination, int32_t n);

    int32_t Kind() const { return m_nKind; }
    int32_t SwapUTF16() const { return m_nSwapUTF16; }
    int32_t TextMode() const { return m_nTextMode; }

protected:
    template<typename T> int32_t ReadValue(T* value);
    template<typename T> int32_t WriteValue(T value) { return WriteBytes(&value, sizeof(T)); }

    explicit vCStream(int32_t kind)
        : m_nKind(kind)
    {
    }

    int32_t m_nKind;
    // 1 when the UTF-16 line readers byte-swap units of 0xFEFE or less; set by byte-order marks.
    int32_t m_nSwapUTF16 { 0 };
    // Non-zero: the string operations work on 8-bit text.
    int32_t m_nTextMode { 0 };
};
