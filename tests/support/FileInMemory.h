#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// A memory stream over a block of exactly the given bytes, so that any read past the data lands
// outside the heap block and the address sanitizer reports it. Data() gives the block's bytes, for
// tests that damage the file after it was read.
// Threads: one thread at a time. Owned by the test; the stream lives as long as this object.
class FileInMemory {
public:
    explicit FileInMemory(const std::vector<uint8_t>& bytes)
    {
        // A block that finds no memory stays empty: the stream then reads nothing and the test fails.
        if (m_block.SetSize(static_cast<uint32_t>(bytes.size()), 0) && !bytes.empty())
            std::memcpy(m_block.GetData(), bytes.data(), bytes.size());
        m_stream = std::make_unique<vCMemFile>(&m_block);
    }
    vCMemFile* Stream() { return m_stream.get(); }
    unsigned char* Data() { return m_block.GetData(); }

private:
    CMemBlock m_block;
    std::unique_ptr<vCMemFile> m_stream;
};
