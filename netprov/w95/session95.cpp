// Cancelling every connection at the end of a session, and the emulator's key.
#include "session95.h"

#include <hvxvxd.h>
#include <windows.h>

#include <string>

#include "npentries95.h"
#include "vxdport.h"
#include "vxdrecords95.h"

namespace hvx::np9 {

namespace {

constexpr const char* kRunningFlag = "hvxsf_running_flag";
constexpr DWORD kEndingPauseMs = 100;
constexpr const char* kEmulatorKey = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\Local Directory";

}  // namespace

void cancelAllConnections(bool sendEnd) {
  EntryTrace trace(60);
  HANDLE running = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kRunningFlag);
  if (running == nullptr) return;
  for (DWORD drive = 1; drive <= 26; ++drive) {
    char name[8] = {};
    DWORD room = sizeof name;
    if (NPSDeviceGetStringA(drive, kDeviceDrive, name, &room) != WN_SUCCESS) continue;
    trace.text(1, std::string("cancelAllConnections(): cancelling (") + name + ")");
    NPCancelConnection(name, TRUE);
  }
  vxdControl(hvx::vxd::VXD_RDR_CONNECTIONS_CANCELLED, nullptr, 0, nullptr, 0);
  if (sendEnd) {
    vxdControl(hvx::vxd::VXD_RDR_SERVICE_ENDING, nullptr, 0, nullptr, 0);
    vxdPort().sleep(kEndingPauseMs);
  }
  CloseHandle(running);
}

bool emulatorPresent() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEmulatorKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace hvx::np9
