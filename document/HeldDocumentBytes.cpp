/*
 * Keeps a document's bytes in a reusable block and reads them from the file in pieces as they are
 * first needed. Hold locks the keeper's mutex, sizes the block and lays a memory stream over it.
 * The stream's reads go through Fill, which raises the furthest-asked mark and has FillPieces read
 * the missing pieces under the fill lock. A flag per piece, set once its bytes have arrived, lets
 * later reads pass without that lock. The optional read ahead uses FillPieces too, on a worker.
 * Release ends that job before it drops the stream, the flags and the keeper's mutex.
 */
#include <document/HeldDocumentBytes.h>

#include <canvas/CellRecordLayouts.h>
#include <foundation/CMemBlock.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <host/HostMemory.h>

#include <algorithm>
#include <cstring>
#include <new>

KeptDocumentBytes::~KeptDocumentBytes()
{
    PXDelete(m_block);
}

bool KeptDocumentBytes::GrowTo(int64_t bytes)
{
    if (!m_block)
        m_block = PXNew<CMemBlock>();
    if (!m_block)
        return false;
    // The size only goes up: after a large document, a smaller one uses the front of the same
    // block.
    if (m_block->GetCount() >= bytes)
        return true;
    // No upper bound is checked here; Hold has compared the length with Cap before it calls.
    return m_block->SetSize(static_cast<uint32_t>(bytes), 0) != 0;
}

int64_t KeptDocumentBytes::Cap() const
{
    const int64_t set = m_cap.load(std::memory_order_relaxed);
    // A set cap of 0 counts as set, and Hold then refuses every length. Without one, 16 GiB of
    // memory gives 2 GiB, or kMaxSize if that is less.
    if (set >= 0)
        return std::min(set, vCMemFile::kMaxSize);
    return std::min(host::PhysicalMemoryBytes() / 8, vCMemFile::kMaxSize);
}

