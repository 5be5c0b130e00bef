// The whole road on one fresh workstation root, for tests across processes: hvxhost programs
// serving folders, the SNA node and the configuration naming them, hvxkernel with the
// redirector, the real hvxsfsvc, and drive letters defined onto the redirector and tree
// connected. Every wait is bounded; the destructor stops what was started.
#pragma once

#include <hvxhostprocess.h>
#include <hvxtest.h>
#include <windows.h>
#include <winternl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace svctest {

class ServiceRoad {
 public:
  ServiceRoad();
  ~ServiceRoad();
  ServiceRoad(const ServiceRoad&) = delete;
  ServiceRoad& operator=(const ServiceRoad&) = delete;

  // Starts an hvxhost serving a fresh folder for the system (user ALICE, password SECRET1)
  // with an optional fault script. False, with error set, when it did not come up.
  bool addHost(const std::string& system, const std::string& faults = "");
  // The node configuration with a partner per host, the configuration naming them, the user's
  // sign-on data remembered and "ShareNetwork" 1 (every caller may open files).
  bool configure();
  // hvxkernel with the redirector, until its device opens.
  bool startKernel();
  // hvxsfsvc, until it has registered its slot.
  bool startService();
  // A Windows 95 workstation instead: the root set up as Windows 95 (before configure), then
  // hvxkernel with the VxD stand-in until its device opens, and hvxsfsvc started (it registers
  // with the VxD; its first answer is the caller's to wait for).
  bool setUpWindows95();
  bool startVxdKernel();
  bool startVxdService();
  // Waits (bounded) until the Windows 95 service takes requests: its ready event is set, then
  // the VxD hands it a deviceless connection to the system ("\\SYSTEM\READY", by name: the
  // service signs on and keeps the system's session) and it answers anything but "not ready".
  bool awaitVxdService(const std::string& system, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sets "Death_Event" and waits for the service to end: its exit code, or -1.
  int stopService(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Registers the network provider with the router (its key and the provider order), so
  // drives can be mapped through WNetAddConnection2W in place of mapDrive: the NT provider, or
  // on a root set up as Windows 95 the Windows 95 provider.
  bool registerProvider();
  // The whole drive road for one system: its host, the configuration, the provider
  // registered, the kernel and the service.
  bool startDriveRoad(const std::string& system);
  // The same on a Windows 95 root: its host, the root set up as Windows 95, the configuration,
  // the provider registered, hvxkernel with the VxD stand-in and the service, until the
  // service takes requests.
  bool startDriveRoad95(const std::string& system);
  // Defines letter ("X:") onto the redirector's path for the system and tree connects it;
  // the connection stays open until the object goes.
  bool mapDrive(const std::string& letter, const std::string& system);

  // Opens the redirector's path for letter ("X:") and system with the tree-connection option.
  static NTSTATUS openTreeConnection(const std::string& letter, const std::string& system, HANDLE* connection);

  // The folder the system's host serves.
  std::filesystem::path served(const std::string& system) const;
  // The redirector's slot bitmap (bit 11: the service is registered).
  std::uint32_t slotBitmap();
  // A file-system control (fs) or device control on the redirector's own device.
  NTSTATUS control(bool fs, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength);
  int servicePid() const { return service_; }
  int kernelPid() const { return kernel_; }
  // Kills hvxsfsvc without a word (SIGKILL) and reaps it: its end as finishProgram says it.
  int killService();
  // Waits (bounded) for the service to end by itself: its end as finishProgram says it (-1,
  // after killing it, when it did not end in time).
  int awaitServiceEnd(std::chrono::milliseconds timeout);
  // Kills hvxkernel without a word and reaps it; the device handle and the connections opened
  // through the dead kernel are forgotten, as they went with it. startKernel starts a new one.
  int killKernel();
  // The host's request log for the system.
  std::string hostLog(const std::string& system) const;

  // The user the hosts know and the configuration remembers for every system; set before
  // addHost and configure.
  std::string user = "ALICE";
  std::string password = "SECRET1";
  std::string error;

 private:
  struct HostEntry {
    std::string system;
    std::unique_ptr<hvx::test::HostProcess> process;
    std::uint16_t port = 0;
  };

  hvx::test::TempRoot root_;
  std::vector<HostEntry> hosts_;
  int kernel_ = -1;
  int service_ = -1;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> connections_;
};

}  // namespace svctest
