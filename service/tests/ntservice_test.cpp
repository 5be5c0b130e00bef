// The NT service in-process: device-open retries on a fake clock and the dispatch of requests
// nobody serves or that lie outside the packet.
#include <gtest/gtest.h>

#include "nt/ntdispatch.h"
#include "nt/ntservice.h"

#include <hvxbyteorder.h>
#include <rdrshare.h>

#include <stdexcept>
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

namespace {

std::uint16_t throwingHandler(NtRequest&) { throw std::runtime_error("bounds"); }
std::uint16_t noMoreFiles(NtRequest&) { return 18; }

TEST(NtService, AThrowingHandlerIsAnsweredWithAFailure) {
  std::vector<std::uint8_t> packet(kPacketLength), data(kDataLength);
  NtHandlerTable table{};
  table[12] = noMoreFiles;
  table[3] = throwingHandler;
  packet[hdr::MajorFunction] = 3;
  dispatchNtRequestWith(table, packet.data(), data.data());
  EXPECT_EQ(getLe32(packet.data(), hdr::Status), 0xC0000001u);
  packet[hdr::MajorFunction] = 12;
  dispatchNtRequestWith(table, packet.data(), data.data());
  EXPECT_EQ(getLe32(packet.data(), hdr::Status), 0x80000006u);
}

TEST(NtService, RequestDataMustLieInTheBuffers) {
  auto* packet = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kPacketLength, MEM_COMMIT, PAGE_READWRITE));
  auto* data = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kDataLength, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(packet, nullptr);
  ASSERT_NE(data, nullptr);
  attachOwnArena();
  NtRequest request{packet, data};
  auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data));
  putLe32(packet, hdr::DataAddress, address);
  EXPECT_EQ(requestData(request, kDataLength), data);
  EXPECT_EQ(requestData(request, 0), data);
  EXPECT_EQ(requestData(request, kDataLength + 1), nullptr);
  EXPECT_EQ(requestData(request, 0xFFFFFFFF), nullptr);
  putLe32(packet, hdr::DataAddress, address + 16);
  EXPECT_EQ(requestData(request, 16), data + 16);
  putLe32(packet, hdr::DataAddress, 0);
  EXPECT_EQ(requestData(request, 1), nullptr);
  putLe32(packet, hdr::DataAddress, 0xFFFFF000);
  EXPECT_EQ(requestData(request, 16), nullptr);
  VirtualFree(packet, 0, MEM_RELEASE);
  VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace
