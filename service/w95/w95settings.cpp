// Registry values of the Windows 95 service's start.
#include "w95settings.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <pibsstr.h>

#include <cstring>
#include <string>
#include <vector>

namespace w95 {
namespace {

constexpr DWORD kAgentBuffer = 100;

// The value's bytes; false when the key or the value cannot be read. The key is closed.
bool readValue(const char* key, const char* name, std::vector<BYTE>& data, DWORD capacity) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  data.assign(capacity, 0);
  DWORD size = capacity, type = 0;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, data.data(), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return false;
  data.resize(size);
  return true;
}

std::string textOf(const std::vector<BYTE>& data) {
  std::string s(reinterpret_cast<const char*>(data.data()), data.size());
  return s.substr(0, s.find('\0'));
}

}  // namespace

std::uint16_t readDosPagerSetting() {
  std::vector<BYTE> data;
  if (!readValue("System\\CurrentControlSet\\Services\\VxD\\VMM", "DOSPager", data, 16)) return 0;
  return !data.empty() && data[0] != 0 ? 1 : 0;
}

void setNetWareAgent(HANDLE device) {
  std::vector<BYTE> data;
  if (!readValue("Network\\Logon", "PrimaryProvider", data, 256) || textOf(data) != "NetWare") return;
  if (!readValue("System\\CurrentControlSet\\Services\\NWNP32\\NetworkProvider", "AuthenticatingAgent", data,
                 kAgentBuffer)) {
    return;
  }
  std::string agent = textOf(data);
  if (agent.empty()) return;
  agent.insert(0, 1, '\\');
  for (char& c : agent) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  PiBsString wide;
  convertNativeToUnicode(agent.data(), static_cast<int>(agent.size()), wide);
  // The call goes by address: the text lives in the arena.
  auto length = static_cast<DWORD>(wide.text.size() * 2);
  auto* bytes = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, length == 0 ? 1 : length));
  if (bytes == nullptr) return;
  for (std::size_t i = 0; i < wide.text.size(); ++i) hvx::byteorder::putLe16(bytes, 2 * i, wide.text[i]);
  DWORD n = 0;
  DeviceIoControl(device, hvx::vxd::VXD_RDR_SET_NETWARE_AGENT, bytes, length, nullptr, 0, &n, nullptr);
  HeapFree(GetProcessHeap(), 0, bytes);
}

}  // namespace w95
