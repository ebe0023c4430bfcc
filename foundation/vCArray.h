#pragma once

#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCMemory.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

// A growable array without virtual functions. Elements are moved as raw bytes when the array grows
// or shifts, so element types must tolerate that (plain values, pointers, records and vCString do).
// New elements are zero bytes (for vCString: the empty string); dropped elements are destroyed.
// Growth: step = growBy, or with growBy -1 a quarter of the count clamped to 8..2048; the new
// capacity is count + step, or needed + step when that is still short. A growth that fails reports 5
// and leaves the array as it was.
// Threads: none of its own; one thread uses an array at a time. Owned by value by its holder; the
// array owns its data and its elements (pointers stored in it are not deleted).
template<typename T> class vCArray : public vCBaseObject {
public:
    vCArray() = default;
    explicit vCArray(int32_t growBy)
        : m_nGrowBy(growBy)
    {
    }
    vCArray(const vCArray&) = delete;
    vCArray& operator=(const vCArray&) = delete;
    vCArray(vCArray&& other) noexcept { Take(other); }
    vCArray& operator=(vCArray&& other) noexcept
    {
        if (this != &other) {
            Truncate(0);
            Take(other);
        }
        return *this;
    }
    ~vCArray() { Truncate(0); }

    int32_t GetCount() const { return m_nCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetGrowBy() const { return m_nGrowBy; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    // Element index, 0 <= index < GetCount(); any other index stops the process.
    T& operator[](int32_t index)
    {
        VERIFY(index >= 0 && index < m_nCount && "index an array only inside 0 .. GetCount() - 1");
        return m_pData[index];
    }
    const T& operator[](int32_t index) const
    {
        VERIFY(index >= 0 && index < m_nCount && "index an array only inside 0 .. GetCount() - 1");
        return m_pData[index];
    }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nCount; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nCount; }

    // Sets the count: new elements zeroed, dropped ones destroyed; a count of 0 frees the data.
    // A growBy of 0 or more replaces the array's step first. 0, or 5 when out of memory.
    [[nodiscard]] int32_t SetSize(int32_t newCount, int32_t growBy = -1)
    {
        if (growBy >= 0)
            m_nGrowBy = growBy;
        // 0 frees the data even when the count is already 0: an array emptied by RemoveAt still
        // holds its capacity.
        if (newCount <= 0) {
            DestroyRange(0, m_nCount);
            PXFree(m_pData);
            m_pData = nullptr;
            m_nCount = 0;
            m_nCapacity = 0;
            return kResultOK;
        }
        if (newCount == m_nCount)
            return kResultOK;
        if (newCount > m_nCapacity) {
            if (Grow(newCount))
                return kResultOutOfMemory;
        }
        if (newCount > m_nCount)
            std::memset(
                static_cast<void*>(m_pData + m_nCount), 0, sizeof(T) * static_cast<size_t>(newCount - m_nCount));
        else
            DestroyRange(newCount, m_nCount);
        m_nCount = newCount;
        return kResultOK;
    }

    [[nodiscard]] int32_t Add(const T& value)
    {
        if (IsInside(&value)) {
            T copy(value);
            return Add(copy);
        }
        if (SetSize(m_nCount + 1))
            return kResultOutOfMemory;
        m_pData[m_nCount - 1] = value;
        return kResultOK;
    }

    // Below the count: the elements from index on move up by one. At or past it: the array grows to
    // index + 1. The value is then stored at index.
    [[nodiscard]] int32_t InsertAt(int32_t index, const T& value)
    {
        if (IsInside(&value)) {
            T copy(value);
            return InsertAt(index, copy);
        }
        if (index < 0)
            return kResultBadArgument;
        if (index >= m_nCount)
            return SetSize(index + 1) ? 5 : (m_pData[index] = value, 0);
        if (m_nCount + 1 > m_nCapacity && Grow(m_nCount + 1))
            return kResultOutOfMemory;
        std::memmove(static_cast<void*>(m_pData + index + 1), static_cast<const void*>(m_pData + index),
            sizeof(T) * static_cast<size_t>(m_nCount - index));
        std::memset(static_cast<void*>(m_pData + index), 0, sizeof(T));
        ++m_nCount;
        m_pData[index] = value;
        return kResultOK;
    }

    // Drops the elements from newCount on (0 <= newCount <= GetCount()); 0 also frees the data. It never
    // allocates, so unlike SetSize it cannot fail.
    void Truncate(int32_t newCount)
    {
        VERIFY(newCount >= 0 && newCount <= m_nCount && "truncate an array only to a count it already has");
        (void)SetSize(newCount);
    }

    // Removes count elements at index; later elements move down, the capacity is kept.
    void RemoveAt(int32_t index, int32_t count = 1)
    {
        if (index < 0 || index >= m_nCount || count <= 0)
            return;
        if (count > m_nCount - index)
            count = m_nCount - index;
        DestroyRange(index, index + count);
        std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + count),
            sizeof(T) * static_cast<size_t>(m_nCount - index - count));
        m_nCount -= count;
    }

protected:
    // Reallocates to hold at least needed elements by the growth rule; 0 or 5.
    [[nodiscard]] int32_t Grow(int32_t needed)
    {
        int64_t capacity;
        if (!m_pData) {
            capacity = needed;
        } else {
            int64_t step = m_nGrowBy;
            if (m_nGrowBy < 0) {
                step = m_nCount >> 2;
                step = step < 8 ? 8 : (step > 2048 ? 2048 : step);
            }
            capacity = m_nCount + step;
            if (capacity < needed)
                capacity = needed + step;
        }
        if (capacity > INT32_MAX || static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(T))
            return kResultOutOfMemory;
        void* grown = PXRealloc(m_pData, sizeof(T) * static_cast<size_t>(capacity));
        if (!grown)
            return kResultOutOfMemory;
        m_pData = static_cast<T*>(grown);
        m_nCapacity = static_cast<int32_t>(capacity);
        return kResultOK;
    }

private:
    bool IsInside(const T* p) const { return m_pData && p >= m_pData && p < m_pData + m_nCapacity; }

    void DestroyRange(int32_t from, int32_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = from; i < to; ++i)
                m_pData[i].~T();
        }
    }

    void Take(vCArray& other)
    {
        m_pData = other.m_pData;
        m_nCount = other.m_nCount;
        m_nCapacity = other.m_nCapacity;
        m_nGrowBy = other.m_nGrowBy;
        other.m_pData = nullptr;
        other.m_nCount = 0;
        other.m_nCapacity = 0;
    }

    T* m_pData { nullptr };
    int32_t m_nCount { 0 };
    int32_t m_nCapacity { 0 };
    int32_t m_nGrowBy { -1 };
};
