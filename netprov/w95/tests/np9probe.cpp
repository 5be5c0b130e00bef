// A second process that loads the provider into the workstation root of HVX_ROOT: it prints
// the provider name it uses and whether it runs a window thread of its own, as
// "name=<name> window=<0|1>". With "--stay", it then sets the event "np9probe.loaded" and
// stays until the event "np9probe.leave" is set (at most 20 seconds).
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "npentries95.h"
#include "window95.h"

int main(int argc, char** argv) {
  std::printf("name=%s window=%d\n", hvx::np9::providerName().c_str(), hvx::np9::windowThreadRunning() ? 1 : 0);
  std::fflush(stdout);
  if (argc < 2 || std::strcmp(argv[1], "--stay") != 0) return 0;
  HANDLE loaded = CreateEventA(nullptr, TRUE, FALSE, "np9probe.loaded");
  HANDLE leave = CreateEventA(nullptr, TRUE, FALSE, "np9probe.leave");
  if (loaded == nullptr || leave == nullptr) return 2;
  SetEvent(loaded);
  const DWORD waited = WaitForSingleObject(leave, 20000);
  CloseHandle(loaded);
  CloseHandle(leave);
  return waited == WAIT_OBJECT_0 ? 0 : 3;
}
