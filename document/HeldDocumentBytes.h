#pragma once

// A document file's bytes read whole, in one read, into a block kept between opens, so that the
// checking pass and the read after it walk the document in memory instead of reading the file twice.
// A block the system hands out fresh costs a page fault and a cleared page for every 4 KiB on first
// use, far more than reading the bytes into it, so the block stays: it grows to the largest document
// held so far and is given back only with its keeper, up to the keeper's cap (an eighth of the
// machine's memory). A document larger than the cap is read from the file as a stream, as is one
// opened while another read holds the block, one whose whole read fails (the stream read then reports
// what is wrong with the file), and every document read without a keeper.

#include <foundation/vCMemFile.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

class CMemBlock;
class vCFile;

// The kept block. The backbone owns one for the application and hands it to the document reader
// through its document host; a test or tool that opens documents without a backbone makes its own or
// hands none.
// Threads: any thread; one holder of the block at a time, under its own mutex. It outlives its holders.
class KeptDocumentBytes {
public:
    KeptDocumentBytes() = default;
    ~KeptDocumentBytes();
    KeptDocumentBytes(const KeptDocumentBytes&) = delete;
    KeptDocumentBytes& operator=(const KeptDocumentBytes&) = delete;

    // The most bytes the block grows to; tests set a smaller cap (0: never held) and put the default
    // back with -1.
    int64_t Cap() const;
    void SetCap(int64_t bytes);
    // The bytes the block holds now (for tests and the benchmarks); not while this thread holds it.
    int64_t Bytes();

private:
    friend class HeldDocumentBytes;
    // The block grown to hold bytes, in place where the system can (the pages it had stay faulted in);
    // false when memory runs out (the block then keeps what it had). Under the mutex.
    bool GrowTo(int64_t bytes);

    std::mutex m_mutex;
    CMemBlock* m_block { nullptr };
    // The cap a test set; -1: the default.
    std::atomic<int64_t> m_cap { -1 };
};

// One read's hold on a keeper's block.
// Threads: the reading thread. Lives inside one read, within its keeper's life.
class HeldDocumentBytes {
public:
    // kept null: nothing is ever held (every document is read from its file).
    explicit HeldDocumentBytes(KeptDocumentBytes* kept)
        : m_kept(kept)
    {
    }
    ~HeldDocumentBytes();
    HeldDocumentBytes(const HeldDocumentBytes&) = delete;
    HeldDocumentBytes& operator=(const HeldDocumentBytes&) = delete;

    // Reads the file's first length bytes into the kept block: true, the stream then reads them from
    // position 0. False, with nothing held, when the bytes are not held (see above); the file's
    // position is then where it was.
    bool Hold(vCFile& file, int64_t length);
    // The held bytes as a memory stream of exactly the document's length; null when nothing is held.
    vCMemFile* Stream() { return m_stream ? &*m_stream : nullptr; }
    // Gives the block up for the next holder (the destructor does too).
    void Release();

private:
    KeptDocumentBytes* m_kept;
    std::optional<vCMemFile> m_stream;
    bool m_locked { false };
};
