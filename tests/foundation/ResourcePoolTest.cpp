/*
 * Checks who owns a pooled resource object and when it is destroyed. The test objects push a tag
 * into a vector from their destructors, so the tests read deletions and their order from that
 * vector. Objects come from PXNew and pass to the pool once Add returns 0; from then on DeleteAt,
 * DeleteAll or the pool's destructor ends them. The remaining tests cover growth, lookups, refused
 * additions and the program stop when a pooled object is deleted directly.
 */
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResourceObject.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A resource object that reports its destruction, made through the allocation hooks as pooled objects
// must be.
class TrackedObject : public vCResourceObject {
public:
    // The vector is borrowed and must outlive the object, because the destructor writes to it. The
    // tests therefore declare it before the pool, which is then destroyed first.
    TrackedObject(std::vector<int>* deleted, int tag, uint32_t id = 0, const char16_t* name = nullptr)
        : m_deleted(deleted)
        , m_tag(tag)
    {
        SetID(id);
        if (name)
            SetName(vCString(name));
    }
    ~TrackedObject() override { m_deleted->push_back(m_tag); }

private:
    std::vector<int>* m_deleted;
    int m_tag;
};

// A derived class whose resource base does not start the object, so the pool must free the block that
// PXNew returned rather than the base's address.
struct ExtraBase {
    virtual ~ExtraBase() = default;
    // Gives this base a size of its own, so the resource base lies at a non-zero offset inside the
    // derived object.
    int64_t padding[3] { 1, 2, 3 };
};
class SecondBaseObject : public ExtraBase, public vCResourceObject {
public:
    explicit SecondBaseObject(std::vector<int>* deleted)
        : m_deleted(deleted)
    {
    }
    // The tag 99 differs from those given to TrackedObject, so the vector shows that this class's
    // own destructor ran through the pool's base pointer.
    ~SecondBaseObject() override { m_deleted->push_back(99); }

private:
    std::vector<int>* m_deleted;
};

} // namespace

TEST(ResourceObject, StartsWithoutIdentityAndAnswersTheDefaultFactor)
{
    vCResourceObject object;
    EXPECT_EQ(object.GetID(), 0u);
    EXPECT_EQ(object.GetType(), 0u);
    EXPECT_EQ(object.IsPooled(), 0);
    EXPECT_TRUE(object.GetName().IsEmpty());
    EXPECT_TRUE(object.GetSecondString().IsEmpty());
    EXPECT_FLOAT_EQ(object.GetFactor(), 0.7f);
}

TEST(ResourcePool, DeleteAtRemovesTheEntryDeletesItsObjectAndShiftsTheRest)
{
    std::vector<int> deleted;
    CResourcePool pool;
    TrackedObject* first = PXNew<TrackedObject>(&deleted, 1);
    TrackedObject* second = PXNew<TrackedObject>(&deleted, 2);
    TrackedObject* third = PXNew<TrackedObject>(&deleted, 3);
    ASSERT_EQ(pool.Add(first), 0);
    ASSERT_EQ(pool.Add(second), 0);
    ASSERT_EQ(pool.Add(third), 0);
    EXPECT_EQ(first->IsPooled(), 1);

    // Removing the middle of three shows both halves of the rule: the first object stays at index
    // 0 and the third moves from index 2 to 1.
    pool.DeleteAt(1);
    EXPECT_EQ(deleted, std::vector<int>({ 2 }));
    ASSERT_EQ(pool.GetCount(), 2);
    EXPECT_EQ(pool.GetAt(0), first);
    EXPECT_EQ(pool.GetAt(1), third);

    // Indexes outside the pool touch nothing.
    pool.DeleteAt(-1);
    // Two objects are left, so 2 is the first index past the end.
    pool.DeleteAt(2);
    EXPECT_EQ(pool.GetCount(), 2);
    EXPECT_EQ(deleted.size(), 1u);
}

TEST(ResourcePool, DeleteAllAndTheDestructorDeleteEveryObjectInPoolOrder)
{
    std::vector<int> deleted;
    {
        // The inner scope ends the pool's life before the last check, which can then see what the
        // destructor deleted.
        CResourcePool pool;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(pool.Add(PXNew<TrackedObject>(&deleted, i)), 0);
        pool.DeleteAll();
        EXPECT_EQ(deleted, std::vector<int>({ 0, 1, 2 }));
        EXPECT_EQ(pool.GetCount(), 0);
        // DeleteAll gives up the storage as well as the objects. With no entry to clamp to, GetAt
        // gives null here, unlike on a filled pool. The additions that follow show the pool can be
        // used again.
        EXPECT_EQ(pool.GetCapacity(), 0);
        EXPECT_EQ(pool.GetAt(0), nullptr);
        ASSERT_EQ(pool.Add(PXNew<TrackedObject>(&deleted, 7)), 0);
        ASSERT_EQ(pool.Add(PXNew<SecondBaseObject>(&deleted)), 0);
    }
    EXPECT_EQ(deleted, std::vector<int>({ 0, 1, 2, 7, 99 }));
}

TEST(ResourcePool, GrowsByOneThenByTheAutomaticStep)
{
    std::vector<int> deleted;
    CResourcePool pool;
    ASSERT_EQ(pool.Add(PXNew<TrackedObject>(&deleted, 0)), 0);
    EXPECT_EQ(pool.GetCapacity(), 1);
    ASSERT_EQ(pool.Add(PXNew<TrackedObject>(&deleted, 1)), 0);
    // The first addition makes room for one; the second finds that full and adds eight places: 1 +
    // 8 = 9.
    EXPECT_EQ(pool.GetCapacity(), 9);
}

TEST(ResourcePool, RefusesNullAndAnObjectThatAPoolAlreadyOwns)
{
    std::vector<int> deleted;
    CResourcePool first;
    CResourcePool second;
    TrackedObject* object = PXNew<TrackedObject>(&deleted, 1);
    EXPECT_EQ(first.Add(nullptr), 6);
    ASSERT_EQ(first.Add(object), 0);
    // Two owners would delete it twice.
    EXPECT_EQ(second.Add(object), 6);
    // The owning pool refuses too, so an object cannot be listed twice in one pool and its count
    // stays 1.
    EXPECT_EQ(first.Add(object), 6);
    EXPECT_EQ(first.GetCount(), 1);
    EXPECT_EQ(second.GetCount(), 0);
}

TEST(ResourcePool, FindsByNameIdAndPosition)
{
    std::vector<int> deleted;
    CResourcePool pool;
    EXPECT_EQ(pool.FindByID(1), nullptr);
    EXPECT_EQ(pool.FindByName(vCString(u"ab")), nullptr);

    // IDs and names overlap on purpose: upper and lower share ID 7, lower and lowerAgain share the
    // name "ab". Only the order of addition decides which of them a search returns.
    TrackedObject* unnamed = PXNew<TrackedObject>(&deleted, 0, 5);
    TrackedObject* upper = PXNew<TrackedObject>(&deleted, 1, 7, u"AB");
    TrackedObject* lower = PXNew<TrackedObject>(&deleted, 2, 7, u"ab");
    TrackedObject* lowerAgain = PXNew<TrackedObject>(&deleted, 3, 8, u"ab");
    for (TrackedObject* object : { unnamed, upper, lower, lowerAgain })
        ASSERT_EQ(pool.Add(object), 0);

    struct Case {
        const char16_t* name;
        vCResourceObject* expected;
    };
    // Exact, case-sensitive, first match wins; an empty name finds the first object without a name.
    const Case cases[] = { { u"ab", lower }, { u"AB", upper }, { u"Ab", nullptr }, { u"a", nullptr },
        { u"abc", nullptr }, { u"", unnamed } };
    for (const Case& c : cases)
        EXPECT_EQ(pool.FindByName(vCString(c.name)), c.expected) << "name of length " << vCString(c.name).Length();

    // Both index 1 and index 2 carry ID 7; the lower index wins.
    EXPECT_EQ(pool.FindByID(7), upper);
    EXPECT_EQ(pool.FindByID(8), lowerAgain);
    EXPECT_EQ(pool.FindByID(9), nullptr);

    EXPECT_EQ(pool.IndexOf(lower), 2);
    // Never added to the pool, so it may live on the stack and be destroyed there.
    TrackedObject outsider(&deleted, 4);
    EXPECT_EQ(pool.IndexOf(&outsider), -1);
    EXPECT_EQ(pool.IndexOf(nullptr), -1);

    // GetAt clamps its index into the pool, while DeleteAt ignores one outside it: with four
    // objects, -5 gives index 0 and 7 gives index 3.
    EXPECT_EQ(pool.GetAt(-5), unnamed);
    EXPECT_EQ(pool.GetAt(7), lowerAgain);
    EXPECT_EQ(pool.GetAt(1), upper);
}

TEST(ResourcePoolDeathTest, APooledObjectDeletedOutsideItsPoolStopsTheProgram)
{
    // This style runs the test program again for the child process instead of continuing from a
    // bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so its end leaves this one running. The test passes
    // only if the child dies and its error output matches the text.
    EXPECT_DEATH(
        {
            std::vector<int> deleted;
            CResourcePool* pool = new CResourcePool;
            TrackedObject* object = PXNew<TrackedObject>(&deleted, 1);
            EXPECT_EQ(kResultOK, pool->Add(object));
            PXDelete(object);
        },
        "deleted outside its pool");
}
