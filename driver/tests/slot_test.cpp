// The slot routines inside the kernel, in this process: the driver loaded in-process, a
// simulated service process serving slot 11 from a thread, and a simulated caller whose
// requests take the slot re-entrantly and hand the service their own pages.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <hvxbyteorder.h>
#include <hvxntos.h>
#include <hvxtest.h>

#include "channel.h"
#include "rdrdata.h"
#include "slot.h"

namespace {

namespace bo = hvx::byteorder;
namespace hdr = hvx::rdr::header;
using namespace std::chrono_literals;

// A simulated process whose arena this test reaches at the process's own addresses.
struct SimProcess {
  explicit SimProcess(std::uint32_t pid)
      : p(hvx::ntos::createProcess(pid, static_cast<std::uint32_t>(getuid()), -1)),
        base(hvx::ntos::arenaOf(p).userBase) {}
  ~SimProcess() {
    hvx::ntos::processGone(p);
    hvx::ntos::releaseProcess(p);
  }
  std::uint8_t* at(std::uint32_t address) const {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
  }
  PEPROCESS p;
  std::uint32_t base;
};

constexpr std::uint32_t kData = 0x10000, kHeader = 0x30000, kControl = 0x32000, kCaller = 0x40000;

class SlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hvx::ntos::kernelStart();
    NTSTATUS s = hvx::ntos::loadDriver("hvxsfrdr");
    ASSERT_TRUE(NT_SUCCESS(s) || s == STATUS_OBJECT_NAME_COLLISION) << std::hex << s;
    ASSERT_NE(service_.p, nullptr);
    ASSERT_NE(caller_.p, nullptr);
    hvx::ntos::ThreadScope scope(service_.p, 1);
    ASSERT_TRUE(NT_SUCCESS(hvx::ntos::sysCreateFile(u"\\Device\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, 0, 3,
                                                    FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, 0, &device_)
                               .status));
    std::uint8_t* r = service_.at(service_.base + kControl);
    bo::putLe32(r, 0, 1);
    bo::putLe32(r, 4, 11);
    bo::putLe32(r, 8, service_.base + kData);
    bo::putLe32(r, 12, 0x10000);
    bo::putLe32(r, 16, service_.base + kHeader);
    bo::putLe32(r, 20, 0x1000);
    auto result = hvx::ntos::sysDeviceControl(device_, false, hvx::rdr::IOCTL_RDR_REGISTER_SLOT,
                                              service_.base + kControl, 24, service_.base + kControl + 64, 8);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
  }
  void TearDown() override {
    if (server_.joinable()) {
      unregister();
      if (hvx::test::waitUntil([&] { return served_.load() < 0; }))
        server_.join();
      else
        server_.detach();
    } else if (device_) {
      unregister();
    }
    if (!device_) return;
    hvx::ntos::ThreadScope scope(service_.p, 1);
    if (device_) hvx::ntos::sysClose(device_);
  }
  void unregister() {
    hvx::ntos::ThreadScope scope(service_.p, 3);
    std::uint8_t* in = service_.at(service_.base + kControl + 128);
    bo::putLe32(in, 0, hvx::rdr::slotHandle(11));
    hvx::ntos::sysDeviceControl(device_, false, hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT, service_.base + kControl + 128, 4,
                                service_.base + kControl + 192, 20);
  }
  // Serves slot 11: every request's data area gets the pattern byte for Information bytes.
  void serve(std::uint32_t answerLength) {
    server_ = std::thread([this, answerLength] {
      hvx::ntos::ThreadScope scope(service_.p, 2);
      std::uint8_t* h = service_.at(service_.base + kHeader);
      for (;;) {
        bo::putLe32(h, hdr::SlotHandle, hvx::rdr::slotHandle(11));
        auto r = hvx::ntos::sysDeviceControl(device_, false, hvx::rdr::IOCTL_RDR_EXCHANGE, service_.base + kHeader,
                                             0x1000, service_.base + kHeader, 0x1000);
        if (!NT_SUCCESS(r.status)) break;
        std::uint32_t dataAddress = bo::getLe32(h, hdr::DataAddress);
        std::memset(service_.at(dataAddress), 0x5A, answerLength);
        lastDataAddress_ = dataAddress;
        bo::putLe32(h, hdr::Status, 0);
        bo::putLe32(h, hdr::Information, answerLength);
        ++served_;
      }
      served_ = -1;
    });
  }

  SimProcess service_{901};
  SimProcess caller_{902};
  std::uint32_t device_ = 0;
  std::thread server_;
  std::atomic<int> served_{0};
  std::atomic<std::uint32_t> lastDataAddress_{0};
};

TEST_F(SlotTest, ReentrantAcquisitionCases) {
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  int a = 0, b = 0;
  SLOT_REENTRY_CASE reentry{};
  ASSERT_EQ(acquireSlotReentrant(11, &a, &reentry), STATUS_SUCCESS);
  EXPECT_EQ(reentry, SLOT_ACQUIRED);
  ASSERT_EQ(acquireSlotReentrant(11, &a, &reentry), STATUS_SUCCESS);
  EXPECT_EQ(reentry, SLOT_HELD_SAME_COOKIE);
  ASSERT_EQ(acquireSlotReentrant(11, &b, &reentry), STATUS_SUCCESS);
  EXPECT_EQ(reentry, SLOT_HELD_OTHER_COOKIE);
  // Another thread does not own it: it would wait, so it only tries from here after release.
  releaseSlot(11);
  EXPECT_FALSE(slotHeldByCurrentThread(11));
  std::thread other([&] {
    hvx::ntos::ThreadScope s(caller_.p, 2);
    SLOT_REENTRY_CASE r{};
    EXPECT_EQ(acquireSlotReentrant(11, &a, &r), STATUS_SUCCESS);
    EXPECT_EQ(r, SLOT_ACQUIRED);
    releaseSlot(11);
  });
  other.join();
  // An unregistered slot.
  EXPECT_EQ(acquireSlotReentrant(10, &a, &reentry), STATUS_UNSUCCESSFUL);
}

TEST_F(SlotTest, ACallerBufferOf0x3001BytesIsMappedIntoTheService) {
  serve(0x3001);
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  std::uint32_t buffer = caller_.base + kCaller + 0x123;
  std::memset(caller_.at(buffer), 0, 0x3001);
  ASSERT_EQ(acquireSlot(11, nullptr), STATUS_SUCCESS);
  ServiceSlot* slot = heldSlot(11);
  PMDL mdl = IoAllocateMdl(caller_.at(buffer), 0x3001, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
  installCallerBuffer(slot, mdl);
  prepareHeader(slot, nullptr, 7);
  slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorRead;
  bo::putLe32(slot->CurrentHeaderSystem, 32, 0x3001);
  EXPECT_EQ(postRequest(slot), STATUS_SUCCESS);
  EXPECT_EQ(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status), 0u);
  EXPECT_EQ(bo::getLe32(slot->CurrentHeaderSystem, hdr::Information), 0x3001u);
  // The service saw the caller's data at an address of its own, not in its data buffer.
  std::uint32_t seen = lastDataAddress_;
  EXPECT_NE(seen, service_.base + kData);
  EXPECT_EQ(seen & 0xFFF, buffer & 0xFFF);
  removeCallerBuffer(slot);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  releaseSlot(11);
  // What the service wrote reached the caller's pages, and nothing beyond them.
  std::uint8_t* p = caller_.at(buffer);
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_EQ(p[0x3000], 0x5A);
  EXPECT_EQ(p[0x3001], 0);
}

