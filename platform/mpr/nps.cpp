// The router's support functions for Windows 95 providers: their handle and name, copying
// a string into a caller's buffer, and the local device names by number.
#include "nps.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace {

std::mutex namesMutex;
// Handle n names entry n - 1; entries are never removed, so their texts stay in place.
std::deque<std::string> names;
HPROVIDER lastGiven = 0;
thread_local HPROVIDER loading = 0;

DWORD setSize(LPDWORD size, std::size_t needed) {
  *size = static_cast<DWORD>(needed);
  return WN_MORE_DATA;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

namespace hvx::mpr {

ProviderLoading::ProviderLoading(const std::string& name) : previous_(loading) {
  std::lock_guard<std::mutex> lock(namesMutex);
  names.push_back(name);
  handle_ = static_cast<HPROVIDER>(names.size());
  lastGiven = handle_;
  loading = handle_;
}

ProviderLoading::~ProviderLoading() { loading = previous_; }

}  // namespace hvx::mpr

extern "C" {

DWORD WINAPI NPSGetProviderHandleA(PHPROVIDER phProvider) {
  if (phProvider == nullptr) return ERROR_INVALID_PARAMETER;
  HPROVIDER h = loading;
  if (h == 0) {
    std::lock_guard<std::mutex> lock(namesMutex);
    h = lastGiven;
  }
  if (h == 0) return ERROR_NOT_SUPPORTED;
  *phProvider = h;
  return WN_SUCCESS;
}

DWORD WINAPI NPSGetProviderNameA(HPROVIDER hProvider, const char** lpszProviderName) {
  if (lpszProviderName == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(namesMutex);
  if (hProvider == 0 || hProvider > names.size()) return ERROR_INVALID_PARAMETER;
  *lpszProviderName = names[hProvider - 1].c_str();
  return WN_SUCCESS;
}

DWORD WINAPI NPSCopyStringA(LPCSTR lpString, LPVOID lpBuffer, LPDWORD lpdwBufferSize) {
  if (lpString == nullptr || lpdwBufferSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::size_t needed = std::strlen(lpString) + 1;
  if (lpBuffer == nullptr || *lpdwBufferSize < needed) return setSize(lpdwBufferSize, needed);
  std::memcpy(lpBuffer, lpString, needed);
  return WN_SUCCESS;
}

DWORD WINAPI NPSDeviceGetNumberA(LPSTR lpLocalName, LPDWORD lpdwNumber, LPDWORD lpdwType) {
  if (lpLocalName == nullptr || lpdwNumber == nullptr || lpdwType == nullptr) return ERROR_INVALID_PARAMETER;
  std::size_t length = std::strlen(lpLocalName);
  char first = upper(lpLocalName[0]);
  if (length == 2 && first >= 'A' && first <= 'Z' && lpLocalName[1] == ':') {
    *lpdwNumber = static_cast<DWORD>(first - 'A' + 1);
    *lpdwType = NPS_DEVICE_DRIVE;
    return WN_SUCCESS;
  }
  bool port = (length == 4 || (length == 5 && lpLocalName[4] == ':')) && first == 'L' && upper(lpLocalName[1]) == 'P' &&
              upper(lpLocalName[2]) == 'T' && lpLocalName[3] >= '1' && lpLocalName[3] <= '9';
  if (port) {
    *lpdwNumber = static_cast<DWORD>(lpLocalName[3] - '0');
    *lpdwType = NPS_DEVICE_PRINTER;
    return WN_SUCCESS;
  }
  return ERROR_BAD_DEVICE;
}

DWORD WINAPI NPSDeviceGetStringA(DWORD dwNumber, DWORD dwType, LPSTR lpLocalName, LPDWORD lpdwBufferSize) {
  if (lpdwBufferSize == nullptr) return ERROR_INVALID_PARAMETER;
  char name[8] = {};
  if (dwType == NPS_DEVICE_DRIVE && dwNumber >= 1 && dwNumber <= 26) {
    name[0] = static_cast<char>('A' + dwNumber - 1);
    name[1] = ':';
  } else if (dwType == NPS_DEVICE_PRINTER && dwNumber >= 1 && dwNumber <= 9) {
    std::memcpy(name, "LPT", 3);
    name[3] = static_cast<char>('0' + dwNumber);
  } else {
    return ERROR_BAD_DEVICE;
  }
  return NPSCopyStringA(name, lpLocalName, lpdwBufferSize);
}

}  // extern "C"
