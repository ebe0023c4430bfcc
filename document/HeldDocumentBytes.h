#pragma once

// A document file's bytes read into a block kept between opens, so that the checking pass and the read
// after it walk the document in memory instead of reading the file twice. The bytes are read a piece at a
// time as the checking pass first reaches them (the stream fills what its reads ask for, the cell record
// walks ask for the rows ahead of them: HeldBytesFill), not whole before it starts, so that the pass
// walks bytes the read has just brought into the caches; what the pass did not reach is read after it,
// before anything is read into the painting. On one thread the pass reads the rows of the cell records
// it decodes into small windows of the walks' own instead (ReadInto), which stay in the caches where
// the block's pages would be written back to memory; the read takes the cells it decoded, so those rows
// are left out of the block (FillAll's unfilled ranges). Only the pieces wholly inside such rows stay
// out: a window copies the rest (the pieces that hold record heads or the edges of the rows) from the
// block, so that every byte is read from the file once.
// A block the system hands out fresh costs a page fault and a cleared page for every 4 KiB on first
// use, far more than reading the bytes into it, so the block stays: it grows to the largest document
// held so far and is given back only with its keeper, up to the keeper's cap (an eighth of the
// machine's memory). With the application's workers the reader may also have the bytes read ahead of
// the pass on a worker (ReadAheadOnWorker), a few megabytes ahead of what the pass has asked for: the
// file is then read while the workers decode the layer before, instead of between the layers, and the
// bytes are still in the caches when the pass reaches them. A document larger than the cap is read
// from the file as a stream, as is one opened while another read holds the block, one whose bytes the
// file does not give when they are read (the reader then reads it again from the file, which reports
// what is wrong with it), and every document read without a keeper.

#include <foundation/vCMemFile.h>

#include <foundation/CJobCounter.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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
// Threads: the reading thread, the workers of its walks (Fill, through the stream) and the worker that
// reads ahead (its job ends before Release returns). Lives inside one read, within its keeper's life
// and its file's.
class HeldDocumentBytes {
public:
    // The bytes a fill reads at least: the file is read in pieces of this size on their boundaries.
    static constexpr int64_t kPieceBytes = int64_t { 256 } << 10;
    // How far a read ahead on a worker goes past the furthest byte asked for: about one large layer's
    // records, so that the next layer is read while the workers decode this one, and little enough that
    // the bytes are still in the caches when the pass reaches them.
    static constexpr int64_t kReadAheadBytes = int64_t { 16 } << 20;
    // The bytes a read ahead reads under the fill lock at once (a walk that needs a piece waits at most
    // that long for the lock).
    static constexpr int64_t kReadAheadRunBytes = int64_t { 1 } << 20;

    // kept null: nothing is ever held (every document is read from its file).
    explicit HeldDocumentBytes(KeptDocumentBytes* kept);
    ~HeldDocumentBytes();
    HeldDocumentBytes(const HeldDocumentBytes&) = delete;
    HeldDocumentBytes& operator=(const HeldDocumentBytes&) = delete;

    // Holds the kept block for the file's first length bytes, which are read from the file into it as
    // they are asked for (with whole set, all of them now): true, the stream then reads them from
    // position 0. False, with nothing held, when the bytes are not held (see above). The file's position
    // does not move either way; the file must stay open while the bytes are held.
    bool Hold(vCFile& file, int64_t length, bool whole = false);
    // The held bytes as a memory stream of exactly the document's length; null when nothing is held.
    vCMemFile* Stream();
    // Reads every byte not read yet, but for the pieces that lie wholly inside one of the unfilled
    // ranges ([from, to) positions in order, which the reader will not read; the stream still fills them
    // if asked): true when the block holds every other byte of the document.
    bool FillAll(const std::vector<std::pair<int64_t, int64_t>>& unfilled = {});
    // Reads the document's bytes [from, from + bytes) into the caller's memory at into, each byte from the
    // file once: the pieces that lie wholly inside [outFrom, outTo) (bytes the caller takes from its own
    // memory only, which the block need not receive) and are not in the block come from the file straight
    // into the caller's memory, leaving the block as it is; every other piece is read into the block (where
    // the read after the check needs it anyway, FillAll) if it is not in yet, and copied from there. False
    // when the file does not give the bytes, which fails the held read as a fill's failure does (Failed).
    bool ReadInto(uint8_t* into, int64_t from, int64_t bytes, int64_t outFrom, int64_t outTo);
    // Starts reading the held bytes in order on one of the application's workers, at most
    // kReadAheadBytes past the furthest byte the stream and the walks have asked for, until all are in,
    // a read fails (the stream's reads then fail as they would have) or Release; a piece that starts
    // within that distance is read whole. Nothing when no bytes are held or the bytes are in already.
    // Whether a worker was asked to (with the threading switch off or fewer than two workers it is not:
    // the reading thread would have to wait for it).
    bool ReadAheadOnWorker();
    // Whether the file did not give bytes the stream asked for (the stream's reads then fail).
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // How many pieces of kPieceBytes are in the block (for tests: the bytes of a piece counted are
    // readable in the block from then on).
    int64_t PiecesIn() const;
    // Gives the block up for the next holder (the destructor does too).
    void Release();

private:
    class FillingStream;
    // HeldBytesFill::Fill for the stream: notes how far the bytes were asked for, then FillPieces.
    int64_t Fill(int64_t from, int64_t to);
    // Reads the pieces of [from, to) that are not in yet: the position up to which the bytes are in from
    // from on (at least to), or -1 when the file did not give them.
    int64_t FillPieces(int64_t from, int64_t to);
    // The read ahead's job: pieces read in order while they lie within kReadAheadBytes of m_asked.
    void ReadAhead();
    // Ends the read ahead (waiting for its job).
    void StopReadingAhead();
    bool PieceIn(int64_t piece) const { return m_in[piece].load(std::memory_order_acquire) != 0; }

    KeptDocumentBytes* m_kept;
    vCFile* m_file { nullptr };
    int64_t m_length { 0 };
    std::unique_ptr<FillingStream> m_stream;
    // Per piece of kPieceBytes, whether it is in the block; whether they all are; whether a read failed.
    std::unique_ptr<std::atomic<uint8_t>[]> m_in;
    std::atomic<bool> m_allIn { false };
    std::atomic<bool> m_failed { false };
    // Held while the file is read (one read at a time).
    std::mutex m_fillMutex;
    bool m_locked { false };
    // The read ahead: its job, the thread that started it (which never runs it), the furthest byte asked
    // for, and the stop request, which with m_asked wakes the job through m_aheadWake under m_aheadMutex.
    std::optional<CJobCounter> m_ahead;
    std::thread::id m_aheadStarter;
    std::atomic<int64_t> m_asked { 0 };
    std::mutex m_aheadMutex;
    std::condition_variable m_aheadWake;
    bool m_stopAhead { false };
};