TEST_F(SlotTest, ACallerBufferThatCannotBeMappedFailsItsRequester) {
  serve(16);
  // Fill the service's room for mappings.
  std::vector<std::uint32_t> taken;
  for (std::uint32_t size = 1u << 20; size >= 4096; size /= 2) {
    while (std::uint32_t a = hvx::ntos::arenaTransferAllocate(service_.p, size)) taken.push_back(a);
  }
  {
    hvx::ntos::ThreadScope scope(caller_.p, 1);
    ASSERT_EQ(acquireSlot(11, nullptr), STATUS_SUCCESS);
    ServiceSlot* slot = heldSlot(11);
    PMDL mdl = IoAllocateMdl(caller_.at(caller_.base + kCaller), 0x8000, FALSE, FALSE, nullptr);
    ASSERT_NE(mdl, nullptr);
    MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
    installCallerBuffer(slot, mdl);
    prepareHeader(slot, nullptr, 0);
    slot->CurrentHeaderSystem[hdr::MajorFunction] = hvx::rdr::kMajorRead;
    EXPECT_EQ(postRequest(slot), STATUS_SUCCESS);
    EXPECT_EQ(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status),
              static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
    removeCallerBuffer(slot);
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    // The service never saw it, and the next request through the data buffer goes through.
    EXPECT_EQ(served_.load(), 0);
    prepareHeader(slot, nullptr, 0);
    EXPECT_EQ(postRequest(slot), STATUS_SUCCESS);
    EXPECT_EQ(bo::getLe32(slot->CurrentHeaderSystem, hdr::Status), 0u);
    releaseSlot(11);
  }
  for (std::uint32_t a : taken) hvx::ntos::arenaTransferFree(service_.p, a);
}

TEST_F(SlotTest, ARestoreAfterTeardownWritesNothing) {
  hvx::ntos::ThreadScope scope(caller_.p, 1);
  ASSERT_EQ(acquireSlot(11, nullptr), STATUS_SUCCESS);
  ServiceSlot* slot = heldSlot(11);
  SlotSavedState saved;
  prepareHeader(slot, nullptr, 0x1234);
  saveSlotState(slot, &saved);
  std::memset(slot->CurrentHeaderSystem, 0, hdr::Length);
  unregister();  // the holder keeps the record and its buffers alive
  EXPECT_EQ(postRequest(slot), STATUS_UNSUCCESSFUL);
  restoreSlotState(slot, &saved);
  EXPECT_EQ(bo::getLe32(service_.at(service_.base + kHeader), hdr::HostHandle), 0u);
  releaseSlot(11);
  EXPECT_EQ(acquireSlot(11, nullptr), STATUS_UNSUCCESSFUL);
}

TEST_F(SlotTest, FamiliesWithoutARoutineAreRefusedAndUnloadRemovesTheDevice) {
  {
    hvx::ntos::ThreadScope scope(service_.p, 1);
    std::uint32_t out = service_.base + kControl + 256;
    EXPECT_EQ(hvx::ntos::sysQueryVolume(device_, 4, out, 8).status, STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(hvx::ntos::sysFlush(device_).status, STATUS_INVALID_DEVICE_REQUEST);
    // Closing the registering handle tears its slot down.
    EXPECT_EQ(hvx::ntos::sysClose(device_).status, STATUS_SUCCESS);
    device_ = 0;
  }
  {
    hvx::ntos::ThreadScope scope(caller_.p, 1);
    EXPECT_EQ(acquireSlot(11, nullptr), STATUS_UNSUCCESSFUL);
  }
  EXPECT_EQ(hvx::ntos::unloadDriver("hvxsfrdr"), STATUS_SUCCESS);
  hvx::ntos::ThreadScope scope(service_.p, 1);
  std::uint32_t handle = 0;
  EXPECT_FALSE(NT_SUCCESS(hvx::ntos::sysCreateFile(u"\\Device\\hvxsfrdr", GENERIC_READ, 0, 3, FILE_OPEN,
                                                   FILE_SYNCHRONOUS_IO_NONALERT, 0, &handle)
                              .status));
}

}  // namespace
