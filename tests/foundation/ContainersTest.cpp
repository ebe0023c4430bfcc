/*
 * Pins down the growth, ordering and ownership rules of the array, the sorted dictionary and the
 * raw memory block. The array tests read the capacity after each resize, since the growth step
 * cannot be seen from the contents, and use string elements to show that slots are constructed,
 * moved and released properly. The dictionary tests feed the same keys in many orders and compare
 * the result with a sorted vector. Result conventions differ: the array and dictionary return 0 or
 * kResultOK on success, the memory block returns 1.
 */
#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCDictionary.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

TEST(vCArray, AutomaticGrowthSteps)
{
    struct Case {
        int32_t count; // a full array of this many elements
        int32_t grownCapacity; // its capacity after one more Add
    };
    // The automatic step is a quarter of the count, held between 8 and 2048: 100 gives 25, so 125;
    // 20000 would give 5000, which is cut to 2048, so 22048.
    const Case cases[] = {
        { 1, 9 }, // a quarter rounds to 0: at least 8
        { 10, 18 }, { 32, 40 }, { 100, 125 }, { 8192, 10240 }, { 20000, 22048 }, // at most 2048
    };
    for (const Case& c : cases) {
        // A new array for each row, because the exact first allocation happens only while there is
        // no data.
        vCArray<int32_t> a;
        ASSERT_EQ(a.SetSize(c.count), 0);
        EXPECT_EQ(a.GetCapacity(), c.count) << "an array without data allocates exactly the count";
        ASSERT_EQ(a.Add(7), 0);
        EXPECT_EQ(a.GetCapacity(), c.grownCapacity) << c.count;
        EXPECT_EQ(a.GetCount(), c.count + 1);
        EXPECT_EQ(a[c.count], 7);
    }
}

TEST(vCArray, GrowthPastTheStepAndExplicitSteps)
{
    vCArray<int32_t> a;
    ASSERT_EQ(a.SetSize(10), 0);
    ASSERT_EQ(a.SetSize(100), 0); // 10 + 8 is short of 100: needed + step
    EXPECT_EQ(a.GetCapacity(), 108);
    for (int32_t i = 10; i < 100; ++i)
        EXPECT_EQ(a[i], 0) << "new elements are zeroed";

    vCArray<int32_t> b;
    // The second argument sets the step that later growth uses: the first allocation is exactly 4,
    // and the next Add makes it 4 + 3 = 7.
    ASSERT_EQ(b.SetSize(4, 3), 0);
    EXPECT_EQ(b.GetGrowBy(), 3);
    ASSERT_EQ(b.Add(1), 0);
    EXPECT_EQ(b.GetCapacity(), 7);
    // Five elements still fit the capacity of 7, so this call changes only the step; the next two
    // calls show it at work.
    ASSERT_EQ(b.SetSize(5, 0), 0); // a step of 0 grows to exactly what is needed
    ASSERT_EQ(b.SetSize(8), 0);
    EXPECT_EQ(b.GetCapacity(), 8);
    ASSERT_EQ(b.SetSize(9), 0);
    EXPECT_EQ(b.GetCapacity(), 9);

    ASSERT_EQ(b.SetSize(2), 0); // shrinking keeps the capacity
    EXPECT_EQ(b.GetCapacity(), 9);
    ASSERT_EQ(b.SetSize(0), 0); // only 0 frees
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(vCArray, InsertAt)
{
    vCArray<int32_t> a;
    // An index past the end extends the array to index + 1 elements.
    ASSERT_EQ(a.InsertAt(5, 42), kResultOK);
    ASSERT_EQ(a.GetCount(), 6);
    EXPECT_EQ(a[5], 42);

    vCArray<int32_t> b;
    for (int32_t v : { 1, 2, 4 })
        ASSERT_EQ(kResultOK, b.Add(v));
    ASSERT_EQ(b.InsertAt(2, 3), kResultOK);
    ASSERT_EQ(b.InsertAt(0, 0), kResultOK);
    ASSERT_EQ(b.InsertAt(5, 5), kResultOK); // at the count: appends
    EXPECT_EQ(std::vector<int32_t>(b.begin(), b.end()), (std::vector<int32_t> { 0, 1, 2, 3, 4, 5 }));

    b.RemoveAt(1, 2);
    EXPECT_EQ(std::vector<int32_t>(b.begin(), b.end()), (std::vector<int32_t> { 0, 3, 4, 5 }));
    // The count is cut to what lies behind the index, so only the last element goes.
    b.RemoveAt(3, 99);
    EXPECT_EQ(std::vector<int32_t>(b.begin(), b.end()), (std::vector<int32_t> { 0, 3, 4 }));
    b.RemoveAt(0, 3); // emptied, capacity kept; SetSize(0) must still free it
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_NE(b.GetData(), nullptr);
    ASSERT_EQ(b.SetSize(0), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0);
}

TEST(vCArray, StringElementsLiveAndDieWithTheArray)
{
    // Leaks or double frees here show up under AddressSanitizer.
    vCArray<vCString> a;
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(a.Add(vCString::ConcatInt(vCString(u"item "), i)), 0); // moves as raw bytes while growing
    EXPECT_EQ(a[39], vCString(u"item 39"));

    ASSERT_EQ(a.Add(a[0]), 0); // an element of the array itself while it grows
    EXPECT_EQ(a[40], vCString(u"item 0"));

    // The argument lies inside the array that is being changed. Capacity went 1, 9, 17, 25, 33,
    // 41, so 41 strings fill it and this insert both reallocates and shifts; the value must
    // survive both.
    ASSERT_EQ(a.InsertAt(1, a[40]), kResultOK);
    EXPECT_EQ(a[1], vCString(u"item 0"));
    EXPECT_EQ(a[2], vCString(u"item 1"));

    // The count was 42, so slots 42 to 49 are the gap.
    ASSERT_EQ(a.InsertAt(50, vCString(u"far")), kResultOK);
    EXPECT_TRUE(a[45].IsEmpty()); // gap strings are empty, not garbage
    EXPECT_EQ(a[50], vCString(u"far"));

    ASSERT_EQ(a.SetSize(10), 0); // dropped strings are freed
    EXPECT_EQ(a.GetCount(), 10);
    // Slots 10 and 11 held strings before the cut to 10; growing again must give empty ones, not
    // the old contents.
    ASSERT_EQ(a.SetSize(12), 0);
    EXPECT_TRUE(a[11].IsEmpty());
    // The array began item 0, item 0, item 1, item 2, so dropping three leaves item 2 in front.
    a.RemoveAt(0, 3);
    EXPECT_EQ(a[0], vCString(u"item 2"));

    ASSERT_EQ(a.SetSize(0), 0); // every string and the data freed
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCount(), 0);
    ASSERT_EQ(a.Add(vCString(u"again")), 0);
    EXPECT_EQ(a.GetCapacity(), 1);
}

