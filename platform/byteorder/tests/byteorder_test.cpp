// Byte-order reads and writes: known byte patterns both ways, at offsets, and round trips.
#include "hvxbyteorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace hvx::byteorder;

TEST(ByteOrder, KnownPatternsAtOffsets) {
  std::array<std::uint8_t, 11> b{};
  putBe16(b.data(), 1, 0x1234);
  putBe32(b.data(), 3, 0x89ABCDEFu);
  EXPECT_EQ((std::array<std::uint8_t, 11>{0, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0}), b);
  EXPECT_EQ(0x1234, getBe16(b.data(), 1));
  EXPECT_EQ(0x89ABCDEFu, getBe32(b.data(), 3));
  EXPECT_EQ(0x3412, getLe16(b.data(), 1));
  EXPECT_EQ(0xEFCDAB89u, getLe32(b.data(), 3));
  putLe32(b.data(), 7, 0x01020304u);
  EXPECT_EQ(0x04, b[7]);
  EXPECT_EQ(0x01, b[10]);
}

TEST(ByteOrder, SixtyFourBitRoundTrips) {
  std::array<std::uint8_t, 9> b{};
  const std::uint64_t v = 0x0102030405060708ull;
  putBe64(b.data(), 1, v);
  EXPECT_EQ(0x01, b[1]);
  EXPECT_EQ(0x08, b[8]);
  EXPECT_EQ(v, getBe64(b.data(), 1));
  putLe64(b.data(), 1, v);
  EXPECT_EQ(0x08, b[1]);
  EXPECT_EQ(v, getLe64(b.data(), 1));
  putLe64(b.data(), 0, 0xFFFFFFFF00000001ull);
  EXPECT_EQ(0xFFFFFFFF00000001ull, getLe64(b.data()));
}