void KeptDocumentBytes::SetCap(int64_t bytes)
{
    // Every negative value is stored as -1. A lower cap does not shrink the block; it is looked at
    // in the next Hold.
    m_cap.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

int64_t KeptDocumentBytes::Bytes()
{
    // Hold keeps this mutex until Release, so a call from another thread waits for the whole hold
    // to end.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_block ? m_block->GetCount() : 0;
}

// The held bytes as a memory stream whose reads first fill what they read. The reads that take an
// unknown number of bytes (the text reads) fill the rest of the document first.
class HeldDocumentBytes::FillingStream final : public vCMemFile, public HeldBytesFill {
public:
    // The stream gets the document's length, not the block's, which may be larger from an earlier
    // document.
    FillingStream(HeldDocumentBytes& owner, CMemBlock* block, int64_t length)
        : vCMemFile(block, length)
        , m_owner(owner)
    {
    }

    int64_t Fill(int64_t from, int64_t to) override { return m_owner.Fill(from, to); }
    bool ReadInto(uint8_t* into, int64_t from, int64_t bytes, int64_t outFrom, int64_t outTo) override
    {
        return m_owner.ReadInto(into, from, bytes, outFrom, outTo);
    }

    int32_t ReadString8(vCString& string) override
    {
        return Have(GetSize()) ? vCMemFile::ReadString8(string) : kResultReadFailure;
    }
    int32_t ReadString(vCString& string) override
    {
        return Have(GetSize()) ? vCMemFile::ReadString(string) : kResultReadFailure;
    }
    int32_t ReadTextLine(vCString& string) override
    {
        return Have(GetSize()) ? vCMemFile::ReadTextLine(string) : kResultReadFailure;
    }
    int32_t ReadBytes(void* destination, int32_t n) override
    {
        // A negative n asks for no bytes to be filled and is left to the base class to answer.
        return Have(Tell() + std::max(n, 0)) ? vCMemFile::ReadBytes(destination, n) : kResultReadFailure;
    }
    int32_t ReadExact(void* destination, int32_t n) override
    {
        return Have(Tell() + std::max(n, 0)) ? vCMemFile::ReadExact(destination, n) : kResultReadFailure;
    }
    int32_t ReadCount(void* destination, int32_t n, int32_t* countRead) override
    {
        if (!Have(Tell() + std::max(n, 0))) {
            if (countRead)
                *countRead = 0;
            return kResultReadFailure;
        }
        return vCMemFile::ReadCount(destination, n, countRead);
    }
    int32_t CopyToMemFile(vCMemFile* target, int32_t fromCurrent, int32_t count) override
    {
        // At position 100 a count of 50 needs bytes 100 to 150, or 0 to 50 when fromCurrent is 0;
        // a negative count needs everything up to the end.
        const int64_t from = fromCurrent ? Tell() : 0;
        const int64_t to = count < 0 ? GetSize() : from + count;
        return Have(to, from) ? vCMemFile::CopyToMemFile(target, fromCurrent, count) : kResultReadFailure;
    }

private:
    // Whether the bytes from from (the position) up to to are in, filling them when not.
    bool Have(int64_t to) { return Have(to, Tell()); }
    bool Have(int64_t to, int64_t from)
    {
        // Clipped to the size, so that a read past the end is not taken for a failed fill; the
        // base class decides what it returns.
        to = std::min(to, GetSize());
        return from >= to || m_owner.Fill(from, to) >= to;
    }

    HeldDocumentBytes& m_owner;
};

HeldDocumentBytes::HeldDocumentBytes(KeptDocumentBytes* kept)
    : m_kept(kept)
{
}

HeldDocumentBytes::~HeldDocumentBytes()
{
    Release();
}

void HeldDocumentBytes::Release()
{
    // The job uses the flags, the file and the block, so it must have ended before any of them is
    // let go.
    StopReadingAhead();
    m_stream.reset();
    m_in.reset();
    m_file = nullptr;
    m_length = 0;
    m_allIn.store(false, std::memory_order_relaxed);
    m_failed.store(false, std::memory_order_relaxed);
    m_asked.store(0, std::memory_order_relaxed);
    // Unlocked last, when nothing here uses the block any more. The flag pairs the unlock with one
    // lock, so Release may be called repeatedly, but it must run on the thread that called Hold,
    // as std::mutex demands.
    if (m_locked)
        m_kept->m_mutex.unlock();
    m_locked = false;
}

vCMemFile* HeldDocumentBytes::Stream()
{
    return m_stream.get();
}

bool HeldDocumentBytes::Hold(vCFile& file, int64_t length, bool whole)
{
    // An earlier hold goes first, as this thread must not try to lock a mutex it already owns.
    Release();
    if (!m_kept || length <= 0 || length > m_kept->Cap())
        return false;
    if (!m_kept->m_mutex.try_lock())
        return false;
    m_locked = true;
    // Rounded up: 600 KiB makes three pieces, the last of 88 KiB.
    const int64_t pieces = (length + kPieceBytes - 1) / kPieceBytes;
    m_in.reset(new (std::nothrow) std::atomic<uint8_t>[static_cast<size_t>(pieces)]);
    if (!m_in || !m_kept->GrowTo(length)) {
        Release();
        return false;
    }
    // The block may still contain an earlier document; only a set flag says that a piece is this
    // one's.
    for (int64_t p = 0; p < pieces; ++p)
        m_in[p].store(0, std::memory_order_relaxed);
    m_stream.reset(new (std::nothrow) FillingStream(*this, m_kept->m_block, length));
    if (!m_stream) {
        Release();
        return false;
    }
    // Both are set before FillAll, which reads from the file through them.
    m_file = &file;
    m_length = length;
    if (whole && !FillAll()) {
        Release();
        return false;
    }
    return true;
}

int64_t HeldDocumentBytes::PiecesIn() const
{
    int64_t in = 0;
    for (int64_t p = 0; m_in && p < (m_length + kPieceBytes - 1) / kPieceBytes; ++p)
        in += PieceIn(p) ? 1 : 0;
    return in;
}

bool HeldDocumentBytes::FillAll(const std::vector<std::pair<int64_t, int64_t>>& unfilled)
{
    if (!m_stream)
        return false;
    if (unfilled.empty())
        return Fill(0, m_length) >= m_length;
    // The runs of pieces that do not lie wholly inside one of the ranges (in order), read one by one.
    size_t range = 0;
    int64_t runFrom = -1;
    for (int64_t from = 0; from < m_length; from += kPieceBytes) {
        const int64_t to = std::min(from + kPieceBytes, m_length);
        // A range that ends before this piece does cannot contain it or a later one, so one
        // forward walk is enough while the ranges are in order. With [100 KiB, 900 KiB) in a 1 MiB
        // document, pieces 1 and 2 are left out and pieces 0 and 3 are read.
        while (range < unfilled.size() && unfilled[range].second < to)
            ++range;
        const bool skipped = range < unfilled.size() && unfilled[range].first <= from;
        if (!skipped && runFrom < 0)
            runFrom = from;
        // A run ends before a skipped piece, or with the last piece of the document.
        if ((skipped || to == m_length) && runFrom >= 0) {
            const int64_t runTo = skipped ? from : to;
            if (Fill(runFrom, runTo) < runTo)
                return false;
            runFrom = -1;
        }
    }
    return true;
}

bool HeldDocumentBytes::ReadInto(uint8_t* into, int64_t from, int64_t bytes, int64_t outFrom, int64_t outTo)
{
    // Subtracting avoids the overflow that from + bytes could have, and also refuses a from past
    // the end.
    if (!m_stream || from < 0 || bytes < 0 || bytes > m_length - from)
        return false;
    const int64_t to = from + bytes;
    // The pieces that may stay out of the block: those wholly inside [outFrom, outTo) (the last piece is
    // short when it ends the document).
    const int64_t outFirst = (std::max<int64_t>(outFrom, 0) + kPieceBytes - 1) / kPieceBytes;
    // The start rounds up and the end down: [100 KiB, 900 KiB) leaves pieces 1 and 2 as
    // candidates.
    const int64_t outEnd = outTo >= m_length ? (m_length + kPieceBytes - 1) / kPieceBytes : outTo / kPieceBytes;
    auto staysOut = [&](int64_t piece) { return piece >= outFirst && piece < outEnd && !PieceIn(piece); };
    // The pointer holds for the whole loop, since the block is resized only in Hold.
    const uint8_t* block = m_kept->m_block->GetData();
    for (int64_t at = from; at < to;) {
        // A run of pieces that all stay out of the block, or all come into it.
        const int64_t piece = at / kPieceBytes;
        const bool out = staysOut(piece);
        int64_t end = std::min((piece + 1) * kPieceBytes, to);
        while (end < to && staysOut(end / kPieceBytes) == out)
            end = std::min(end + kPieceBytes, to);
        if (!out) {
            // In the block already, or read there before the read anyway: filled and copied.
            if (Fill(at, end) < end)
                return false;
            std::memcpy(into + (at - from), block + at, static_cast<size_t>(end - at));
            at = end;
            continue;
        }
        // The same lock as in FillPieces, so the file serves one read at a time. The piece flags
        // stay unset, because the block did not receive these bytes.
        std::lock_guard<std::mutex> lock(m_fillMutex);
        if (m_failed.load(std::memory_order_relaxed))
            return false;
        host::HostFilePiece read { into + (at - from), static_cast<size_t>(end - at) };
        if (m_file->ReadPieces(at, &read, 1) != kResultOK) {
            m_failed.store(true, std::memory_order_release);
            return false;
        }
        at = end;
    }
    return true;
}

int64_t HeldDocumentBytes::Fill(int64_t from, int64_t to)
{
    if (m_allIn.load(std::memory_order_acquire))
        return m_length;
    int64_t asked = m_asked.load(std::memory_order_relaxed);
    // Raises the mark to the highest position asked for, whichever thread comes first. On success
    // asked keeps the old value, so the test below is true only for a call that raised the mark.
    while (to > asked && !m_asked.compare_exchange_weak(asked, to, std::memory_order_relaxed)) { }
    if (to > asked && m_ahead) {
        // Taken and let go so that a job about to wait sees the new mark or is waiting for the call.
        {
            std::lock_guard<std::mutex> lock(m_aheadMutex);
        }
        m_aheadWake.notify_one();
    }
    return FillPieces(from, to);
}

int64_t HeldDocumentBytes::FillPieces(int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_length);
    // An empty range counts as in; from is at least 0 here, so the answer cannot be mistaken for
    // the -1 of a failure.
    if (from >= to)
        return from;
    // Whole pieces are read: 300 to 600 KiB touches pieces 1 and 2, and in a longer document the
    // answer is 768 KiB.
    const int64_t first = from / kPieceBytes;
    const int64_t last = (to - 1) / kPieceBytes;
    int64_t piece = first;
    while (piece <= last && PieceIn(piece))
        ++piece;
    if (piece <= last) {
        // The pieces not in yet, read a run of them at a time.
        std::lock_guard<std::mutex> lock(m_fillMutex);
        // Tested under the lock, so that threads that waited during a failing read do not go to
        // the file again.
        if (m_failed.load(std::memory_order_relaxed))
            return -1;
        uint8_t* data = m_kept->m_block->GetData();
        while (piece <= last) {
            // Another thread may have brought the piece in while this one waited for the lock.
            if (PieceIn(piece)) {
                ++piece;
                continue;
            }
            int64_t end = piece + 1;
            while (end <= last && !PieceIn(end))
                ++end;
            const int64_t offset = piece * kPieceBytes;
            const int64_t bytes = std::min(end * kPieceBytes, m_length) - offset;
            host::HostFilePiece into { data + offset, static_cast<size_t>(bytes) };
            if (m_file->ReadPieces(offset, &into, 1) != kResultOK) {
                m_failed.store(true, std::memory_order_release);
                return -1;
            }
            // Set only after the read succeeded; the release pairs with the acquire in PieceIn, so
            // whoever sees the flag also sees the bytes.
            for (; piece < end; ++piece)
                m_in[piece].store(1, std::memory_order_release);
        }
    }
    // Only a call that spans the whole document sets this; after piecemeal fills the flags are
    // still checked one by one.
    if (first == 0 && last == (m_length - 1) / kPieceBytes)
        m_allIn.store(true, std::memory_order_release);
    return std::min((last + 1) * kPieceBytes, m_length);
}