namespace {

// Ascending order: positive when the key belongs before the element.
int32_t CompareInts(const int32_t* key, const int32_t* element, intptr_t context)
{
    // The context given to SetCompare must reach each comparison unchanged.
    EXPECT_EQ(context, 1234);
    return *key < *element ? 1 : (*key > *element ? -1 : 0);
}

// Only the key takes part in the order; the tag tells equal keys apart.
struct Pair {
    int32_t key;
    int32_t tag;
};

int32_t ComparePairs(const Pair* key, const Pair* element, intptr_t)
{
    // Positive when the key belongs before the element, as in CompareInts. The difference must fit
    // 32 bits, which the keys 1 to 9 used here do.
    return element->key - key->key;
}

std::vector<int32_t> Contents(const vCDictionary<int32_t>& d)
{
    return std::vector<int32_t>(d.begin(), d.end());
}

} // namespace

TEST(vCDictionary, KeysAddedInAnyOrderEndSorted)
{
    // Eight orders for each of eight sizes: ascending, descending, outside in, and five shuffles.
    std::vector<std::vector<int32_t>> orders;
    for (int32_t n : { 1, 2, 3, 4, 7, 16, 33, 100 }) {
        std::vector<int32_t> keys(static_cast<size_t>(n));
        std::iota(keys.begin(), keys.end(), 0);
        for (int32_t& k : keys)
            k = k * 3 - 50; // spaced, some negative, so absent keys sit between them
        orders.push_back(keys);
        orders.emplace_back(keys.rbegin(), keys.rend());
        std::vector<int32_t> zigzag; // outside in: first, last, second, ...
        // The inner test keeps the middle key of an odd count from being added twice: three keys
        // give first, last, middle.
        for (size_t lo = 0, hi = keys.size(); lo < hi;) {
            zigzag.push_back(keys[lo++]);
            if (lo < hi)
                zigzag.push_back(keys[--hi]);
        }
        orders.push_back(zigzag);
        // Seeded with the size, so a failing order comes back on the next run.
        std::mt19937 random(static_cast<uint32_t>(n));
        for (int shuffle = 0; shuffle < 5; ++shuffle) {
            std::shuffle(keys.begin(), keys.end(), random);
            orders.push_back(keys);
        }
    }

    for (const std::vector<int32_t>& order : orders) {
        vCDictionary<int32_t> d;
        d.SetCompare(CompareInts, 1234);
        for (int32_t k : order)
            ASSERT_EQ(d.AddKey(k), kResultOK);
        std::vector<int32_t> sorted(order);
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(Contents(d), sorted);

        for (int32_t i = 0; i < d.GetCount(); ++i) {
            EXPECT_EQ(d.Find(sorted[static_cast<size_t>(i)]), i);
            // Keys are 3 apart, so key + 1 is never present. The largest is 99 x 3 - 50 = 247,
            // which puts -1000 and 1000 outside on both sides.
            EXPECT_EQ(d.Find(sorted[static_cast<size_t>(i)] + 1), -1); // between keys
        }
        EXPECT_EQ(d.Find(-1000), -1);
        EXPECT_EQ(d.Find(1000), -1);

        for (int32_t k : order) {
            // 29 is the result for a key already present, 31 for one that is absent.
            EXPECT_EQ(d.AddKey(k), 29);
            EXPECT_EQ(d.RemoveKey(k + 1), 31);
        }
        EXPECT_EQ(Contents(d), sorted) << "failed adds and removes leave the dictionary unchanged";

        // Removal follows the order of insertion, so entries leave from the ends and the middle
        // alike, and the order is checked after each one.
        for (int32_t k : order) {
            ASSERT_EQ(d.RemoveKey(k), kResultOK);
            EXPECT_EQ(d.Find(k), -1);
            EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
        }
        EXPECT_EQ(d.GetCount(), 0);
        EXPECT_EQ(d.RemoveKey(0), 31);
    }
}

