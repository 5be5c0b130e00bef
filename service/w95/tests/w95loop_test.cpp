// The request table, hostile packets, and the loop against a scripted VxD: a refused start,
// the exchanges, a failed exchange, the catch-all and its stop exchange.
#include <gtest/gtest.h>

#include "nt/ntdispatch.h"
#include "servicestate.h"
#include "w95/kernelentries.h"
#include "w95/vxdcall.h"
#include "w95/w95dispatch.h"
#include "w95/w95service.h"
#include "w95/w95settings.h"
#include "w95/w95state.h"

#include <hvxarena.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <hvxvxdtrap.h>
#include <ifsreq.h>

#include <set>
#include <windows.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
namespace pk = hvx::vxd::packet;
namespace ifs = hvx::vxd::ifsRequest;
namespace dp = hvx::win32::vxdParams;

constexpr std::uint16_t kUntouched = 0xBEEF;

std::uint32_t addressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

class W95Service : public ::testing::Test {
 protected:
  void SetUp() override {
    w95::w95State.packet = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pk::Length, MEM_COMMIT, PAGE_READWRITE));
    w95::w95State.dataBuffer = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x10000, MEM_COMMIT, PAGE_READWRITE));
    record = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x1000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(w95::w95State.packet, nullptr);
    ASSERT_NE(record, nullptr);
    attachOwnArena();  // as the service thread: addresses resolve in this process's arena
    runningFlag = 1;
  }
  void TearDown() override {
    w95::setVxdTrap(nullptr);
    w95::setW95HandlerTable(nullptr);
    VirtualFree(w95::w95State.packet, 0, MEM_RELEASE);
    VirtualFree(w95::w95State.dataBuffer, 0, MEM_RELEASE);
    VirtualFree(record, 0, MEM_RELEASE);
    w95::w95State.packet = nullptr;
    runningFlag = 1;
  }
  // Puts a request into the packet, with the record (error preset) or none.
  void request(std::uint16_t code, bool withRecord = true) {
    putLe16(w95::w95State.packet, pk::RequestCode, code);
    putLe16(w95::w95State.packet, pk::Answer, kUntouched);
    putLe32(w95::w95State.packet, pk::RequestBlock, withRecord ? addressOf(record) : 0);
    putLe16(record, ifs::Error, kUntouched);
  }
  std::uint16_t answer() const { return getLe16(w95::w95State.packet, pk::Answer); }
  std::uint16_t recordError() const { return getLe16(record, ifs::Error); }

  std::uint8_t* record = nullptr;
};

TEST_F(W95Service, TableAnswersAndWhichRequestsWriteTheRecord) {
  struct Expect {
    std::uint16_t answer;
    bool recordWritten;
  };
  auto expected = [](std::uint16_t code) -> Expect {
    switch (code) {
      case 5: return {0, true};
      case 17:
      case 21:
      case 39: return {50, true};
      case 41: return {0, false};
      default: return {50, false};  // empty codes, 42-46 and every code from 49
    }
  };
  // The file, connection and search handlers have tests of their own.
  const std::set<std::uint16_t> families{0, 1, 2, 3, 4, 6, 8, 9, 11, 12, 13, 18, 19, 22, 23, 27, 30, 31, 33, 34, 36, 38, 40, 47, 48};
  for (std::uint16_t code = 0; code < 60; ++code) {
    if (families.count(code) != 0) continue;
    request(code);
    w95::dispatchW95Request();
    Expect e = expected(code);
    EXPECT_EQ(answer(), e.answer) << code;
    EXPECT_EQ(recordError(), e.recordWritten ? e.answer : kUntouched) << code;
  }
  request(0xFFFF);
  w95::dispatchW95Request();
  EXPECT_EQ(answer(), 50);
}

std::uint16_t answersCoreCode() { return 0x8013; }

TEST_F(W95Service, EveryServedRequestButFortyToFortyEightWritesTheRecord) {
  w95::W95HandlerTable served{};
  served.fill(answersCoreCode);
  for (std::uint16_t code = 0; code < w95::kRequestCodes; ++code) {
    request(code);
    w95::dispatchW95RequestWith(served);
    EXPECT_EQ(answer(), 111) << "the core's code through toDosError, request " << code;
    EXPECT_EQ(recordError(), code >= 40 && code <= 48 ? kUntouched : 111) << code;
  }
  request(5, false);
  w95::dispatchW95RequestWith(served);
  EXPECT_EQ(answer(), 111) << "a request without a record is answered all the same";
}

