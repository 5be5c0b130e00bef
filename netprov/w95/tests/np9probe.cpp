// A second process that loads the provider into the workstation root of HVX_ROOT: it prints
// the provider name it uses and whether it runs a window thread of its own, as
// "name=<name> window=<0|1>".
#include <cstdio>

#include "npentries95.h"
#include "window95.h"

int main() {
  std::printf("name=%s window=%d\n", hvx::np9::providerName().c_str(), hvx::np9::windowThreadRunning() ? 1 : 0);
  return 0;
}
