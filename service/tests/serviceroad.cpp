// The road across processes on one root: hosts as hvxhost programs, the node and the
// configuration written as an installation would, hvxkernel and hvxsfsvc as real programs.
#include "serviceroad.h"

#include <providercalls.h>

#include <globalview.h>
#include <hvxbyteorder.h>
#include <hvxroot.h>
#include <hvxvxd.h>
#include <kfgstore.h>
#include <rdrshare.h>
#include <snanode.h>
#include <systemlist.h>
#include <winternl.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace svctest {

namespace {

constexpr std::uint32_t kMainSlotBit = 1u << hvx::rdr::SERVICE_SLOT_MAIN;

// Kills a child without a word (SIGKILL) and reaps it; the pid is forgotten.
int killAndReap(int& pid) {
  if (pid <= 0) return -1;
  kill(pid, SIGKILL);
  int code = hvx::test::finishProgram(pid, std::chrono::seconds(10));
  pid = -1;
  return code;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr std::uint32_t kVxdNotReady = 21;

HANDLE openDevice() {
  return CreateFileA("\\\\.\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

ServiceRoad::ServiceRoad() = default;

ServiceRoad::~ServiceRoad() {
  for (HANDLE h : connections_) NtClose(h);
  if (service_ > 0) stopService(std::chrono::seconds(5));
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  if (kernel_ > 0) {
    kill(kernel_, SIGTERM);
    hvx::test::finishProgram(kernel_);
  }
  hosts_.clear();
}

std::filesystem::path ServiceRoad::served(const std::string& system) const { return root_.path() / "served" / system; }

bool ServiceRoad::addHost(const std::string& system, const std::string& faults) {
  std::filesystem::create_directories(served(system));
  std::filesystem::path users = root_.path() / (system + ".users");
  std::ofstream(users) << user << ' ' << password << '\n';
  std::vector<std::string> args{
      "--root",  served(system).string(), "--port", "0",
      "--users", users.string(),          "--log",  (root_.path() / (system + ".log")).string()};
  if (!faults.empty()) {
    std::filesystem::path script = root_.path() / (system + ".faults");
    std::ofstream(script) << faults;
    args.insert(args.end(), {"--faults", script.string()});
  }
  HostEntry entry{system, std::make_unique<hvx::test::HostProcess>(args), 0};
  entry.port = entry.process->readPort(&error);
  if (entry.port == 0) return false;
  hosts_.push_back(std::move(entry));
  return true;
}

bool ServiceRoad::configure() {
  hvx::sna::NodeConfig node;
  node.state = hvx::sna::NodeState::ACTIVE;
  node.activeConfiguration = "NodeCfg";
  for (const HostEntry& h : hosts_) {
    hvx::sna::PartnerLu partner;
    partner.alias = h.system;
    partner.fqName = "HVXNET." + h.system;
    partner.port = h.port;
    partner.description = "1 test host";
    node.partners.push_back(partner);
  }
  if (hvx::sna::writeNodeConfig(node) != hvx::sna::NodeResult::OK) {
    error = "node configuration not written";
    return false;
  }
  std::ofstream(hvx::konfig::storeFile("KFGSTORE.DAT"), std::ios::binary | std::ios::trunc)
      << "CONFIGURATION NodeCfg { SHARED_FOLDERS { } }\n";
  hvx::setWorkstationSetting("default_configuration", "NodeCfg");
  GlobalView::InitConfig();
  SystemListFromRegistry remembered;
  for (const HostEntry& h : hosts_) remembered.addUserId(h.system.c_str(), user.c_str(), password.c_str());
  remembered.write();

  HKEY k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security",
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS) {
    error = "ShareNetwork not written";
    return false;
  }
  DWORD one = 1;
  RegSetValueExA(k, "ShareNetwork", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(k);
  return true;
}

bool ServiceRoad::registerProvider() {
  struct Value {
    const char* key;
    const char* name;
    const char* text;
  };
  static const Value nt[] = {
      {"SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "Name", "Host Files"},
      {"SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "DeviceName", "\\Device\\hvxsfrdr"},
      {"SYSTEM\\CurrentControlSet\\Services\\hvxsfnpn\\NetworkProvider", "ProviderPath", "hvxsfnpn.dll"},
      {"SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder", "hvxsfnpn"},
  };
  static const Value w95[] = {
      {"SYSTEM\\CurrentControlSet\\Services\\hvxsfnp9\\NetworkProvider", "Name", "Host Files"},
      {"SYSTEM\\CurrentControlSet\\Services\\hvxsfnp9\\NetworkProvider", "ProviderPath", "hvxsfnp9.dll"},
      {"SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder", "hvxsfnp9"},
  };
  bool windows95 = hvx::workstationSetting("platform", "NT") == "95";
  std::span<const Value> values = windows95 ? std::span<const Value>(w95) : std::span<const Value>(nt);
  for (const Value& v : values) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, v.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS) {
      error = std::string("provider key not written: ") + v.key;
      return false;
    }
    RegSetValueExA(k, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text),
                   static_cast<DWORD>(std::strlen(v.text) + 1));
    RegCloseKey(k);
  }
  return true;
}

bool ServiceRoad::startDriveRoad(const std::string& system) {
  return addHost(system) && configure() && registerProvider() && startKernel() && startService();
}

bool ServiceRoad::startDriveRoad95(const std::string& system) {
  return addHost(system) && setUpWindows95() && configure() && registerProvider() && startVxdKernel() &&
         startVxdService() && awaitVxdService(system);
}

bool ServiceRoad::startKernel() {
  kernel_ = hvx::test::startProgram("hvxkernel", {"--no-registry", "--driver", "hvxsfrdr"});
  if (kernel_ <= 0 || !hvx::test::waitUntil([&] {
        device_ = openDevice();
        return device_ != INVALID_HANDLE_VALUE;
      })) {
    error = "the redirector's device did not open";
    return false;
  }
  return true;
}

bool ServiceRoad::setUpWindows95() {
  std::string setup = hvx::test::programPath("hvxsetup").string() + " --platform 95 >/dev/null 2>&1";
  int status = std::system(setup.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || hvx::workstationSetting("platform", "NT") != "95") {
    error = "the root was not set up as Windows 95";
    return false;
  }
  // A logged-on user with a profile of its own: the sign-on data keeps its password.
  HKEY logon = nullptr, profile = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Network\\Logon", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &logon, nullptr) !=
          ERROR_SUCCESS ||
      RegCreateKeyExA(HKEY_USERS, user.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &profile, nullptr) !=
          ERROR_SUCCESS) {
    error = "the Windows 95 logon was not written";
    return false;
  }
  RegSetValueExA(logon, "username", 0, REG_SZ, reinterpret_cast<const BYTE*>(user.c_str()),
                 static_cast<DWORD>(user.size() + 1));
  RegCloseKey(logon);
  RegCloseKey(profile);
  return true;
}

bool ServiceRoad::startVxdKernel() {
  kernel_ = hvx::test::startProgram("hvxkernel", {});
  if (kernel_ <= 0 || !hvx::test::waitUntil([&] {
        device_ = CreateFileA(hvx::vxd::kDeviceName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return device_ != INVALID_HANDLE_VALUE;
      })) {
    error = "the VxD's device did not open";
    return false;
  }
  return true;
}

bool ServiceRoad::startVxdService() {
  service_ = hvx::test::startProgram("hvxsfsvc", {});
  if (service_ <= 0) error = "the service did not start";
  return service_ > 0;
}

bool ServiceRoad::awaitVxdService(const std::string& system, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0));
  };
  bool ready = hvx::test::waitUntil(
      [] {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
        if (event == nullptr) return false;
        bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        CloseHandle(event);
        return set;
      },
      left());
  if (!ready) {
    error = "the service did not set its ready event";
    return false;
  }
  // The ready event comes before the service registers with the VxD: until it has, the VxD
  // answers every connection "not ready".
  auto* block = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  if (block == nullptr) {
    error = "no arena memory for the connection record";
    return false;
  }
  std::string remote = "\\\\" + system + "\\READY";
  std::uint32_t answer = kVxdNotReady;
  hvx::test::waitUntil(
      [&] {
        answer = w95test::addConnection(device_, block, "", remote.c_str(), 0);
        return answer != kVxdNotReady;
      },
      left());
  VirtualFree(block, 0, MEM_RELEASE);
  if (answer == kVxdNotReady || answer == 0xFFFFFFFFu) {
    error = "the service did not take requests (answer " + std::to_string(answer) + ")";
    return false;
  }
  return true;
}

