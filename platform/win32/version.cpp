// GetVersionExA, GetVersion and GetWindowsDirectoryA: Windows NT or Windows 95, as the
// workstation is set up.
#include <cstring>
#include <string>

#include "hvxroot.h"
#include "internal.h"

namespace hvx::win32::detail {
namespace {

bool isWindows95() {
  std::string p = hvx::workstationSetting("platform", "NT");
  return p == "95" || equalNoCase(p, "win95") || equalNoCase(p, "windows95");
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 4;
  info->dwMinorVersion = 0;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (isWindows95()) {
    info->dwBuildNumber = 0x040003B6u;  // 4.0.950
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  } else {
    info->dwBuildNumber = 1381;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 6");
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) { return isWindows95() ? 0xC0000004u : 0x05650004u; }

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const char* dir = isWindows95() ? "C:\\WINDOWS" : "C:\\WINNT";
  UINT length = static_cast<UINT>(std::strlen(dir));
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, dir, length + 1);
  return length;
}

}  // extern "C"
