#pragma once

// What the harnesses share: the input as a memory stream over a block of exactly its size (so the
// address sanitizer catches a read one byte past it) and as a file of its own, for the readers that
// take file streams; a writer's output as bytes. Threads: one; each harness runs one input at a time.

#include <foundation/CMemBlock.h>
#include <foundation/vCMemFile.h>
#include <host/HostChildProcess.h>
#include <host/HostFile.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// Copies the input into block, sized to exactly its bytes (an empty input leaves the block empty);
// false when the block cannot be made, and the harness skips the input.
inline bool CopyInput(CMemBlock* block, const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    if (!block->SetSize(static_cast<uint32_t>(size), 0))
        return false;
    std::memcpy(block->GetData(), data, size);
    return true;
}

// What stream holds, as a byte vector: a writer's output, to read back or compare.
inline std::vector<uint8_t> BytesOf(vCMemFile& stream)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

// The input's bytes in a block of exactly their size, read through a memory stream at position 0.
class InputStream {
public:
    InputStream(const uint8_t* data, size_t size)
    {
        if (size > 0 && m_block.SetSize(static_cast<uint32_t>(size), 0))
            std::memcpy(m_block.GetData(), data, size);
        m_stream = std::make_unique<vCMemFile>(&m_block);
        (void)m_stream->Seek(0); // a new stream over the block: position 0 is always valid
    }
    vCMemFile& Stream() { return *m_stream; }
    // Whether the stream still holds exactly the input: readers only read.
    bool Holds(const uint8_t* data, size_t size)
    {
        return m_stream->GetSize() == static_cast<int64_t>(size)
            && (size == 0 || std::memcmp(m_block.GetData(), data, size) == 0);
    }

private:
    CMemBlock m_block;
    std::unique_ptr<vCMemFile> m_stream;
};

// The path of a file of this process's own that holds the input (rewritten for every input); empty
// when it cannot be written.
inline std::string WriteInputFile(const char* harness, const uint8_t* data, size_t size)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/px-fuzz-" + harness + "-"
        + std::to_string(host::CurrentProcessId());
    host::HostFile file;
    if (file.Open(path, host::HostFileAccess::Write, host::HostFileCreation::CreateOrTruncate) != host::HostError::None
        || file.Write(data, size) != host::HostError::None || file.Close() != host::HostError::None)
        return std::string();
    return path;
}

} // namespace fuzz
