#pragma once

#include <cstddef>
#include <cstdint>

// In-place quicksort with a compare callback, for arrays of plain records. The callback receives
// (element, pivot, ctx1, ctx2) and returns a negative number, 0 or a positive number; elements that
// compare 0 or less go before the pivot. The order of equal elements is not kept.
// Threads: stateless; any thread, one sort per array at a time. The caller owns the array.

using SortCompareFn = int32_t (*)(const void* element, const void* pivot, intptr_t ctx1, intptr_t ctx2);

// Sorts count 4-byte elements.
void SortWords(void* array, int32_t count, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2);

// Sorts count elements of elementSize bytes (4-byte elements take the word sort).
void SortElements(void* array, int32_t count, size_t elementSize, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2);

// Sorts the elements with indexes lo..hi inclusive, of 4 bytes or of elementSize bytes.
void QuickSort4(void* array, int32_t lo, int32_t hi, SortCompareFn compare, intptr_t ctx1, intptr_t ctx2);
void QuickSortN(
    void* array, int32_t lo, int32_t hi, SortCompareFn compare, size_t elementSize, intptr_t ctx1, intptr_t ctx2);
