// Loading the provider: its name from the registry, the capabilities it answers.
#include <coexist.h>
#include <winreg.h>

#include <cstring>
#include <mutex>

#include "npentries.h"
#include "redirector.h"
#include "uncname.h"

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_PROVIDER);

namespace hvx::npn {

namespace {

constexpr const char* kProviderKey = "SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider";
constexpr std::size_t kNameChars = 128;  // 127 characters and the terminator

std::mutex nameMutex;
std::u16string name;

// The library's process attach: what DllMain does on Windows when the router loads it.
struct LoadTime {
  LoadTime() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
} loadTime;

}  // namespace

void readProviderName() {
  std::u16string value;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProviderKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // The value may be longer than the name keeps: read it whole, then cut it.
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
      std::string data(size, '\0');
      if (RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) ==
          ERROR_SUCCESS) {
        value =
            np::fromAnsi(std::string_view(data.data(), strnlen(data.data(), std::min<std::size_t>(size, data.size()))));
        if (value.size() > kNameChars - 1) value.resize(kNameChars - 1);
      }
    }
    RegCloseKey(key);
  }
  std::lock_guard<std::mutex> lock(nameMutex);
  name = value;
}

std::u16string providerName() {
  std::lock_guard<std::mutex> lock(nameMutex);
  return name;
}

bool standingDown() { return TS770RegistryKeyPresent() != 0; }

}  // namespace hvx::npn

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) hvx::npn::readProviderName();
  return TRUE;
}

DWORD WINAPI NPGetCaps(DWORD index) {
  hvx::npn::EntryTrace trace(40);
  const bool down = hvx::npn::standingDown();
  switch (index) {
    case WNNC_SPEC_VERSION: return 0x40000;
    case WNNC_NET_TYPE: return 0xB0000;
    case WNNC_DRIVER_VERSION: return 0x10000;
    case WNNC_USER: return 0;
    case WNNC_CONNECTION:
      return down ? 0
                  : WNNC_CON_ADDCONNECTION | WNNC_CON_CANCELCONNECTION | WNNC_CON_GETCONNECTIONS |
                        WNNC_CON_ADDCONNECTION3;
    case WNNC_DIALOG:
      return down ? 0 : WNNC_DLG_FORMATNETWORKNAME | WNNC_DLG_GETRESOURCEPARENT | WNNC_DLG_GETRESOURCEINFORMATION;
    case WNNC_ADMIN: return 0;
    case WNNC_ENUMERATION: return down ? WNNC_ENUM_GLOBAL : WNNC_ENUM_GLOBAL | WNNC_ENUM_LOCAL | WNNC_ENUM_CONTEXT;
    case WNNC_START:
      if (down) return 0;
      return hvx::npn::openDriver() ? 1 : WNNC_WAIT_FOR_START;
    case WNNC_CONNECTION_FLAGS: return 0;
    case 14: return down ? 0 : 6;
    default:
      trace.error(1);  // an index the provider does not know
      return 0;
  }
}

}  // extern "C"
