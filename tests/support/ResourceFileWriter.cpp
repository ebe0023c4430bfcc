/*
 * Appends each chunk field by field to one byte vector, low byte first, so a chunk's offset is the
 * vector's length just before its tag goes in.
 */
#include <tests/support/ResourceFileWriter.h>

#include <cstdio>
#include <cstdlib>

uint32_t ResourceFileWriter::AddResource(
    uint32_t type, uint32_t id, std::u16string_view name, const std::vector<uint8_t>& payload)
{
    // The size counts the ID, the name's units, its CR LF and the payload.
    uint64_t size = 4 + 2 * static_cast<uint64_t>(name.size()) + 4 + payload.size();
    // Summed in 64 bits, an oversized chunk is caught here instead of wrapping in the 32-bit casts
    // below.
    if (size > UINT32_MAX || m_bytes.size() > UINT32_MAX) {
        std::fputs("ResourceFileWriter: a resource file holds at most 4 GB; write smaller test data\n", stderr);
        std::abort();
    }
    uint32_t offset = static_cast<uint32_t>(m_bytes.size());
    PutU32(type);
    // A name of 2 units with a 3-byte payload gives 4 + 4 + 4 + 3 = 15.
    PutU32(static_cast<uint32_t>(size));
    PutU32(id);
    for (char16_t unit : name)
        PutU16(unit);
    PutU16(0x000D);
    PutU16(0x000A);
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    return offset;
}

uint32_t ResourceFileWriter::AddResource(uint32_t type, uint32_t id, std::u16string_view name, std::string_view payload)
{
    return AddResource(type, id, name, std::vector<uint8_t>(payload.begin(), payload.end()));
}

uint32_t ResourceFileWriter::AddVersion(uint32_t version)
{
    uint32_t offset = static_cast<uint32_t>(m_bytes.size());
    // Common compilers put 'v' in the constant's high byte, so the bytes come out as "srev".
    PutU32('vers');
    PutU32(4);
    PutU32(version);
    return offset;
}

void ResourceFileWriter::PutU32(uint32_t value)
{
    // 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void ResourceFileWriter::PutU16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}
