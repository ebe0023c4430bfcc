#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

// Text as little-endian UTF-16 bytes, in the byte container a test compares with.
template<class Bytes> Bytes LittleEndianUnits(std::u16string_view text)
{
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<typename Bytes::value_type>(unit & 0xFF));
        bytes.push_back(static_cast<typename Bytes::value_type>(unit >> 8));
    }
    return bytes;
}

// A string from UTF-16 text, and back, for tables of text and readable failures.
inline vCString Str(std::u16string_view text)
{
    vCString string;
    EXPECT_EQ(kResultOK, string.AssignUnits(text.data(), static_cast<int32_t>(text.size())));
    return string;
}

inline std::u16string Text(const vCString& string)
{
    return std::u16string(string.View());
}

// One value of every scalar width, written and then read back in the same order by the stream tests:
// signed values below zero and unsigned ones with the top bit set catch a wrong width or sign.
inline void WriteEveryScalar(vCStream& stream)
{
    ASSERT_EQ(stream.WriteLong(-2), kResultOK);
    ASSERT_EQ(stream.WriteChar(-3), kResultOK);
    ASSERT_EQ(stream.WriteShort(-4), kResultOK);
    ASSERT_EQ(stream.WriteInt64(INT64_MIN + 5), kResultOK);
    ASSERT_EQ(stream.WriteUChar(0xFE), kResultOK);
    ASSERT_EQ(stream.WriteUShort(0xFEDC), kResultOK);
    ASSERT_EQ(stream.WriteULong(0xFEDCBA98u), kResultOK);
    ASSERT_EQ(stream.WriteUInt64(0xFEDCBA9876543210ull), kResultOK);
    ASSERT_EQ(stream.WriteFloat(1.5f), kResultOK);
    ASSERT_EQ(stream.WriteDouble(-0.25), kResultOK);
    ASSERT_EQ(stream.WriteBool(true), kResultOK);
}

inline void ReadEveryScalar(vCStream& stream)
{
    int32_t l;
    int8_t c;
    int16_t s;
    int64_t i64;
    uint8_t uc;
    uint16_t us;
    uint32_t ul;
    uint64_t u64;
    float f;
    double d;
    bool b = false;
    ASSERT_EQ(stream.ReadLong(&l), kResultOK);
    ASSERT_EQ(stream.ReadChar(&c), kResultOK);
    ASSERT_EQ(stream.ReadShort(&s), kResultOK);
    ASSERT_EQ(stream.ReadInt64(&i64), kResultOK);
    ASSERT_EQ(stream.ReadUChar(&uc), kResultOK);
    ASSERT_EQ(stream.ReadUShort(&us), kResultOK);
    ASSERT_EQ(stream.ReadULong(&ul), kResultOK);
    ASSERT_EQ(stream.ReadUInt64(&u64), kResultOK);
    ASSERT_EQ(stream.ReadFloat(&f), kResultOK);
    ASSERT_EQ(stream.ReadDouble(&d), kResultOK);
    ASSERT_EQ(stream.ReadBool(&b), kResultOK);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(s, -4);
    EXPECT_EQ(i64, INT64_MIN + 5);
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(us, 0xFEDC);
    EXPECT_EQ(ul, 0xFEDCBA98u);
    EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.25);
    EXPECT_TRUE(b);
}
