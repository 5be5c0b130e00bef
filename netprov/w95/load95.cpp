// Loading the provider (DllMain): the shared block, filled by the first process, which also
// starts the window thread; the provider name every process takes from the block.
#include <mutex>

#include "messages95.h"
#include "npentries95.h"
#include "sharedblock95.h"
#include "window95.h"

namespace hvx::np9 {

namespace {

std::mutex blockMutex;
SharedBlock block;

// Fills the block from the router's handle and name.
void fillFromRouter() {
  HPROVIDER handle = 0;
  const char* name = nullptr;
  if (NPSGetProviderHandleA(&handle) != WN_SUCCESS) handle = 0;
  if (NPSGetProviderNameA(handle, &name) != WN_SUCCESS) name = nullptr;
  block.fill(static_cast<std::uint32_t>(handle), name);
}

// The library's process attach and detach: what DllMain does on Windows when the router loads
// and frees it.
struct LoadTime {
  LoadTime() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }
  ~LoadTime() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }
} loadTime;

}  // namespace

std::string providerName() {
  std::lock_guard<std::mutex> lock(blockMutex);
  return block.providerName();
}

}  // namespace hvx::np9

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using namespace hvx::np9;
  if (reason == DLL_PROCESS_ATTACH) {
    routeCoreMessages();
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(blockMutex);
      first = block.open();
      if (first) fillFromRouter();
    }
    if (first) startWindowThread();
  } else if (reason == DLL_PROCESS_DETACH) {
    stopWindowThread();
    std::lock_guard<std::mutex> lock(blockMutex);
    block.close();
  }
  return TRUE;
}
