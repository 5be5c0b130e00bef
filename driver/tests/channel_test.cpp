// The redirector across processes: hvxkernel loads hvxsfrdr on a fresh workstation root,
// the scripted test service serves slot 11, this process posts device and provider
// controls, and a third process tries to take the service's slot.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <hvxbyteorder.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <lumtrace_store.h>
#include <rdrshare.h>
#include <windows.h>
#include <winternl.h>

#include "rdrtestfixture.h"

namespace {

using namespace rdrtest;

TEST_F(RedirectorTest, RequestsBeforeTheServiceRegistersFailAndStopPostsNothing) {
  ASSERT_TRUE(lumtrace::writeMask(6, 0x09));  // the driver's entry and exit records
  startKernel();
  EXPECT_EQ(slotBitmap(), 0u);
  std::uint8_t out[64];
  EXPECT_EQ(hostIoctl("Ehello", out, sizeof out).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_RELOAD_EXTENSIONS, nullptr, 0, nullptr, 0).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_CHECK_DRIVE_IN_USE, nullptr, 0, nullptr, 0).status,
            STATUS_INVALID_DEVICE_REQUEST);
  // A named open needs the service.
  HANDLE h = CreateFileW(u"\\\\.\\hvxsfrdr\\X:\\SYS1\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  // A path query from a process whose record claims more name than it carries.
  auto* q = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(q, nullptr);
  bo::putLe32(q, 0, 0x10000);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_QUERY_PATH, q, 24, q + 512, 4).status, STATUS_INVALID_PARAMETER);
  // The driver traced under its component.
  bool traced = false;
  for (const auto& r : lumtrace::readTraceFile(lumtrace::traceFile())) traced = traced || r.component == 6;
  EXPECT_TRUE(traced);
}

TEST_F(RedirectorTest, TheKernelLoadsTheDriverHvxsetupRegistered) {
  auto setup = hvx::test::runTool("hvxsetup", "--share-network 1");
  ASSERT_EQ(setup.code, 0) << setup.out;
  startRegisteredKernel();
  startService();
  std::uint8_t out[64];
  EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, STATUS_SUCCESS);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
}

