// Test helper: runs one reload of the configuration view in a process of its own and prints the
// configuration name and the store path it ended with.
#include <cstdio>

#include "globalview.h"

int main() {
  GlobalView::InitConfig();
  GlobalView view;
  std::printf("configuration=%s\nstore=%s\n", view.configName(), view.storePath());
  return 0;
}
