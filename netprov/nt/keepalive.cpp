// The keep-alive thread of the provider.
#include "keepalive.h"

#include <fileapi.h>

#include <atomic>
#include <string>

#include "npentries.h"

namespace hvx::npn {

namespace {

constexpr DWORD kIntervalMs = 300000;

std::atomic<bool> started{false};

DWORD WINAPI keepAliveThread(LPVOID) {
  for (;;) {
    Sleep(kIntervalMs);
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
      char16_t local[3] = {letter, u':', 0};
      char16_t remote[600];
      DWORD length = 600;
      if (NPGetConnection(local, remote, &length) != 0) continue;
      std::u16string root{letter, u':', u'\\'};
      char16_t volume[64];
      GetVolumeInformationW(root.c_str(), volume, 64, nullptr, nullptr, nullptr, nullptr, 0);
    }
  }
  return 0;
}

}  // namespace

void startKeepAlive() {
  bool expected = false;
  if (!started.compare_exchange_strong(expected, true)) return;
  HANDLE thread = CreateThread(nullptr, 0, keepAliveThread, nullptr, 0, nullptr);
  if (thread == nullptr) {
    started.store(false);
    return;
  }
  CloseHandle(thread);
}

}  // namespace hvx::npn