bool HeldDocumentBytes::ReadAheadOnWorker()
{
    if (!m_stream || m_ahead || m_allIn.load(std::memory_order_acquire)
        || g_fThreading.load(std::memory_order_relaxed) == 0 || g_nWorkerCount.load(std::memory_order_relaxed) < 2)
        return false;
    m_stopAhead = false;
    // Noted before the job is handed over, as it may run at once and compares itself with this
    // thread.
    m_aheadStarter = std::this_thread::get_id();
    m_ahead.emplace();
    const CThreadPool::HandlerFunction run = [](void* context, uintptr_t) {
        auto* held = static_cast<HeldDocumentBytes*>(context);
        // Run on the starting thread (no worker took it), the job would hold that thread until Release.
        if (std::this_thread::get_id() != held->m_aheadStarter)
            held->ReadAhead();
    };
    // Without a job the counter must go, or Release would wait on it and a later call would be
    // refused.
    if (m_ahead->RunHandler(run, this, 0) != kResultOK) {
        m_ahead.reset();
        return false;
    }
    return true;
}

void HeldDocumentBytes::ReadAhead()
{
    const int64_t pieces = (m_length + kPieceBytes - 1) / kPieceBytes;
    const int64_t runPieces = std::max<int64_t>(1, kReadAheadRunBytes / kPieceBytes);
    int64_t next = 0;
    for (;;) {
        while (next < pieces && PieceIn(next))
            ++next;
        if (next >= pieces || m_failed.load(std::memory_order_acquire))
            return;
        // The pieces that start before kReadAheadBytes past the furthest byte asked for.
        int64_t window = 0;
        {
            std::unique_lock<std::mutex> lock(m_aheadMutex);
            m_aheadWake.wait(lock, [&] {
                const int64_t reach = m_asked.load(std::memory_order_relaxed) + kReadAheadBytes;
                // Worked out inside the wait, so the run below is cut to the very window that
                // passed the test. With 1 MiB asked for, the reach is 17 MiB and the window 68
                // pieces.
                window = (reach + kPieceBytes - 1) / kPieceBytes;
                return m_stopAhead || next < window;
            });
            if (m_stopAhead)
                return;
        }
        const int64_t end = std::min({ next + runPieces, pieces, window });
        // FillPieces and not Fill: the job's own reads must not raise m_asked, or its window would
        // run ahead of itself to the end of the document.
        if (FillPieces(next * kPieceBytes, std::min(end * kPieceBytes, m_length)) < 0)
            return;
        next = end;
    }
}

void HeldDocumentBytes::StopReadingAhead()
{
    if (!m_ahead)
        return;
    {
        // Set under the mutex, so the job cannot test the flag, miss the wake-up and then sleep
        // on.
        std::lock_guard<std::mutex> lock(m_aheadMutex);
        m_stopAhead = true;
    }
    m_aheadWake.notify_all();
    m_ahead->WaitAll();
    m_ahead.reset();
}
