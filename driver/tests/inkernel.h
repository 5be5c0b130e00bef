// The driver loaded into this process's own kernel, a simulated service process serving
// slot 11 from a thread, and a simulated caller process: the fixture of the in-process tests.
#pragma once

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
  // Opens "\X:\SYS1\f" without sharing for any caller, in the caller's thread scope; the
  // service of serve() answers with the allocation size asked for and a file size of 0.
  std::uint32_t openDriveFile(std::uint64_t allocation) {
    RdrExtension->ShareNetwork = TRUE;
    std::uint32_t h = 0;
    EXPECT_EQ(hvx::ntos::sysCreateFile(u"\\Device\\hvxsfrdr\\X:\\SYS1\\f", GENERIC_READ | GENERIC_WRITE | DELETE, 0, 0,
                                       FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, allocation, &h)
                  .status,
              STATUS_SUCCESS);
    return h;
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

}  // namespace
