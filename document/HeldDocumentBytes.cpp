#include <document/HeldDocumentBytes.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <host/HostMemory.h>

#include <algorithm>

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
    if (m_block->GetCount() >= bytes)
        return true;
    return m_block->SetSize(static_cast<uint32_t>(bytes), 0) != 0;
}

int64_t KeptDocumentBytes::Cap() const
{
    const int64_t set = m_cap.load(std::memory_order_relaxed);
    if (set >= 0)
        return std::min(set, vCMemFile::kMaxSize);
    return std::min(host::PhysicalMemoryBytes() / 8, vCMemFile::kMaxSize);
}

void KeptDocumentBytes::SetCap(int64_t bytes)
{
    m_cap.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

int64_t KeptDocumentBytes::Bytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_block ? m_block->GetCount() : 0;
}

HeldDocumentBytes::~HeldDocumentBytes()
{
    Release();
}

void HeldDocumentBytes::Release()
{
    m_stream.reset();
    if (m_locked)
        m_kept->m_mutex.unlock();
    m_locked = false;
}

bool HeldDocumentBytes::Hold(vCFile& file, int64_t length)
{
    Release();
    if (!m_kept || length <= 0 || length > m_kept->Cap())
        return false;
    if (!m_kept->m_mutex.try_lock())
        return false;
    m_locked = true;
    if (!m_kept->GrowTo(length)) {
        Release();
        return false;
    }
    host::HostFilePiece piece { m_kept->m_block->GetData(), static_cast<size_t>(length) };
    if (file.ReadPieces(0, &piece, 1) != kResultOK) {
        Release();
        return false;
    }
    m_stream.emplace(m_kept->m_block, length);
    return true;
}
