#pragma once

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <cstdint>

// A vCArray kept in the order of its owner's compare function, searched by halving after testing
// both ends (keys added in order append without a search).
// compare(key, element, context): 0 when equal, positive when the key belongs before the element,
// negative when it belongs after it. Adding an equal key fails with 29 unless duplicates are allowed;
// removing a missing key gives 31.
// Threads: none of its own; one thread uses a dictionary at a time. Owned by its holder, which also
// owns whatever the stored pointers point to.
template<typename T> class vCDictionary : public vCArray<T> {
public:
    using CompareFn = int32_t (*)(const T* key, const T* element, intptr_t context);

    vCDictionary() = default;
    explicit vCDictionary(bool allowDuplicates)
        : m_fAllowDuplicates(allowDuplicates)
    {
    }
    virtual ~vCDictionary() = default;

    virtual void SetCompare(CompareFn compare, intptr_t context)
    {
        m_pCompare = compare;
        m_nContext = context;
    }
    void SetAllowDuplicates(bool allow) { m_fAllowDuplicates = allow; }

    int32_t Find(const T& key) const
    {
        int32_t count = this->GetCount();
        if (count == 0 || !m_pCompare)
            return -1;
        if (count == 1)
            return Compare(key, 0) == 0 ? 0 : -1;
        int32_t first = Compare(key, 0);
        if (first == 0)
            return 0;
        int32_t last = Compare(key, count - 1);
        if (last == 0)
            return count - 1;
        if (first > 0 || last < 0)
            return -1;
        int32_t equal = -1;
        (void)Halve(key, count, &equal);
        return equal;
    }

    [[nodiscard]] int32_t AddKey(const T& key)
    {
        if (!m_pCompare) {
            ShowMessageBox(vCString(u"vCDictionary::AddKey() called without a valid key return function set"),
                vCString(u"Message"));
            return kResultOK;
        }
        int32_t count = this->GetCount();
        if (count == 0)
            return this->Add(key);
        int32_t first = Compare(key, 0);
        if (first > 0)
            return this->InsertAt(0, key);
        if (first == 0)
            return m_fAllowDuplicates ? (count == 1 ? this->Add(key) : this->InsertAt(0, key)) : 29;
        if (count == 1)
            return this->Add(key);
        int32_t last = Compare(key, count - 1);
        if (last < 0)
            return this->Add(key);
        if (last == 0)
            return m_fAllowDuplicates ? this->Add(key) : 29;
        // first < 0 < last: halve toward the first element that compares positive.
        int32_t equal = -1;
        const int32_t at = Halve(key, count, &equal);
        if (equal >= 0)
            return m_fAllowDuplicates ? this->InsertAt(equal, key) : 29;
        return this->InsertAt(at, key);
    }

    [[nodiscard]] virtual int32_t RemoveKey(const T& key)
    {
        int32_t index = Find(key);
        if (index < 0)
            return kResultKeyNotFound;
        this->RemoveAt(index);
        return kResultOK;
    }

private:
    int32_t Compare(const T& key, int32_t index) const { return m_pCompare(&key, &(*this)[index], m_nContext); }
    // Halves between the first and the last of count elements, the first comparing negative and the last
    // positive against key: stops at an equal element (its index in equal) or gives the first element
    // that compares positive (equal stays -1).
    int32_t Halve(const T& key, int32_t count, int32_t* equal) const
    {
        int32_t lo = 0;
        int32_t hi = count - 1;
        int32_t mid = count / 2;
        while (hi - lo > 1) {
            int32_t c = Compare(key, mid);
            if (c == 0) {
                *equal = mid;
                return mid;
            }
            if (c > 0)
                hi = mid;
            else
                lo = mid;
            mid = lo + (hi - lo) / 2;
        }
        return hi;
    }

    CompareFn m_pCompare { nullptr };
    intptr_t m_nContext { 0 };
    bool m_fAllowDuplicates { false };
};
