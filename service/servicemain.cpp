// serviceMain: the life of the service process from the single-instance check to the stop.
#include "servicemain.h"

#include "nt/ntservice.h"
#include "servicestate.h"
#include "w95/w95service.h"

#include <coexist.h>
#include <globalview.h>
#include <pitrace.h>

namespace {

constexpr std::uint32_t kMsgAlreadyRunning = 513;
constexpr DWORD kDeathPoll = 3000;
constexpr DWORD kStopWait = 10000;

bool platformIsNt() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

int serviceMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (TS770RegistryKeyPresent() != 0) {
    return 0;
  }
  // Created and tested in one step: two starts at once cannot both see it missing.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "hvxsf_running_flag");
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    serviceLog().DisplayMessage(kMsgAlreadyRunning, MSG_SEV_WARNING, 116);
    if (mutex != nullptr) {
      CloseHandle(mutex);
    }
    runningFlag = 0;
    return 0;
  }
  instanceMutex = mutex;

  HANDLE initialized = CreateEventA(nullptr, TRUE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
  GlobalView::InitConfig();
  GlobalView::startWatcher();
  if (initialized != nullptr) {
    SetEvent(initialized);
  }

  HANDLE serviceThread = nullptr;
  bool nt = platformIsNt();
  if (nt) {
    serviceThread = CreateThread(nullptr, 0, ntServiceThread, nullptr, 0, nullptr);
  } else {
    serviceThread = CreateThread(nullptr, 0, w95::w95ServiceThread, nullptr, 0, nullptr);
  }

  HANDLE death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  while (runningFlag != 0 && (death == nullptr || WaitForSingleObject(death, kDeathPoll) == WAIT_TIMEOUT)) {
    if (death == nullptr) {
      Sleep(kDeathPoll);
    }
  }

  GlobalView::stopWatcher();
  if (nt) {
    ntStopService(serviceThread, kStopWait);
  } else {
    w95::w95StopService(serviceThread, kStopWait);
  }
  if (serviceThread != nullptr) {
    CloseHandle(serviceThread);
  }
  if (death != nullptr) {
    CloseHandle(death);
  }
  if (initialized != nullptr) {
    CloseHandle(initialized);
  }
  giveUpInstanceMutex();
  return 0;
}
