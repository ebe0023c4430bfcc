#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds the bytes of a resource file for tests, exactly as the format lays them out: a run of chunks
// with no file header, all values little-endian. A resource chunk is {u32 type tag, u32 size of what
// follows the size field, u32 ID, the name as UTF-16 units, CR LF (0D 00 0A 00), the payload}; the
// version chunk is {'vers', 4, u32 version}. Chunks appear in the order they were added.
// Threads: one thread uses a writer at a time. Owned by the test that makes it.
class ResourceFileWriter {
public:
    // Appends a resource chunk and returns the offset of its type tag.
    uint32_t AddResource(uint32_t type, uint32_t id, std::u16string_view name, const std::vector<uint8_t>& payload);
    uint32_t AddResource(uint32_t type, uint32_t id, std::u16string_view name, std::string_view payload = {});
    // Appends the version chunk and returns its offset.
    uint32_t AddVersion(uint32_t version);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The same bytes as a string, for writing to a file.
    std::string BytesAsString() const { return std::string(m_bytes.begin(), m_bytes.end()); }

private:
    void PutU32(uint32_t value);
    void PutU16(uint16_t value);

    std::vector<uint8_t> m_bytes;
};
