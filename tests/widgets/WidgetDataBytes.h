#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>
#include <tests/support/FileInMemory.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Builders for widget data in tests: the chunks of a widget data block, little-endian, and a memory
// stream over exactly a run of bytes.

using Bytes = std::vector<uint8_t>;

// The chunks of a widget data block, little-endian; Block() puts the u32 size in front.
class Chunks {
public:
    Chunks& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    Chunks& Tag(uint32_t tag, uint32_t value) { return U32(tag).U32(value); }
    Chunks& Real(uint32_t tag, float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return U32(tag).U32(bits);
    }
    // A stored string: the value, one storage character (a space), a 16-bit NUL.
    Chunks& Str(std::u16string_view text)
    {
        for (char16_t unit : text) {
            m_bytes.push_back(static_cast<uint8_t>(unit));
            m_bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        m_bytes.insert(m_bytes.end(), { ' ', 0, 0, 0 });
        return *this;
    }
    // A chunk whose payload is a stored string.
    Chunks& Text(uint32_t tag, std::u16string_view text) { return U32(tag).Str(text); }
    Chunks& Raw(const Bytes& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Chunks& Hier(std::initializer_list<std::pair<std::u16string_view, uint32_t>> entries)
    {
        U32('hier').U32(static_cast<uint32_t>(entries.size()));
        for (const auto& [name, type] : entries)
            Str(name).U32(type);
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }
    Bytes Block() const { return BlockOf(m_bytes, static_cast<uint32_t>(m_bytes.size())); }
    static Bytes BlockOf(const Bytes& chunks, uint32_t size)
    {
        // Sized once and copied into: GCC 12 at -O3 takes a push_back then insert on an empty vector
        // for an overread.
        Bytes out(4 + chunks.size());
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        if (!chunks.empty())
            std::memcpy(out.data() + 4, chunks.data(), chunks.size());
        return out;
    }

private:
    Bytes m_bytes;
};

// The shared memory stream over exactly the given bytes, under the name these tests use for it.
class BytesStream : public FileInMemory {
public:
    using FileInMemory::FileInMemory;
    vCMemFile* Get() { return Stream(); }
};