TEST_F(RedirectorTest, RegistrationChecksItsRecord) {
  startKernel();
  auto* data = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x10000, MEM_COMMIT, PAGE_READWRITE));
  auto* header = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x1000, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_TRUE(data && header);
  auto address = [](void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
  struct Case {
    const char* what;
    std::uint32_t inLength, version, slot, dataLength, headerLength, outLength;
    NTSTATUS status;
    std::uint32_t handle;
  } cases[] = {
      {"short record", 20, 1, 11, 0x10000, 0x1000, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
      {"version 2", 24, 2, 11, 0x10000, 0x1000, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
      {"slot 12", 24, 1, 12, 0x10000, 0x1000, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
      {"header below 88", 24, 1, 11, 0x10000, 87, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
      {"data below 64", 24, 1, 11, 63, 0x1000, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
      {"slot 11", 24, 1, 11, 0x10000, 0x1000, 8, STATUS_SUCCESS, 0xB0000},
      {"slot 11 again", 24, 1, 11, 0x10000, 0x1000, 8, STATUS_INVALID_PARAMETER, rdr::kRegisterFailed},
  };
  for (const auto& c : cases) {
    std::uint8_t in[24], out[8] = {};
    bo::putLe32(in, 0, c.version);
    bo::putLe32(in, 4, c.slot);
    bo::putLe32(in, 8, address(data));
    bo::putLe32(in, 12, c.dataLength);
    bo::putLe32(in, 16, address(header));
    bo::putLe32(in, 20, c.headerLength);
    Result r = control(false, rdr::IOCTL_RDR_REGISTER_SLOT, in, c.inLength, out, c.outLength);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (NT_SUCCESS(c.status)) {  // a failure's reply stays in the kernel, as on NT
      EXPECT_EQ(r.information, 8u) << c.what;
      EXPECT_EQ(bo::getLe32(out, 0), 1u) << c.what;
      EXPECT_EQ(bo::getLe32(out, 4), c.handle) << c.what;
    }
  }
  EXPECT_EQ(slotBitmap(), 1u << 11);
  // Unregister: exact lengths, the handle check, then the five values given at registration.
  std::uint8_t in[4], out[20];
  bo::putLe32(in, 0, 0xC0000);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 20).status, STATUS_INVALID_PARAMETER);
  bo::putLe32(in, 0, 0xB1234);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 19).status, STATUS_INVALID_PARAMETER);
  Result r = control(false, rdr::IOCTL_RDR_UNREGISTER_SLOT, in, 4, out, 20);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(r.information, 20u);
  EXPECT_EQ(bo::getLe32(out, 0), 11u);
  EXPECT_EQ(bo::getLe32(out, 4), address(data));
  EXPECT_EQ(bo::getLe32(out, 8), 0x10000u);
  EXPECT_EQ(bo::getLe32(out, 12), address(header));
  EXPECT_EQ(bo::getLe32(out, 16), 0x1000u);
  EXPECT_EQ(slotBitmap(), 0u);
}

TEST_F(RedirectorTest, TheServiceAnswersAnotherProcesssRequestsAndAStrangerIsRefused) {
  startKernel();
  pid_t service = startService();
  EXPECT_EQ(slotBitmap(), 1u << 11);
  std::uint8_t out[256];
  std::uint32_t last = 0;
  for (int i = 0; i < 3; ++i) {
    std::memset(out, 0, sizeof out);
    Result r = hostIoctl("Eping", out, sizeof out);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 8), 5), "Eping");
    EXPECT_GT(bo::getLe32(out, 4), 8u);  // the caller's SID travelled behind the header
    if (i) {
      EXPECT_EQ(bo::getLe32(out, 0), last + 1);  // consecutive Sequence
    }
    last = bo::getLe32(out, 0);
  }
  // A room smaller than the answer gets what fits; an answer claiming more than the data buffer is bounded.
  Result small = hostIoctl("Eping", out, 6);
  EXPECT_EQ(small.status, STATUS_SUCCESS);
  EXPECT_EQ(small.information, 6u);
  Result big = hostIoctl("B", out, sizeof out);
  EXPECT_EQ(big.status, STATUS_SUCCESS);
  EXPECT_EQ(big.information, sizeof out);
  // An answer that leaves the status untouched fails the request.
  EXPECT_EQ(hostIoctl("U", out, sizeof out).status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_RELOAD_EXTENSIONS, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);

  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, "hvx.rdr.test.stranger");
  pid_t stranger = start("hvxsfrdr_testservice", {"stranger", "hvx.rdr.test.stranger"});
  EXPECT_EQ(finish(stranger), 0);
  CloseHandle(done);
  // The service still serves.
  EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, STATUS_SUCCESS);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(finish(service), 0);
  services_.clear();
  EXPECT_TRUE(hvx::test::waitUntil([&] { return slotBitmap() == 0; }));
}

TEST_F(RedirectorTest, TeardownWakesAWaitingRequester) {
  startKernel();
  std::uint8_t out[64];
  // Unregistered while the request is held, then a service that dies holding one.
  struct Case {
    const char* input;
    int exitCode;
  } cases[] = {{"X", 0}, {"D", 0}};
  for (const auto& c : cases) {
    pid_t service = startService();
    EXPECT_EQ(hostIoctl(c.input, out, sizeof out).status, STATUS_UNSUCCESSFUL) << c.input;
    EXPECT_EQ(finish(service), c.exitCode) << c.input;
    services_.clear();
    EXPECT_TRUE(hvx::test::waitUntil([&] { return slotBitmap() == 0; })) << c.input;
    EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, STATUS_UNSUCCESSFUL) << c.input;
  }
  // A killed service waiting in its exchange: cancelled once, and a new service can register.
  pid_t service = startService();
  kill(service, SIGKILL);
  EXPECT_EQ(finish(service), 200 + SIGKILL);
  services_.clear();
  EXPECT_TRUE(hvx::test::waitUntil([&] { return slotBitmap() == 0; }));
  startService();
  EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, STATUS_SUCCESS);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
}

