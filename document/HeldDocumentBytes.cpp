#include <document/HeldDocumentBytes.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <host/HostMemory.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace {

// The kept block and the mutex of its one holder; built in static storage and never destroyed, so a
// read during exit still finds it.
struct KeptBlock {
    std::mutex mutex;
    CMemBlock* block { nullptr };
    // The cap a test set; -1: the default.
    std::atomic<int64_t> cap { -1 };

    static KeptBlock& Get()
    {
        alignas(KeptBlock) static unsigned char storage[sizeof(KeptBlock)];
        static KeptBlock* const kept = ::new (static_cast<void*>(storage)) KeptBlock();
        return *kept;
    }
};

// The block grown to hold bytes (grown in place where the system can, so that the pages it already had
// stay faulted in); false when memory runs out (the block then keeps what it had).
bool GrowTo(KeptBlock& kept, int64_t bytes)
{
    if (!kept.block)
        kept.block = PXNew<CMemBlock>();
    if (!kept.block)
        return false;
    if (kept.block->GetCount() >= bytes)
        return true;
    return kept.block->SetSize(static_cast<uint32_t>(bytes), 0) != 0;
}

} // namespace

HeldDocumentBytes::~HeldDocumentBytes()
{
    Release();
}

void HeldDocumentBytes::Release()
{
    m_stream.reset();
    if (m_locked)
        KeptBlock::Get().mutex.unlock();
    m_locked = false;
}

bool HeldDocumentBytes::Hold(vCFile& file, int64_t length)
{
    Release();
    if (length <= 0 || length > KeptCap())
        return false;
    KeptBlock& kept = KeptBlock::Get();
    if (!kept.mutex.try_lock())
        return false;
    m_locked = true;
    if (!GrowTo(kept, length)) {
        Release();
        return false;
    }
    host::HostFilePiece piece { kept.block->GetData(), static_cast<size_t>(length) };
    if (file.ReadPieces(0, &piece, 1) != kResultOK) {
        Release();
        return false;
    }
    m_stream.emplace(kept.block, length);
    return true;
}

int64_t HeldDocumentBytes::KeptCap()
{
    const int64_t set = KeptBlock::Get().cap.load(std::memory_order_relaxed);
    if (set >= 0)
        return std::min(set, vCMemFile::kMaxSize);
    return std::min(host::PhysicalMemoryBytes() / 8, vCMemFile::kMaxSize);
}

void HeldDocumentBytes::SetKeptCap(int64_t bytes)
{
    KeptBlock::Get().cap.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

int64_t HeldDocumentBytes::KeptBytes()
{
    KeptBlock& kept = KeptBlock::Get();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.block ? kept.block->GetCount() : 0;
}
