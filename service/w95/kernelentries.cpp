// KERNEL32 entries by name and by ordinal through the platform's module calls, and the value
// of the magic mutex.
#include "kernelentries.h"

#include <windows.h>

namespace w95 {

KernelEntries kernelEntries;

std::uintptr_t getKernelExportByOrdinal(std::uint32_t ordinal) {
  // KERNEL32 stays loaded for the process's life, as it does in every Windows 95 process.
  static HMODULE kernel = [] {
    HMODULE module = GetModuleHandleA("KERNEL32");
    return module != nullptr ? module : LoadLibraryA("KERNEL32.DLL");
  }();
  if (kernel == nullptr || ordinal == 0 || ordinal > 0xFFFF) return 0;
  // The platform's ordinal table stands for the image's export-address table and its checks.
  FARPROC entry = GetProcAddress(kernel, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
  return reinterpret_cast<std::uintptr_t>(entry);
}

void initKernelEntries() {
  HMODULE library = LoadLibraryA("KERNEL32.DLL");
  if (library != nullptr) {
    kernelEntries.suspendThread = reinterpret_cast<std::uintptr_t>(GetProcAddress(library, "SuspendThread"));
    FreeLibrary(library);
  }
  kernelEntries.export93 = getKernelExportByOrdinal(93);
  kernelEntries.export97 = getKernelExportByOrdinal(97);
  kernelEntries.export98 = getKernelExportByOrdinal(98);
  kernelEntries.export304 = getKernelExportByOrdinal(304);
}

std::uint32_t getMagicMutexObject(std::uint32_t* out) {
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "tqmbs_magicMutex_sem");
  // The open's object value: here the handle value stands for it.
  *out = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(mutex));
  if (mutex != nullptr) CloseHandle(mutex);
  return 0;
}

}  // namespace w95
