// The NT service in-process: device-open retries on a fake clock and the dispatch of requests
// nobody serves or that lie outside the packet.
#include <gtest/gtest.h>

#include "nt/ntdispatch.h"
#include "nt/ntservice.h"

#include <hvxbyteorder.h>
#include <rdrshare.h>

#include <vector>

namespace {

namespace hdr = hvx::rdr::header;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;

TEST(NtService, DeviceOpenGivesUpAfterSixtyAttemptsOneSecondApart) {
  unsigned opens = 0;
  std::vector<DWORD> pauses;
  DeviceOpener never{[&] {
                       ++opens;
                       return INVALID_HANDLE_VALUE;
                     },
                     [&](DWORD ms) { pauses.push_back(ms); }};
  EXPECT_EQ(openServiceDevice(never), INVALID_HANDLE_VALUE);
  EXPECT_EQ(opens, 60u);
  EXPECT_EQ(pauses, std::vector<DWORD>(60, 1000));

  opens = 0;
  pauses.clear();
  HANDLE fake = reinterpret_cast<HANDLE>(0x1234);
  DeviceOpener third{[&] { return ++opens == 3 ? fake : INVALID_HANDLE_VALUE; },
                     [&](DWORD ms) { pauses.push_back(ms); }};
  EXPECT_EQ(openServiceDevice(third), fake);
  EXPECT_EQ(pauses.size(), 2u);
}

TEST(NtService, UnservedAndOutOfRangeRequestsAreRefused) {
  std::vector<std::uint8_t> packet(kPacketLength), data(kDataLength);
  struct Case {
    std::uint8_t major;
    std::uint32_t variableLength;
    std::uint32_t status;
  } cases[] = {
      {13, 0, 0xC00000BB},
      {19, 0, 0xC00000BB},
      {255, 0, 0xC00000BB},
      {1, kPacketLength - hdr::Length, 0xC00000BB},
      {0, kPacketLength - hdr::Length + 1, 0xC000000D},
      {0, 0xFFFFFFFF, 0xC000000D},
  };
  for (const Case& c : cases) {
    packet[hdr::MajorFunction] = c.major;
    putLe32(packet.data(), hdr::VariableLength, c.variableLength);
    putLe32(packet.data(), hdr::Status, 0x12345678);
    dispatchNtRequest(packet.data(), data.data());
    EXPECT_EQ(getLe32(packet.data(), hdr::Status), c.status) << int{c.major};
  }
}

}  // namespace
