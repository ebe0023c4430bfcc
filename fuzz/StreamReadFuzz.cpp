// Fuzzes the stream readers: strings (8-bit, UTF-16 and text lines, in both text modes), typed values
// and compound values, raw and exact reads, and seeks, on a memory stream and on a file stream over
// the same bytes. The first 32 bytes of the input are the program (each byte one operation, its low
// bits choosing an argument), the rest the data the streams hold. Nothing is printed.
//
// Properties: every operation ends with the position between 0 and the size (seeks stay within the
// data; a seek past the end is allowed and tested elsewhere); a failed typed read leaves its
// destination as it was; the memory stream's readers only read.
// Budget: inputs above 64 KiB are skipped; 32 operations a stream.
//
// Links: px_foundation

#include "FuzzSupport.h"

#include <foundation/vCFile.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr size_t kProgramBytes = 32;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A typed read that fails must leave the value as it was.
template<typename T, typename Read> void Typed(vCStream& stream, Read read)
{
    // Filled with a marker through its bytes (the value types are plain records).
    T value {};
    std::memset(static_cast<void*>(&value), 0xA5, sizeof value);
    unsigned char before[sizeof(T)];
    std::memcpy(before, static_cast<const void*>(&value), sizeof value);
    if ((stream.*read)(&value) != 0)
        Check(std::memcmp(before, static_cast<const void*>(&value), sizeof value) == 0);
}

// The operations' result codes are dropped on purpose: any outcome is allowed, and the properties are
// checked on the position and the values after each operation.
void Run(vCStream& stream, const uint8_t* program, size_t count, int64_t size)
{
    vCString text;
    uint8_t buffer[64];
    for (size_t i = 0; i < count; ++i) {
        const uint8_t op = program[i];
        const int32_t argument = op >> 5; // 0..7
        switch (op & 31) {
        case 0:
            (void)stream.ReadString8(text);
            break;
        case 1:
            (void)stream.ReadString(text);
            break;
        case 2:
            (void)stream.ReadTextLine(text);
            break;
        case 3:
            stream.SetTextMode(argument & 1);
            break;
        case 4:
            Typed<int32_t>(stream, &vCStream::ReadLong);
            break;
        case 5:
            Typed<int8_t>(stream, &vCStream::ReadChar);
            break;
        case 6:
            Typed<int16_t>(stream, &vCStream::ReadShort);
            break;
        case 7:
            Typed<int64_t>(stream, &vCStream::ReadInt64);
            break;
        case 8:
            Typed<float>(stream, &vCStream::ReadFloat);
            break;
        case 9:
            Typed<double>(stream, &vCStream::ReadDouble);
            break;
        case 10:
            Typed<bool>(stream, &vCStream::ReadBool);
            break;
        case 11:
            Typed<uint32_t>(stream, &vCStream::ReadULongSwapped);
            break;
        case 12:
            Typed<double>(stream, &vCStream::ReadDoubleSwapped);
            break;
        case 13:
            Typed<vCPoint>(stream, &vCStream::ReadPoint);
            break;
        case 14:
            Typed<vCRRect>(stream, &vCStream::ReadRRect);
            break;
        case 15:
            Typed<vCRect>(stream, &vCStream::ReadRect);
            break;
        case 16: {
            float values[3] = { 1, 2, 3 };
            const float before[3] = { 1, 2, 3 };
            if (stream.ReadFloat3(values) != 0)
                Check(std::memcmp(values, before, sizeof values) == 0);
            break;
        }
        case 17:
            (void)stream.ReadBytes(buffer, argument * 9);
            break;
        case 18:
            (void)stream.ReadExact(buffer, argument * 9);
            break;
        case 19:
            (void)stream.Seek(size * argument / 7);
            break;
        case 20:
            (void)stream.Seek(size > argument ? size - argument : 0);
            break;
        case 21:
            (void)stream.Rewind();
            break;
        case 22:
            (void)stream.SeekToEnd();
            break;
        case 23:
            stream.IsEOF();
            break;
        default:
            Typed<uint16_t>(stream, &vCStream::ReadUShortSwapped);
            break;
        }
        const int64_t position = stream.Tell();
        Check(position >= 0 && position <= size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const size_t programBytes = size < kProgramBytes ? size : kProgramBytes;
    const uint8_t* bytes = data + programBytes;
    const size_t byteCount = size - programBytes;

    fuzz::InputStream input(bytes, byteCount);
    Run(input.Stream(), data, programBytes, static_cast<int64_t>(byteCount));
    Check(input.Holds(bytes, byteCount));

    const std::string path = fuzz::WriteInputFile("StreamRead", bytes, byteCount);
    vCFile file;
    if (!path.empty() && file.Open(std::string_view(path), vCFile::kModeRead) == 0)
        Run(file, data, programBytes, static_cast<int64_t>(byteCount));
    return 0;
}