TEST_F(W95Service, HostilePacketFieldsAreRefused) {
  struct Case {
    std::uint32_t requestBlock;
    std::uint16_t answer;
  };
  const Case cases[] = {
      {0, 0},                                                       // no record: the request is served
      {0x10, 87},                                                   // outside every view
      {hvx::win32::arenaBase() + hvx::win32::arenaSize() - 8, 87},  // the record would run past the arena
      {0xFFFFFFF0u, 87},
  };
  for (const Case& c : cases) {
    request(5);
    putLe32(w95::w95State.packet, pk::RequestBlock, c.requestBlock);
    w95::dispatchW95Request();
    EXPECT_EQ(answer(), c.answer) << std::hex << c.requestBlock;
  }

  // Parameter offsets: the word must lie wholly inside the packet.
  std::uint16_t value = 0;
  putLe16(w95::w95State.packet, pk::ParamOffset + 2, pk::Length - pk::ParamArea - 2);
  putLe16(w95::w95State.packet, pk::Length - 2, 0x1234);
  EXPECT_EQ(w95::packetParameter(1, &value), 0);
  EXPECT_EQ(value, 0x1234);
  putLe16(w95::w95State.packet, pk::ParamOffset + 2, pk::Length - pk::ParamArea - 1);
  EXPECT_EQ(w95::packetParameter(1, &value), 87);
  putLe16(w95::w95State.packet, pk::ParamOffset + 2, 0xFFFF);
  EXPECT_EQ(w95::packetParameter(1, &value), 87);
  EXPECT_EQ(w95::setPacketParameter(1, 7), 87);
  EXPECT_EQ(w95::packetParameter(8, &value), 87);
}

// A VxD that answers START as told and plays one step per exchange.
struct ScriptedVxd {
  bool acceptStart = true;
  std::vector<std::uint32_t> calls;
  struct Seen {
    std::uint16_t answer;
    std::uint32_t stopFlag, requestBlock;
  };
  std::vector<Seen> seen;                   // the packet as each exchange found it
  std::deque<std::function<bool()>> steps;  // false fails the exchange

  std::uint32_t operator()(const std::uint8_t* params, std::uint32_t marker) {
    EXPECT_EQ(marker, hvx::win32::kVxdCallerMarker);
    std::uint32_t code = getLe32(params, dp::Code);
    calls.push_back(code);
    if (code == hvx::vxd::VXD_RDR_START) {
      EXPECT_EQ(getLe32(params, dp::InLength), hvx::vxd::startRecord::Length);
      auto* start = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(getLe32(params, dp::InAddress)));
      EXPECT_EQ(getLe32(start, 0), 50u) << "the service's own value until the VxD accepts";
      if (acceptStart) putLe32(start, 0, 0);
      return 0;
    }
    EXPECT_EQ(code, hvx::vxd::VXD_RDR_EXCHANGE);
    EXPECT_EQ(getLe32(params, dp::InLength), pk::Length);
    EXPECT_EQ(getLe32(params, dp::OutLength), 0x10000u);
    std::uint8_t* packet = w95::w95State.packet;
    seen.push_back({getLe16(packet, pk::Answer), getLe32(packet, pk::StopFlag), getLe32(packet, pk::RequestBlock)});
    if (steps.empty()) return hvx::win32::kVxdTrapFailed;
    auto step = std::move(steps.front());
    steps.pop_front();
    return step() ? 0 : hvx::win32::kVxdTrapFailed;
  }
};

TEST_F(W95Service, StartRecordCarriesTheKernelEntries) {
  w95::initKernelEntries();
  ASSERT_NE(w95::kernelEntries.export97, 0u);
  ASSERT_NE(w95::kernelEntries.export98, 0u);
  EXPECT_NE(w95::kernelEntries.export93, 0u);
  EXPECT_NE(w95::kernelEntries.suspendThread, 0u);
  EXPECT_EQ(w95::getKernelExportByOrdinal(5000), 0u) << "an ordinal the module does not export";
  std::vector<std::uint8_t> seen;
  w95::setVxdTrap([&](const std::uint8_t* params, std::uint32_t) -> std::uint32_t {
    if (getLe32(params, dp::Code) != hvx::vxd::VXD_RDR_START) return hvx::win32::kVxdTrapFailed;
    auto* record = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(getLe32(params, dp::InAddress)));
    seen.assign(record, record + hvx::vxd::startRecord::Length + 4);
    return 0;
  });
  w95::registerVxdService();
  ASSERT_EQ(seen.size(), hvx::vxd::startRecord::Length + 4);
  EXPECT_EQ(getLe32(seen.data(), hvx::vxd::startRecord::Export97),
            static_cast<std::uint32_t>(w95::kernelEntries.export97));
  EXPECT_EQ(getLe32(seen.data(), hvx::vxd::startRecord::Export98),
            static_cast<std::uint32_t>(w95::kernelEntries.export98));
  for (std::uint32_t at = 16; at < hvx::vxd::startRecord::Length; at += 4) EXPECT_EQ(getLe32(seen.data(), at), 0u);
  EXPECT_EQ(getLe32(seen.data(), hvx::vxd::startRecord::Length), GetCurrentThreadId())
      << "export 93 filled the word behind the record";
  EXPECT_EQ(runningFlag, 0) << "not accepted: the record's result stayed 50";
}

