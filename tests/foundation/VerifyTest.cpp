#include <foundation/Verify.h>
#include <foundation/vCArray.h>

#include <gtest/gtest.h>

// VERIFY stops the process at a broken precondition, in every build, and names the place.
TEST(VerifyDeathTest, AnIndexOutsideAnArrayStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vCArray<int32_t> array;
    ASSERT_EQ(array.SetSize(3), 0);
    array[2] = 7;
    EXPECT_EQ(array[2], 7);
    EXPECT_DEATH(array[3] = 1, "VERIFY\\(index >= 0 && index < m_nCount");
    EXPECT_DEATH(array[-1] = 1, "VerifyTest|vCArray\\.h");
}
