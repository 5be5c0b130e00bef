// Test helper: sets or resets named events from a process of its own.
//   cfgevent set NAME...     cfgevent reset NAME...
#include <cstdio>
#include <cstring>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "set") != 0 && std::strcmp(argv[1], "reset") != 0)) {
    std::fprintf(stderr, "usage: cfgevent set|reset NAME...\n");
    return 2;
  }
  bool set = std::strcmp(argv[1], "set") == 0;
  for (int i = 2; i < argc; ++i) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, argv[i]);
    if (e == nullptr) return 1;
    BOOL ok = set ? SetEvent(e) : ResetEvent(e);
    CloseHandle(e);
    if (!ok) return 1;
  }
  return 0;
}