TEST_F(W95Service, RefusedStartMeansNoExchange) {
  ScriptedVxd vxd;
  vxd.acceptStart = false;
  w95::setVxdTrap(std::ref(vxd));
  w95::registerVxdService();
  EXPECT_EQ(vxd.calls, (std::vector<std::uint32_t>{hvx::vxd::VXD_RDR_START}));
  EXPECT_EQ(runningFlag, 0);
}

TEST_F(W95Service, ExchangesHandBackAnswersAndAFailedOneEndsTheService) {
  ScriptedVxd vxd;
  putLe32(w95::w95State.packet, pk::RequestBlock, 0x12345678);  // left from nowhere: cleared first
  vxd.steps.push_back([&] {
    request(39);
    return true;
  });
  vxd.steps.push_back([&] {
    putLe16(record, ifs::Error, kUntouched);  // a second answer to it would show here
    return false;
  });
  w95::setVxdTrap(std::ref(vxd));
  w95::registerVxdService();
  ASSERT_EQ(vxd.seen.size(), 2u);
  EXPECT_EQ(vxd.seen[0].requestBlock, 0u);
  EXPECT_EQ(vxd.seen[0].stopFlag, 0u);
  EXPECT_EQ(vxd.seen[1].answer, 50);
  EXPECT_EQ(recordError(), kUntouched) << "the request before a failed exchange is not served again";
  EXPECT_EQ(runningFlag, 0) << "a failed exchange ends the service";
}

std::uint16_t throwingHandler() { throw std::runtime_error("handler failure"); }

TEST_F(W95Service, CatchAllAnswers31WithTheStopExchange) {
  w95::W95HandlerTable throwing{};
  throwing.fill(throwingHandler);
  w95::setW95HandlerTable(&throwing);
  for (std::uint16_t code : {12, 40, 41, 42}) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    instanceMutex = mutex;
    runningFlag = 1;
    ScriptedVxd vxd;
    vxd.steps.push_back([&] {
      request(code);
      return true;
    });
    vxd.steps.push_back([] { return true; });  // the stop exchange
    w95::setVxdTrap(std::ref(vxd));
    w95::registerVxdService();
    ASSERT_EQ(vxd.seen.size(), 2u) << code;
    EXPECT_EQ(vxd.seen[1].answer, 31) << code;
    EXPECT_EQ(vxd.seen[1].stopFlag, 1u) << code;
    EXPECT_EQ(recordError(), code == 40 || code == 41 ? kUntouched : 31) << code;
    EXPECT_EQ(runningFlag, 1) << "the flag stays set: the process waits for its death event";
    EXPECT_EQ(instanceMutex.load(), nullptr) << "the running-flag mutex is given up";
  }
}

TEST(W95Settings, DosPagerIsOnlyANonZeroFirstByte) {
  const char* key = "System\\CurrentControlSet\\Services\\VxD\\VMM";
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
  EXPECT_EQ(w95::readDosPagerSetting(), 0) << "no key";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const BYTE off[2] = {0, 1}, on[1] = {1};
  RegSetValueExA(k, "DOSPager", 0, REG_BINARY, off, sizeof off);
  EXPECT_EQ(w95::readDosPagerSetting(), 0);
  RegSetValueExA(k, "DOSPager", 0, REG_BINARY, on, sizeof on);
  EXPECT_EQ(w95::readDosPagerSetting(), 1);
  RegCloseKey(k);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
}

TEST(W95VxdCalls, FailedDriveIndexMeansNoDrive) {
  EXPECT_EQ(w95::getVxdDriveIndex(INVALID_HANDLE_VALUE, 'F'), w95::kNoVxdDrive);
}

}  // namespace
