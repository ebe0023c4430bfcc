#include <foundation/QuickSort.h>

#include <cstring>

namespace {

// Element access by index for both sorts: fixed 4 bytes or a run-time size. Swaps go through memcpy
// so any record type may be sorted without aliasing trouble.
struct WordElements {
    unsigned char* base;
    unsigned char* At(int32_t i) const { return base + static_cast<size_t>(i) * 4; }
    void Swap(int32_t i, int32_t j) const
    {
        uint32_t x, y;
        std::memcpy(&x, At(i), 4);
        std::memcpy(&y, At(j), 4);
        std::memcpy(At(i), &y, 4);
        std::memcpy(At(j), &x, 4);
    }
};

struct SizedElements {
    unsigned char* base;
    size_t size;
    unsigned char* At(int32_t i) const { return base + static_cast<size_t>(i) * size; }
    void Swap(int32_t i, int32_t j) const
    {
        unsigned char* p = At(i);
        unsigned char* q = At(j);
        // Whole 4-byte words first, then the remaining bytes.
        size_t k = 0;
        for (; k + 4 <= size; k += 4) {
            uint32_t x, y;
            std::memcpy(&x, p + k, 4);
            std::memcpy(&y, q + k, 4);
            std::memcpy(p + k, &y, 4);
            std::memcpy(q + k, &x, 4);
        }
        for (; k < size; ++k) {
            unsigned char t = p[k];
            p[k] = q[k];
            q[k] = t;
        }
    }
};

// Partition around the middle element: it is moved to lo, every later element that compares 0 or
// less against it is gathered after it, and it is swapped to the end of that run, which it then
// divides from the rest. Both sides are sorted; the smaller one by recursion and the larger one by
// the loop, so the depth stays logarithmic even on runs of equal keys (which all fall on one side).
// Sorting disjoint ranges in either order gives the same array.
template<typename Elements>
void Sort(const Elements& e, int32_t lo, int32_t hi, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2)
{
    while (lo < hi) {
        e.Swap(lo + ((hi - lo) >> 1), lo);
        int32_t last = lo;
        for (int32_t i = lo + 1; i <= hi; ++i) {
            if (compare(e.At(i), e.At(lo), ctx1, ctx2) <= 0) {
                ++last;
                if (last != i)
                    e.Swap(i, last);
            }
        }
        if (last != lo)
            e.Swap(lo, last);
        if (last - lo < hi - last) {
            Sort(e, lo, last - 1, compare, ctx1, ctx2);
            lo = last + 1;
        } else {
            Sort(e, last + 1, hi, compare, ctx1, ctx2);
            hi = last - 1;
        }
    }
}

} // namespace

void QuickSort4(void* array, int32_t lo, int32_t hi, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2)
{
    Sort(WordElements { static_cast<unsigned char*>(array) }, lo, hi, compare, ctx1, ctx2);
}

void QuickSortN(
    void* array, int32_t lo, int32_t hi, SortCompareFn compare, size_t elementSize, intptr_t ctx1, intptr_t ctx2)
{
    if (elementSize == 0)
        return;
    Sort(SizedElements { static_cast<unsigned char*>(array), elementSize }, lo, hi, compare, ctx1, ctx2);
}

void SortWords(void* array, int32_t count, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2)
{
    QuickSort4(array, 0, count - 1, compare, ctx1, ctx2);
}

void SortElements(void* array, int32_t count, size_t elementSize, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2)
{
    if (elementSize == 4)
        QuickSort4(array, 0, count - 1, compare, ctx1, ctx2);
    else
        QuickSortN(array, 0, count - 1, compare, elementSize, ctx1, ctx2);
}
