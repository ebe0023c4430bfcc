#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCMemory.h>

#include <cstdint>
#include <cstring>

// A heap block of exactly count elements. SetSize reports 1 on success and 0 when memory runs out
// (the block is then unchanged). Threads: none of its own; its owner serialises use. Owned by its
// holder; the block owns its data.
template<typename T> class CMemBlockT : public vCBaseObject {
public:
    CMemBlockT() = default;
    CMemBlockT(const CMemBlockT&) = delete;
    CMemBlockT& operator=(const CMemBlockT&) = delete;
    virtual ~CMemBlockT() { PXFree(m_pData); }

    // Count 0 frees the data. Another count reallocates to exactly count elements (allocates when
    // there is no data); zeroFill clears the whole block afterwards, also when the size is unchanged.
    [[nodiscard]] virtual int32_t SetSize(uint32_t count, int32_t zeroFill)
    {
        if (count == 0) {
            PXFree(m_pData);
            m_pData = nullptr;
            m_nCount = 0;
            return 1;
        }
        if (count != m_nCount || !m_pData) {
            uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
            if (bytes > SIZE_MAX)
                return 0;
            void* grown = PXRealloc(m_pData, static_cast<size_t>(bytes));
            if (!grown)
                return 0;
            m_pData = static_cast<T*>(grown);
            m_nCount = count;
        }
        if (zeroFill)
            std::memset(static_cast<void*>(m_pData), 0, sizeof(T) * static_cast<size_t>(m_nCount));
        return 1;
    }

    uint32_t GetCount() const { return m_nCount; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](uint32_t index) { return m_pData[index]; }
    const T& operator[](uint32_t index) const { return m_pData[index]; }

private:
    uint32_t m_nCount { 0 };
    T* m_pData { nullptr };
};

// The byte block: the backing store of memory streams.
class CMemBlock : public CMemBlockT<unsigned char> {
public:
    ~CMemBlock() override = default;
};