TEST_F(RedirectorTest, QueryPathFallsBackToSlotNine) {
  startKernel();
  // This process serves slot 9 from a thread; slot 11 has no service.
  std::uint8_t *data = nullptr, *header = nullptr;
  ASSERT_EQ(registerSlot(9, &data, &header), STATUS_SUCCESS);
  std::atomic<int> queries{0};
  std::atomic<bool> ended{false};
  std::u16string seen;
  std::uint32_t sidLength = 0;
  NTSTATUS last = 0;
  std::thread server([&] {
    for (;;) {
      bo::putLe32(header, 0, rdr::slotHandle(9));
      IO_STATUS_BLOCK io{};
      last = NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, rdr::IOCTL_RDR_EXCHANGE, header, 0x1000,
                                   header, 0x1000);
      if (!NT_SUCCESS(last)) break;
      if (header[28] == 14 && bo::getLe32(header, 40) == rdr::IOCTL_RDR_QUERY_PATH && queries == 0) {
        std::uint32_t length = bo::getLe32(data, 0);
        seen.assign(reinterpret_cast<const char16_t*>(data + 8), length / 2);
        sidLength = bo::getLe32(header, 44);
        ++queries;
      }
      bo::putLe32(data, 0, 0);  // LengthAccepted 0: the router takes another provider
      bo::putLe32(header, 16, static_cast<std::uint32_t>(STATUS_BAD_NETWORK_NAME));
      bo::putLe32(header, 20, 4);
    }
    ended = true;
  });
  HANDLE h = CreateFileW(u"\\\\SYS9\\share\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(hvx::test::waitUntil([&] { return queries.load() > 0; }));
  // Unregistering wakes the thread's waiting exchange with 0xC0000001.
  std::uint8_t handle[4], out[20];
  bo::putLe32(handle, 0, rdr::slotHandle(9));
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_UNREGISTER_SLOT, handle, 4, out, 20).status, STATUS_SUCCESS);
  EXPECT_TRUE(hvx::test::waitUntil([&] { return ended.load(); }));
  if (ended)
    server.join();
  else
    server.detach();
  EXPECT_EQ(last, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(seen, u"\\SYS9\\share\\file");
  EXPECT_GT(sidLength, 8u);
}

TEST_F(RedirectorTest, PendingProviderControlsAreCompletedByTheirWorkItems) {
  startKernel();
  // The add opens the tree connection from a work item under the caller's identity; without
  // a service the open fails and so does the add, and nothing is kept.
  std::u16string path = u"\\X:\\SYS1\\DIR";
  EXPECT_EQ(
      control(true, rdr::FSCTL_RDR_ADD_CONNECTION, path.data(), static_cast<ULONG>(path.size() * 2), nullptr, 0).status,
      STATUS_UNSUCCESSFUL);
  std::uint8_t query[540] = {};
  bo::putLe32(query, 0, 1);
  bo::putLe32(query, 8, 24);
  Result r = control(true, rdr::FSCTL_RDR_GET_CONNECTION, query, sizeof query, query, sizeof query);
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(bo::getLe32(query, 12), 0u);
  // After deregistration the UNC router no longer asks this redirector.
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_DEREGISTER_UNC_PROVIDER, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_DEREGISTER_UNC_PROVIDER, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
}

TEST_F(RedirectorTest, GetConnectionChecksItsRecord) {
  startKernel();
  namespace cq = rdr::connectionQuery;
  struct Case {
    const char* what;
    std::uint32_t version, kind, number, length;
    NTSTATUS status;
    ULONG bytes;
  } cases[] = {
      {"unmapped drive", 1, 0, 24, 540, STATUS_SUCCESS, 20},
      {"unmapped port", 1, 1, 9, 540, STATUS_SUCCESS, 20},
      {"version 2", 2, 0, 1, 540, STATUS_INVALID_PARAMETER, 20},
      {"too small", 1, 0, 1, 16, STATUS_INVALID_PARAMETER, 0},
      {"drive 27", 1, 0, 27, 540, STATUS_INVALID_PARAMETER, 0},
      {"port 0", 1, 1, 0, 540, STATUS_INVALID_PARAMETER, 0},
      {"kind 2", 1, 2, 1, 540, STATUS_INVALID_PARAMETER, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b(540, 0xEE);
    bo::putLe32(b.data(), cq::Version, c.version);
    bo::putLe32(b.data(), cq::Kind, c.kind);
    bo::putLe32(b.data(), cq::Number, c.number);
    Result r = control(true, rdr::FSCTL_RDR_GET_CONNECTION, b.data(), c.length, b.data(), c.length);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.information, c.bytes) << c.what;
    if (NT_SUCCESS(c.status)) {
      EXPECT_EQ(bo::getLe32(b.data(), cq::Version), 1u) << c.what;
      EXPECT_EQ(bo::getLe32(b.data(), cq::NameLength), 0u) << c.what;
    }
  }
  // Adds of a malformed path are refused before anything is queued; deletes of nothing too.
  for (std::u16string path : {std::u16string(u"\\x:\\SYS1"), std::u16string(u"\\LPT0:\\SYS1"),
                              std::u16string(u"X:\\SYS1"), std::u16string(u"\\X:")}) {
    Result r =
        control(true, rdr::FSCTL_RDR_ADD_CONNECTION, path.data(), static_cast<ULONG>(path.size() * 2), nullptr, 0);
    EXPECT_EQ(r.status, STATUS_INVALID_PARAMETER);
  }
  std::u16string odd = u"\\X:\\SYS1";
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_ADD_CONNECTION, odd.data(), 15, nullptr, 0).status, STATUS_INVALID_PARAMETER);
  for (bool force : {false, true}) {
    std::uint8_t del[12] = {};
    bo::putLe32(del, 0, 0);
    bo::putLe32(del, 4, 24);
    del[8] = force;
    EXPECT_EQ(control(true, rdr::FSCTL_RDR_DELETE_CONNECTION, del, 12, nullptr, 0).status, STATUS_INVALID_PARAMETER);
  }
  // Other codes and minor functions.
  EXPECT_EQ(control(true, 0x90000, nullptr, 0, nullptr, 0).status, STATUS_NOT_SUPPORTED);
  EXPECT_EQ(control(true, 0x146020, nullptr, 0, nullptr, 0).status, STATUS_INVALID_PARAMETER);
}

