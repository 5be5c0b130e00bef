// Shared set-up of the kernel's in-process tests.
#include "fixture.h"

#include <unistd.h>

namespace ntostest {

void loadTestDriver() {
  NTSTATUS s = hvx::ntos::loadDriver("hvxtestdrv");
  ASSERT_TRUE(NT_SUCCESS(s) || s == STATUS_OBJECT_NAME_COLLISION) << std::hex << s;
}

Process::Process(std::uint32_t pid) : p_(hvx::ntos::createProcess(pid, static_cast<std::uint32_t>(getuid()), -1)) {
  EXPECT_NE(p_, nullptr);
}

Process::~Process() {
  gone();
  hvx::ntos::releaseProcess(p_);
}

void Process::gone() {
  if (!gone_) hvx::ntos::processGone(p_);
  gone_ = true;
}

std::uint32_t Process::alloc(std::uint32_t n) {
  std::uint32_t a = hvx::ntos::arenaTransferAllocate(p_, n);
  EXPECT_NE(a, 0u);
  std::memset(at(a), 0, n);
  return a;
}

std::uint32_t Process::open(std::u16string_view path, ACCESS_MASK access, NTSTATUS* status) {
  std::uint32_t h = 0;
  auto r = run([&] {
    return hvx::ntos::sysCreateFile(path, access, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                    FILE_SYNCHRONOUS_IO_NONALERT, 0, &h);
  });
  if (status) *status = r.status;
  return h;
}

hvx::ntos::IoResult Process::control(std::uint32_t handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                                     void* out, std::uint32_t outLength) {
  std::uint32_t inAddr = inLength ? alloc(inLength) : 0, outAddr = outLength ? alloc(outLength) : 0;
  if (inLength) std::memcpy(at(inAddr), in, inLength);
  auto r = run([&] { return hvx::ntos::sysDeviceControl(handle, false, code, inAddr, inLength, outAddr, outLength); });
  if (outLength) std::memcpy(out, at(outAddr), outLength);
  if (inAddr) hvx::ntos::arenaTransferFree(p_, inAddr);
  if (outAddr) hvx::ntos::arenaTransferFree(p_, outAddr);
  return r;
}

}  // namespace ntostest
