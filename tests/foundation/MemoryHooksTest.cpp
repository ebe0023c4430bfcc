/*
 * Checks the allocation calls at their edges (zero sizes, null pointers, growth) and that the
 * error hooks return without changing the message. Blocks go back through PXFree, and objects made
 * by PXNew through PXDelete.
 */
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryHooks, ZeroBytesGiveDistinctUsableBlocks)
{
    void* a = PXAlloc(0);
    void* b = PXAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    static_cast<unsigned char*>(a)[0] = 0xAB; // at least one byte, checked by AddressSanitizer
    static_cast<unsigned char*>(b)[0] = 0xCD;

    void* c = PXRealloc(a, 0); // keeps a one-byte block instead of freeing
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(c)[0], 0xAB);
    PXFree(c);
    PXFree(b);
}

TEST(MemoryHooks, ReallocateFromNullAllocatesAndKeepsContents)
{
    void* p = PXRealloc(nullptr, 8);
    ASSERT_NE(p, nullptr);
    // Eight bytes include the terminating zero, so the string comparison after the move stays
    // inside the copied part.
    std::memcpy(p, "1234567", 8);
    p = PXRealloc(p, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(static_cast<const char*>(p), "1234567");
    PXFree(p);
    PXFree(nullptr);
}

namespace {

// Refers to a counter owned by the test, so the count can still be read after the object is gone.
// It shows that PXNew runs the constructor and PXDelete the destructor.
struct Counted {
    explicit Counted(int& live)
        : m_live(live)
    {
        ++m_live;
    }
    ~Counted() { --m_live; }
    int& m_live;
};

} // namespace

TEST(MemoryHooks, ObjectsAreConstructedAndDestroyedInPlace)
{
    int live = 0;
    Counted* object = PXNew<Counted>(live);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(live, 1);
    PXDelete(object);
    EXPECT_EQ(live, 0);
    PXDelete<Counted>(nullptr);
}

TEST(ErrorHooks, ReturnWithoutEffect)
{
    vCString message(u"Error reading widget data block.");
    LogError(kResultReadFailure, message);
    ReportErrorCode(kResultCreateFailure);
    ShowMessageBox(message, vCString(u"Message"));
    EXPECT_EQ(message, vCString(u"Error reading widget data block."));
}