NTSTATUS ServiceRoad::control(bool fs, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) {
  IO_STATUS_BLOCK io{};
  void* input = const_cast<void*>(in);
  return fs ? NtFsControlFile(device_, nullptr, nullptr, nullptr, &io, code, input, inLength, out, outLength)
            : NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, code, input, inLength, out, outLength);
}

std::uint32_t ServiceRoad::slotBitmap() {
  std::uint8_t b[4] = {};
  if (control(true, hvx::rdr::FSCTL_RDR_GET_SLOT_BITMAP, nullptr, 0, b, 4) != 0) return 0;
  return hvx::byteorder::getLe32(b, 0);
}

bool ServiceRoad::startService() {
  service_ = hvx::test::startProgram("hvxsfsvc", {});
  if (service_ <= 0 ||
      !hvx::test::waitUntil([&] { return (slotBitmap() & kMainSlotBit) != 0; }, std::chrono::seconds(20))) {
    error = "the service did not register its slot";
    return false;
  }
  return true;
}

int ServiceRoad::stopService(std::chrono::milliseconds timeout) {
  HANDLE death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  if (death != nullptr) SetEvent(death);
  int code = hvx::test::finishProgram(service_, timeout);
  if (death != nullptr) CloseHandle(death);
  service_ = -1;
  return code;
}

