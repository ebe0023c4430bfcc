#pragma once

#include <foundation/vCStream.h>

#include <cstdint>

class CMemBlock;

// A stream over a growable byte block in memory: writes extend the data, reads see what was
// written. It either owns its block (the default constructor makes a 2048-byte one and deletes it
// with the stream) or reads and writes a block that its caller owns and keeps alive.
// Growth keeps 2048 bytes of slack so that runs of small writes do not reallocate; every byte that
// growth adds to the data (by Seek past the end, Extend or SetSize) reads as 0. The data can hold
// at most kMaxSize bytes, because the block counts its bytes in 32 bits; growing past it gives 5.
// Threads: no lock; one thread uses a stream at a time. Owned by whoever creates it.
class vCMemFile : public vCStream {
public:
    static constexpr int64_t kSlack = 2048;
    static constexpr int64_t kMaxSize = static_cast<int64_t>(UINT32_MAX) - kSlack;

    // An empty stream owning a new 2048-byte block.
    vCMemFile();
    // A stream over a block the caller owns: size is the block's count, position 0.
    explicit vCMemFile(CMemBlock* block);
    // The same over the block's first size bytes (held to 0..count): a block kept larger than the data
    // it holds now, so that its pages stay in use between fillings.
    vCMemFile(CMemBlock* block, int64_t size);
    ~vCMemFile() override;

    // The bytes up to the first 0 byte (or the end), converted from 8-bit; a final CR LF or LF CR
    // becomes one LF. The position moves past the 0 byte.
    [[nodiscard]] int32_t ReadString8(vCString& string) override;
    // The UTF-16 units up to the first 16-bit 0, which is consumed. Data that ends before a 0 gives
    // the units up to the end, the position at the end and 16.
    [[nodiscard]] int32_t ReadString(vCString& string) override;
    // One UTF-16 line: CR LF, LF CR, a lone CR or LF (a CR delivered as LF, the break kept as the
    // last character) or a 0 unit (consumed, not kept) ends it; byte-order marks are removed and set
    // the byte-swap flag. The position ends just after the consumed units.
    [[nodiscard]] int32_t ReadTextLine(vCString& string) override;
    [[nodiscard]] int32_t ReadBytes(void* destination, int32_t n) override;

    [[nodiscard]] int32_t WriteString8(const vCString& string, int32_t newline) override;
    [[nodiscard]] int32_t WriteString(const vCString& string, int32_t newline) override;
    [[nodiscard]] int32_t WriteBytes(const void* source, int32_t n) override;
    // Copying a stream into itself is refused with 6.
    [[nodiscard]] int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override;

    [[nodiscard]] int32_t Rewind() override;
    [[nodiscard]] int32_t SeekToEnd() override;
    [[nodiscard]] int32_t GetPosition(uint32_t* position) override;
    [[nodiscard]] int32_t GetPosition64(int64_t* position) override;
    int64_t Tell() override;
    // A position past the end grows the data with zero bytes; a negative one gives 6.
    [[nodiscard]] int32_t Seek(int64_t position) override;
    // Cuts or grows the data (new bytes are 0), resizes the block to fit and moves to the new end.
    [[nodiscard]] int32_t SetSize(int64_t size) override;
    int32_t IsEOF() override;
    int64_t GetSize() override;

    [[nodiscard]] int32_t ReadExact(void* destination, int32_t n) override;

    // The memory-only operations.
    virtual int64_t GetSize64();
    // Grows the data by n zero bytes without moving the position; 5 when the block cannot grow.
    [[nodiscard]] virtual int32_t Extend(int32_t n);
    // Resets target to an empty 2048-byte block, copies count bytes (-1: all) from the position
    // (fromCurrent non-zero) or from 0 into it, then moves the target to this stream's position.
    [[nodiscard]] virtual int32_t CopyToMemFile(vCMemFile* target, int32_t fromCurrent, int32_t count);
    // ReadBytes that stores how many bytes it consumed; always returns 0.
    [[nodiscard]] virtual int32_t ReadCount(void* destination, int32_t n, int32_t* countRead);

    // The backing block and its bytes, for callers that fill or read the data in place (after
    // Extend). The data pointer changes whenever the block grows.
    CMemBlock* Block() { return m_pBlock; }
    unsigned char* Data();

private:
    bool HasData() const;
    // Lowers the size to the block's count when the block was shrunk behind the stream's back.
    void ClampSize();
    // Before a text read: 17 without data, 16 at the end of the data (the size clamped first), 0 when
    // there is text.
    [[nodiscard]] int32_t TextReadCheck();
    // Grows the data by n bytes (clearing them when clear is set); 0, 5 or 17.
    [[nodiscard]] int32_t Grow(int64_t n, bool clear);
    // Writes n bytes at the position, growing the data; n may exceed 32 bits.
    [[nodiscard]] int32_t WriteRaw(const void* source, int64_t n);

    int64_t m_nSize { 0 };
    int64_t m_nPosition { 0 };
    int32_t m_nOwnsBlock { 0 };
    CMemBlock* m_pBlock { nullptr };
};
