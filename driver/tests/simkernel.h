// The driver's in-process tests: simulated processes whose arenas the test reaches at the
// processes' own addresses, and a service process's device handle with slot 11 registered.
#pragma once

#include <cstdint>

#include <unistd.h>

#include <hvxbyteorder.h>
#include <hvxntos.h>
#include <rdrshare.h>

namespace rdrsim {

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

// Offsets in a simulated process's arena: the service's data and header buffers, a scratch
// area for controls, and a caller's buffers.
constexpr std::uint32_t kData = 0x10000, kHeader = 0x30000, kControl = 0x32000, kCaller = 0x40000;

// Opens the driver's device from the service (the calling thread stands for one of its
// threads) and registers slot 11 with its buffers; the status of the first failure.
inline NTSTATUS registerMainSlot(const SimProcess& service, std::uint32_t* device) {
  namespace bo = hvx::byteorder;
  NTSTATUS s = hvx::ntos::sysCreateFile(u"\\Device\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, 0, 3, FILE_OPEN,
                                        FILE_SYNCHRONOUS_IO_NONALERT, 0, device)
                   .status;
  if (!NT_SUCCESS(s)) return s;
  std::uint8_t* r = service.at(service.base + kControl);
  bo::putLe32(r, 0, 1);
  bo::putLe32(r, 4, hvx::rdr::SERVICE_SLOT_MAIN);
  bo::putLe32(r, 8, service.base + kData);
  bo::putLe32(r, 12, 0x10000);
  bo::putLe32(r, 16, service.base + kHeader);
  bo::putLe32(r, 20, 0x1000);
  return hvx::ntos::sysDeviceControl(*device, false, hvx::rdr::IOCTL_RDR_REGISTER_SLOT, service.base + kControl, 24,
                                     service.base + kControl + 64, 8)
      .status;
}

// The service's exchange on slot 11: hands in the answer in its header buffer (if any) and
// waits for the next request; false when the slot is gone.
inline bool exchangeMainSlot(const SimProcess& service, std::uint32_t device) {
  std::uint8_t* h = service.at(service.base + kHeader);
  hvx::byteorder::putLe32(h, hvx::rdr::header::SlotHandle, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
  return NT_SUCCESS(hvx::ntos::sysDeviceControl(device, false, hvx::rdr::IOCTL_RDR_EXCHANGE, service.base + kHeader,
                                                0x1000, service.base + kHeader, 0x1000)
                        .status);
}

// Unregisters slot 11 from another thread of the service.
inline void unregisterMainSlot(const SimProcess& service, std::uint32_t device) {
  hvx::ntos::ThreadScope scope(service.p, 3);
  std::uint8_t* in = service.at(service.base + kControl + 128);
  hvx::byteorder::putLe32(in, 0, hvx::rdr::slotHandle(hvx::rdr::SERVICE_SLOT_MAIN));
  hvx::ntos::sysDeviceControl(device, false, hvx::rdr::IOCTL_RDR_UNREGISTER_SLOT, service.base + kControl + 128, 4,
                              service.base + kControl + 192, 20);
}

}  // namespace rdrsim
