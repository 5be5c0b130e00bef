// Access and share maps of the NT create.
#include <gtest/gtest.h>

#include "nt/accessmap.h"

#include <pibsenum.h>

namespace {

TEST(AccessMap, AnyWriteBitOpensReadWriteThenExecuteThenRead) {
  struct Case {
    std::uint32_t desired;
    std::uint32_t mode;
  } cases[] = {
      {0x80000000, BSAccessRead},
      {0x1, BSAccessRead},
      {0x0, BSAccessRead},
      {0x00010000, BSAccessRead},  // delete only
      {0x40000000, BSAccessReadWrite},
      {0x2, BSAccessReadWrite},
      {0x4, BSAccessReadWrite},
      {0x10000000, BSAccessReadWrite},
      {0x80000000 | 0x4, BSAccessReadWrite},
      {0x20000000 | 0x2, BSAccessReadWrite},
      {0x20000000, BSAccessExecute},
      {0x20, BSAccessExecute},
      {0x80000000 | 0x20, BSAccessExecute},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostAccessMode(c.desired), c.mode) << std::hex << c.desired;
  }
}

TEST(AccessMap, ShareModes) {
  EXPECT_EQ(hostShareMode(0x3), BSShareDenyNone);
  EXPECT_EQ(hostShareMode(0x7), BSShareDenyNone);
  EXPECT_EQ(hostShareMode(0x1), BSShareDenyWrite);
  EXPECT_EQ(hostShareMode(0x2), BSShareDenyRead);
  EXPECT_EQ(hostShareMode(0x0), BSShareDenyReadWrite);
  EXPECT_EQ(hostShareMode(0x4), BSShareDenyReadWrite);
}

}  // namespace
