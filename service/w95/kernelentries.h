// The KERNEL32 entries the VxD start record carries: exports by ordinal, "SuspendThread" and
// the kernel object value of the "tqmbs_magicMutex_sem" open.
#pragma once

#include <cstdint>

namespace w95 {

struct KernelEntries {
  std::uintptr_t suspendThread = 0;
  std::uintptr_t export93 = 0;
  std::uintptr_t export97 = 0;
  std::uintptr_t export98 = 0;
  std::uintptr_t export304 = 0;
};

extern KernelEntries kernelEntries;

// Fills kernelEntries; an entry that cannot be found stays 0.
void initKernelEntries();
// The address of KERNEL32's export by ordinal (the module looked up once), 0 when there is none.
std::uintptr_t getKernelExportByOrdinal(std::uint32_t ordinal);
// *out := the object value of the mutex open (0 when the open fails); always 0.
std::uint32_t getMagicMutexObject(std::uint32_t* out);

}  // namespace w95
