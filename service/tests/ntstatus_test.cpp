// The whole result -> NTSTATUS map.
#include <gtest/gtest.h>

#include "nt/tontstatus.h"

#include <map>

namespace {

TEST(ToNtStatus, EveryCodeOfEveryTable) {
  std::map<std::uint32_t, std::uint32_t> expected{
      {0, 0x00000000},  {1, 0xC0000043},  {32, 0xC0000043}, {2, 0xC000000F},  {3, 0xC000003A},
      {4, 0xC0000035},  {5, 0xC0000022},  {9, 0xC0000022},  {12, 0xC0000022}, {13, 0xC0000022},
      {21, 0xC0000022}, {23, 0xC0000022}, {6, 0xC0000008},  {7, 0xC0000033},  {10, 0xC0000054},
      {33, 0xC0000054}, {11, 0xC000007F}, {15, 0xC000000E}, {18, 0x80000006}, {22, 0xC0000011},
  };
  for (std::uint32_t code : {8u, 14u, 16u, 17u, 19u, 20u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u}) {
    expected[code] = 0xC0000001;
  }
  for (std::uint32_t code = 0x8001; code <= 0x801F; ++code) {
    expected[code] = 0xC0000001;
  }
  expected[0x8009] = expected[0x800D] = expected[0x800F] = 0xC00000C4;
  expected[0x800C] = expected[0x8012] = 0xC00000CA;
  expected[0x800E] = 0xC00000BE;
  expected[0x8013] = 0x80000005;
  expected[0x8014] = 0xC00000D4;
  expected[50] = 0xC00000BB;
  expected[53] = 0xC00000BE;
  expected[65] = expected[1244] = 0xC00000CA;
  expected[80] = 0xC0000035;
  expected[85] = 0xC0000038;
  expected[111] = 0x80000005;
  expected[2404] = 0xC0000107;
  for (std::uint32_t code : {34u, 87u, 88u, 190u, 0x8000u, 0x8020u, 0xFFFFu, 0xFFFFFFFFu}) {
    expected[code] = 0xC00000C4;
  }
  for (const auto& [code, status] : expected) {
    EXPECT_EQ(toNtStatus(code), status) << std::hex << code;
  }
  EXPECT_EQ(expected.size(), 34u + 31u + 8u + 8u);
}

}  // namespace