int ServiceRoad::killService() { return killAndReap(service_); }

int ServiceRoad::awaitServiceEnd(std::chrono::milliseconds timeout) {
  if (service_ <= 0) return -1;
  int code = hvx::test::finishProgram(service_, timeout);
  service_ = -1;
  return code;
}

int ServiceRoad::killKernel() {
  int code = killAndReap(kernel_);
  if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  device_ = INVALID_HANDLE_VALUE;
  for (HANDLE h : connections_) NtClose(h);
  connections_.clear();
  return code;
}

std::string ServiceRoad::hostLog(const std::string& system) const {
  std::ifstream in(root_.path() / (system + ".log"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

NTSTATUS ServiceRoad::openTreeConnection(const std::string& letter, const std::string& system, HANDLE* connection) {
  std::u16string target = u"\\Device\\hvxsfrdr\\" + wide(letter) + u"\\" + wide(system);
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, target.c_str());
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &path;
  IO_STATUS_BLOCK io{};
  return NtOpenFile(connection, SYNCHRONIZE, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    FILE_CREATE_TREE_CONNECTION | FILE_SYNCHRONOUS_IO_NONALERT);
}

bool ServiceRoad::mapDrive(const std::string& letter, const std::string& system) {
  std::u16string target = u"\\Device\\hvxsfrdr\\" + wide(letter) + u"\\" + wide(system);
  std::u16string name = wide(letter);
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, name.c_str(), target.c_str())) {
    error = "DefineDosDevice failed";
    return false;
  }
  HANDLE connection = nullptr;
  NTSTATUS s = openTreeConnection(letter, system, &connection);
  if (s != 0) {
    error = "tree connection refused: " + std::to_string(static_cast<std::uint32_t>(s));
    return false;
  }
  connections_.push_back(connection);
  return true;
}

}  // namespace svctest