TEST_F(RedirectorTest, LogonCredentialsGoOnlyToTheService) {
  startKernel();
  std::uint8_t record[24];
  for (int i = 0; i < 24; ++i) record[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS, record, 24, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS, record, 24, nullptr, 0).status,
            STATUS_INVALID_PARAMETER);
  std::uint8_t out[64] = {};
  // No registered service in this process: refused.
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_GET_LOGON_CREDENTIALS, nullptr, 0, out, 64).status, STATUS_ACCESS_DENIED);
  std::uint8_t *data = nullptr, *header = nullptr;
  ASSERT_EQ(registerSlot(11, &data, &header), STATUS_SUCCESS);
  for (int i = 0; i < 2; ++i) {
    Result r = control(false, rdr::IOCTL_RDR_GET_LOGON_CREDENTIALS, nullptr, 0, out, 64);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    ASSERT_EQ(r.information, 24u);
    EXPECT_EQ(std::memcmp(out, record, 24), 0);
  }
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_GET_LOGON_CREDENTIALS, nullptr, 0, out, 23).status, STATUS_UNSUCCESSFUL);
  // Closing the registering handle frees the slot and, with the last one, the queue.
  CloseHandle(device_);
  device_ = openDevice();
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_SET_LOGON_CREDENTIALS, record, 24, nullptr, 0).status, STATUS_SUCCESS);
}

class ShareNetworkTest : public RedirectorTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShareNetworkTest, TheSidRuleFollowsShareNetwork) {
  int share = GetParam();
  startKernel(share);
  pid_t service = startService();
  std::uint8_t out[64];
  // Nobody is in the list yet: with ShareNetwork 0 a forwarded control is refused unposted.
  EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, share > 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED);
  EXPECT_EQ(control(false, rdr::IOCTL_RDR_RELOAD_EXTENSIONS, nullptr, 0, nullptr, 0).status,
            share > 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED);
  // This process's SID, as the driver saw it, from a run with the rule passed: build it here.
  std::uint8_t mine[28] = {1, 5, 0, 0, 0, 0, 0, 5};
  std::uint32_t subs[5] = {21, 0, 0, 0, static_cast<std::uint32_t>(getuid())};
  std::memcpy(mine + 8, subs, 20);
  std::uint8_t other[28];
  std::memcpy(other, mine, 28);
  bo::putLe32(other, 24, static_cast<std::uint32_t>(getuid()) + 1);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_ADD_USER_SID, mine, 27, nullptr, 0).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_ADD_USER_SID, mine, 28, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_ADD_USER_SID, other, 28, nullptr, 0).status,
            share > 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED);
  EXPECT_EQ(hostIoctl("Eping", out, sizeof out).status, STATUS_SUCCESS);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_REMOVE_USER_SID, mine, 28, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_REMOVE_USER_SID, mine, 28, nullptr, 0).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(control(true, rdr::FSCTL_RDR_ADD_USER_SID, mine, 28, nullptr, 0).status, STATUS_SUCCESS);
  control(false, rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0);
  EXPECT_EQ(finish(service), 0);
  services_.clear();
}

// -1: no value at all; -2: "1" as a string.
INSTANTIATE_TEST_SUITE_P(Values, ShareNetworkTest, ::testing::Values(-2, -1, 0, 1, 7));

}  // namespace
