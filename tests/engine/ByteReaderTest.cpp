/*
 * Checks that ByteReader reads back ByteWriter's little-endian fields and a 4-byte fixed string
 * cut at "ab". The first read past the end fails and marks the reader Failed, and Seek or Skip
 * beyond Size are refused.
 */
#include <gtest/gtest.h>

#include "engine/ByteReader.h"
#include "engine/ByteWriter.h"

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
    ByteWriter w;
    w.U32LE(0x11223344);
    w.U16LE(0xBEEF);
    w.FixedString("ab", 4);
    ByteReader r(w.Bytes());
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    std::string_view s;
    ASSERT_TRUE(r.ReadU32LE(u32));
    ASSERT_TRUE(r.ReadU16LE(u16));
    ASSERT_TRUE(r.ReadFixedString(4, s));
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(s, "ab");
    EXPECT_FALSE(r.Failed());
    uint8_t b;
    EXPECT_FALSE(r.ReadU8(b));
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.Position(), r.Size());
    EXPECT_FALSE(r.Seek(r.Size() + 1));
    EXPECT_FALSE(r.Skip(1));
}