TEST(vCDictionary, DuplicatesWhenAllowed)
{
    // True lets equal keys in; by default a second one is refused.
    vCDictionary<Pair> d(true);
    d.SetCompare(ComparePairs, 0);
    const int32_t keys[] = { 5, 5, 1, 9, 5, 1, 9, 3, 5 };
    int32_t tag = 0;
    for (int32_t k : keys)
        ASSERT_EQ(d.AddKey(Pair { k, tag++ }), kResultOK);
    ASSERT_EQ(d.GetCount(), 9);
    for (int32_t i = 1; i < d.GetCount(); ++i)
        EXPECT_LE(d[i - 1].key, d[i].key);
    // Which of the four entries with key 5 is found is left open, so only the key is checked. The
    // tag -1 belongs to no entry and must not matter.
    int32_t at = d.Find(Pair { 5, -1 });
    ASSERT_GE(at, 0);
    EXPECT_EQ(d[at].key, 5);
    // Removes one matching entry, not all four: the count goes from 9 to 8.
    ASSERT_EQ(d.RemoveKey(Pair { 5, -1 }), kResultOK);
    EXPECT_EQ(d.GetCount(), 8);
}

TEST(vCDictionary, WithoutCompareNothingIsAdded)
{
    vCDictionary<int32_t> d;
    // The result is kResultOK although nothing is stored, so a caller learns of it only from the
    // count.
    EXPECT_EQ(d.AddKey(1), kResultOK);
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.Find(1), -1);
    EXPECT_EQ(d.RemoveKey(1), 31);
}

TEST(CMemBlockT, SetSize)
{
    CMemBlockT<int32_t> block;
    EXPECT_EQ(block.GetData(), nullptr);
    // The second argument asks for zero filling. A size of 0 succeeds without allocating.
    ASSERT_EQ(block.SetSize(0, 1), 1);
    EXPECT_EQ(block.GetData(), nullptr);

    ASSERT_EQ(block.SetSize(4, 1), 1);
    ASSERT_NE(block.GetData(), nullptr);
    EXPECT_EQ(block.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(block[i], 0);
        block[i] = static_cast<int32_t>(i) + 10;
    }

    // Kept to show that setting the same size does not move the block.
    int32_t* data = block.GetData();
    ASSERT_EQ(block.SetSize(4, 0), 1); // same count, no fill: nothing happens
    EXPECT_EQ(block.GetData(), data);
    EXPECT_EQ(block[3], 13);
    ASSERT_EQ(block.SetSize(4, 1), 1); // same count with fill: cleared in place
    EXPECT_EQ(block.GetData(), data);
    EXPECT_EQ(block[3], 0);

    for (uint32_t i = 0; i < 4; ++i)
        block[i] = static_cast<int32_t>(i) + 10;
    ASSERT_EQ(block.SetSize(1000, 0), 1); // growing keeps the contents
    EXPECT_EQ(block.GetCount(), 1000u);
    EXPECT_EQ(block[3], 13);
    // Shrinking keeps the leading elements: 11 was written at index 1 before the growth.
    ASSERT_EQ(block.SetSize(2, 0), 1);
    EXPECT_EQ(block[1], 11);
    ASSERT_EQ(block.SetSize(0, 0), 1);
    EXPECT_EQ(block.GetCount(), 0u);
    EXPECT_EQ(block.GetData(), nullptr);

    CMemBlock bytes;
    // The size is set through the base and read through the derived object: both are one block.
    CMemBlockT<unsigned char>& base = bytes;
    ASSERT_EQ(base.SetSize(3, 1), 1);
    EXPECT_EQ(bytes.GetCount(), 3u);
    EXPECT_EQ(bytes[2], 0);
}
