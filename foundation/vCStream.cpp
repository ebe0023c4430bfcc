/*
 * Builds typed reads and writes on a stream's raw byte operations. A scalar read goes through
 * ReadValue to ReadExact, which compares the request with the bytes left before calling ReadBytes.
 * Points, triples and rectangles are sequences of scalar calls, so their readers and writers must
 * agree on member order, and the swapped readers reverse what a plain read delivered. The first
 * failing result is passed up unchanged, and a compound call that fails midway does not move the
 * stream back.
 */
#include <foundation/vCStream.h>

#include <foundation/ResultCode.h>

#include <cstring>

namespace {

// Reverses the bytes of a value's bit pattern (floats and doubles included).
template<typename T> T ReverseBytes(T value)
{
    // Swapping goes through a byte array because float and double have no shift operators. For
    // 0x12345678 the loop exchanges bytes 0 and 3, then 1 and 2, giving 0x78563412.
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        unsigned char t = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template<typename T, typename Reader> int32_t ReadSwapped(T* value, Reader read)
{
    // Checked before the read, so a null pointer costs no stream data.
    if (!value)
        return kResultBadArgument;
    // The plain reader fills a local, so the caller's value stays as it was when the read fails.
    T raw {};
    int32_t result = read(&raw);
    if (result == kResultOK)
        *value = ReverseBytes(raw);
    return result;
}

} // namespace

vCStream::~vCStream() = default;

int32_t vCStream::ReadShortSwapped(int16_t* value)
{
    // The lambda runs the plain reader, so a swapped read advances the stream and fails exactly as
    // that reader does.
    return ReadSwapped(value, [this](int16_t* v) { return ReadShort(v); });
}

int32_t vCStream::ReadLongSwapped(int32_t* value)
{
    return ReadSwapped(value, [this](int32_t* v) { return ReadLong(v); });
}

int32_t vCStream::ReadInt64Swapped(int64_t* value)
{
    return ReadSwapped(value, [this](int64_t* v) { return ReadInt64(v); });
}

int32_t vCStream::ReadUShortSwapped(uint16_t* value)
{
    return ReadSwapped(value, [this](uint16_t* v) { return ReadUShort(v); });
}

int32_t vCStream::ReadULongSwapped(uint32_t* value)
{
    return ReadSwapped(value, [this](uint32_t* v) { return ReadULong(v); });
}

int32_t vCStream::ReadUInt64Swapped(uint64_t* value)
{
    return ReadSwapped(value, [this](uint64_t* v) { return ReadUInt64(v); });
}

int32_t vCStream::ReadFloatSwapped(float* value)
{
    return ReadSwapped(value, [this](float* v) { return ReadFloat(v); });
}

int32_t vCStream::ReadDoubleSwapped(double* value)
{
    return ReadSwapped(value, [this](double* v) { return ReadDouble(v); });
}

int32_t vCStream::WriteBOM()
{
    // A reader that gets this unit back as 0xFEFF shares the writer's byte order; 0xFFFE means the
    // units after it need swapping.
    return WriteUShort(0xFEFF);
}

// The compound readers fill a local copy and store it only when every member was read, so a value cut
// off by the end of the data never reaches the caller half-updated.

int32_t vCStream::ReadPoint(vCPoint* point)
{
    if (!point)
        return kResultBadArgument;
    vCPoint p;
    // If x is read and y fails, the stream stays just past x although the caller's point is
    // untouched.
    int32_t result = ReadLong(&p.x);
    if (result == kResultOK)
        result = ReadLong(&p.y);
    if (result == kResultOK)
        *point = p;
    return result;
}

int32_t vCStream::ReadRPoint(vCRPoint* point)
{
    if (!point)
        return kResultBadArgument;
    vCRPoint p;
    int32_t result = ReadFloat(&p.x);
    if (result == kResultOK)
        result = ReadFloat(&p.y);
    if (result == kResultOK)
        *point = p;
    return result;
}

int32_t vCStream::ReadLong3(int32_t* values)
{
    if (!values)
        return kResultBadArgument;
    int32_t v[3] = {};
    for (int32_t& member : v) {
        if (int32_t result = ReadLong(&member))
            return result;
    }
    // The caller must provide room for three values, 12 bytes, as nothing here can check it.
    std::memcpy(values, v, sizeof v);
    return kResultOK;
}

int32_t vCStream::ReadFloat3(float* values)
{
    if (!values)
        return kResultBadArgument;
    float v[3] = {};
    for (float& member : v) {
        if (int32_t result = ReadFloat(&member))
            return result;
    }
    std::memcpy(values, v, sizeof v);
    return kResultOK;
}

int32_t vCStream::ReadRect(vCRect* rect)
{
    if (!rect)
        return kResultBadArgument;
    vCRect r;
    // The stored order is top, left, bottom, right, with the vertical member first in each pair;
    // WriteRect uses the same order, and changing one alone would exchange coordinates.
    int32_t* order[4] = { &r.top, &r.left, &r.bottom, &r.right };
    for (int32_t* member : order) {
        if (int32_t result = ReadLong(member))
            return result;
    }
    *rect = r;
    return kResultOK;
}

int32_t vCStream::ReadRRect(vCRRect* rect)
{
    if (!rect)
        return kResultBadArgument;
    vCRRect r;
    float* order[4] = { &r.top, &r.left, &r.bottom, &r.right };
    for (float* member : order) {
        if (int32_t result = ReadFloat(member))
            return result;
    }
    *rect = r;
    return kResultOK;
}

int32_t vCStream::WritePoint(const vCPoint* point)
{
    if (!point)
        return kResultBadArgument;
    int32_t result = WriteLong(point->x);
    // y is written only after x succeeded; when y fails, x is already in the stream.
    return result ? result : WriteLong(point->y);
}

int32_t vCStream::WriteRPoint(const vCRPoint* point)
{
    if (!point)
        return kResultBadArgument;
    int32_t result = WriteFloat(point->x);
    return result ? result : WriteFloat(point->y);
}

int32_t vCStream::WriteLong3(const int32_t* values)
{
    if (!values)
        return kResultBadArgument;
    for (int i = 0; i < 3; ++i) {
        if (int32_t result = WriteLong(values[i]))
            return result;
    }
    return kResultOK;
}

int32_t vCStream::WriteFloat3(const float* values)
{
    if (!values)
        return kResultBadArgument;
    for (int i = 0; i < 3; ++i) {
        if (int32_t result = WriteFloat(values[i]))
            return result;
    }
    return kResultOK;
}

int32_t vCStream::WriteRect(const vCRect* rect)
{
    if (!rect)
        return kResultBadArgument;
    const int32_t order[4] = { rect->top, rect->left, rect->bottom, rect->right };
    for (int32_t value : order) {
        if (int32_t result = WriteLong(value))
            return result;
    }
    return kResultOK;
}

int32_t vCStream::WriteRRect(const vCRRect* rect)
{
    if (!rect)
        return kResultBadArgument;
    // Must stay in step with the order array in ReadRRect.
    const float order[4] = { rect->top, rect->left, rect->bottom, rect->right };
    for (float value : order) {
        if (int32_t result = WriteFloat(value))
            return result;
    }
    return kResultOK;
}

int32_t vCStream::ReadExact(void* destination, int32_t n)
{
    // A null destination is accepted only for a read of zero bytes.
    if (n < 0 || (!destination && n > 0))
        return kResultBadArgument;
    int64_t position = 0;
    // Asked for before the zero-length exit, so even an empty read reports a stream that cannot
    // give its position.
    if (int32_t result = GetPosition64(&position))
        return result;
    if (n == 0)
        return kResultOK;
    int64_t size = GetSize();
    if (position >= size)
        return kResultEndOfData;
    // The position is below the size here, so the difference is positive. With size 10, position 8
    // and n 4, two bytes remain: the stream moves to 10, nothing is copied, and the result is end
    // of data.
    if (size - position < n) {
        // Moving to the end only stops a reader that ignores the result; the short read is reported.
        (void)Seek(size);
        return kResultEndOfData;
    }
    return ReadBytes(destination, n);
}

template<typename T> int32_t vCStream::ReadValue(T* value)
{
    if (!value)
        return kResultBadArgument;
    // Left uninitialised because it is copied out only after ReadExact has filled all its bytes.
    // They are taken as they lie, in the machine's own byte order.
    T read;
    int32_t result = ReadExact(&read, sizeof(T));
    if (result == kResultOK)
        *value = read;
    return result;
}

// In this and the following readers the parameter type alone fixes how many bytes are consumed: 4
// here, 1 for ReadChar, 8 for ReadInt64 and ReadDouble.
int32_t vCStream::ReadLong(int32_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadChar(int8_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadShort(int16_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadInt64(int64_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadUChar(uint8_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadUShort(uint16_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadULong(uint32_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadUInt64(uint64_t* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadFloat(float* value)
{
    return ReadValue(value);
}
int32_t vCStream::ReadDouble(double* value)
{
    return ReadValue(value);
}

int32_t vCStream::ReadBool(bool* value)
{
    if (!value)
        return kResultBadArgument;
    // A bool occupies four bytes in the stream, and any non-zero value counts as true, so a stored
    // 256 reads as true.
    int32_t stored = 0;
    int32_t result = ReadValue(&stored);
    if (result == kResultOK)
        *value = stored != 0;
    return result;
}

// As with the readers, the parameter type selects the WriteValue instance, so changing it would
// change the stored layout.
int32_t vCStream::WriteLong(int32_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteChar(int8_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteShort(int16_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteInt64(int64_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteUChar(uint8_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteUShort(uint16_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteULong(uint32_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteUInt64(uint64_t value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteFloat(float value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteDouble(double value)
{
    return WriteValue(value);
}
int32_t vCStream::WriteBool(bool value)
{
    // The explicit int32_t keeps the width equal to the four bytes ReadBool consumes; a one-byte
    // value would put each later field three bytes early.
    return WriteValue<int32_t>(value ? 1 : 0);
}
