// The Windows 95 road across processes: on a fresh root set up as Windows 95 (hvxsetup), hvxkernel
// hosts the VxD stand-in, a real hvxsfsvc registers with it, and another process's connection
// controls travel through the VxD and the service's exchange and back.
#include <gtest/gtest.h>

#include <hvxarena.h>
#include <hvxbyteorder.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <hvxvxd.h>
#include <hvxvxdtrap.h>
#include <windows.h>
#include <xelvlog_reader.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
namespace vxd = hvx::vxd;

constexpr std::uint32_t kNotReady = 21;

std::uint32_t addressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

class W95Road : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set up as Windows 95: the kernel loads the VxD stand-in from the registry.
    std::string setup = hvx::test::programPath("hvxsetup").string() + " --platform 95 >/dev/null 2>&1";
    int status = std::system(setup.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(hvx::workstationSetting("platform", "NT"), "95");
    kernel_ = hvx::test::startProgram("hvxkernel", {});
    ASSERT_GT(kernel_, 0);
    ASSERT_TRUE(hvx::test::waitUntil([&] {
      device_ = CreateFileA(vxd::kDeviceName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      return device_ != INVALID_HANDLE_VALUE;
    }));
    // The provider's records live in this process's arena: the VxD reads them by address.
    block_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    for (int p : services_) hvx::test::finishProgram(p, 5s);
    if (kernel_ > 0) {
      kill(kernel_, SIGTERM);
      EXPECT_EQ(hvx::test::finishProgram(kernel_), 0);
    }
  }
  // VXD_RDR_ADD_CONNECTION of a drive as the provider sends it; the VxD's u32 answer, or
  // 0xFFFFFFFF when the control failed.
  std::uint32_t addConnection(const char* local, const char* remote) {
    std::memset(block_, 0, 4096);
    std::strcpy(reinterpret_cast<char*>(block_), local);
    std::strcpy(reinterpret_cast<char*>(block_ + 256), remote);
    putLe32(block_, 0x0A, addressOf(block_ + 256));
    std::uint8_t request[16] = {};
    putLe32(request, 0, addressOf(block_));
    putLe32(request, 8, 4);
    putLe32(request, 12, 255);
    std::uint8_t out[4] = {};
    DWORD n = 0;
    if (!DeviceIoControl(device_, vxd::VXD_RDR_ADD_CONNECTION, request, sizeof request, out, sizeof out, &n, nullptr))
      return 0xFFFFFFFFu;
    return getLe32(out, 0);
  }
  bool driveIndex(char letter, std::uint32_t* id) {
    std::uint32_t in = static_cast<std::uint32_t>(letter - 64);
    DWORD n = 0;
    return DeviceIoControl(device_, vxd::VXD_RDR_GET_DRIVE_INDEX, &in, sizeof in, id, sizeof *id, &n, nullptr) != 0;
  }

  hvx::test::TempRoot root_;
  int kernel_ = -1;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::uint8_t* block_ = nullptr;
  std::vector<int> services_;
};

TEST_F(W95Road, ConnectionControlsReachTheServiceUntilItEnds) {
  EXPECT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), kNotReady) << "no service has started";
  int service = hvx::test::startProgram("hvxsfsvc", {});
  services_.push_back(service);
  std::uint32_t answer = kNotReady;
  ASSERT_TRUE(hvx::test::waitUntil(
      [&] {
        answer = addConnection("F:", "\\\\MXHOST\\dir");
        return answer != kNotReady;
      },
      20s));
  // The request went through the service's exchange: with no host configured it fails there.
  EXPECT_NE(answer, 0u);
  EXPECT_NE(answer, kNotReady);
  std::uint32_t id = 0xAAAA;
  EXPECT_FALSE(driveIndex('F', &id)) << "an unconnected drive has no id, never 255";

  HANDLE death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  ASSERT_NE(death, nullptr);
  ASSERT_TRUE(SetEvent(death));
  EXPECT_EQ(hvx::test::finishProgram(service, 20s), 0) << "the service thread left its exchange";
  services_.clear();
  CloseHandle(death);
  EXPECT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), kNotReady) << "the VxD knows the service has ended";
}

// A service of its own in this process: it starts on its own handle and answers every request
// 0, keeping what each exchange brought.
class ScriptedService {
 public:
  struct Seen {
    std::uint16_t code, parameter0;
    std::uint32_t resource;
    std::uint16_t options;
    std::u16string path;  // the record's parsed path as "/"-separated text
    std::vector<std::uint8_t> data;
    std::uint32_t fileHandle;
  };

  ScriptedService() {
    device_ = CreateFileA(vxd::kDeviceName, 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    packet_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, vxd::packet::Length, MEM_COMMIT, PAGE_READWRITE));
    data_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, vxd::kExchangeDataLength, MEM_COMMIT, PAGE_READWRITE));
  }
  ~ScriptedService() {
    if (thread_.joinable()) thread_.join();
    CloseHandle(device_);
  }
  bool start() {
    auto* record = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE));
    putLe32(record, 0, 50);
    trap(vxd::VXD_RDR_START, record, vxd::startRecord::Length, nullptr, 0);
    bool accepted = getLe32(record, 0) == 0;
    if (accepted) thread_ = std::thread([this] { serve(); });
    return accepted;
  }
  // Waits (bounded) for the serving thread to leave its exchange.
  bool ended(std::chrono::milliseconds timeout) {
    bool done = hvx::test::waitUntil([&] { return finished_.load(); }, timeout);
    if (done) thread_.join();
    return done;
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
  }

 private:
  std::uint32_t trap(std::uint32_t code, void* in, std::uint32_t inLength, void* out, std::uint32_t outLength) {
    std::uint8_t params[hvx::win32::kVxdParamsLength] = {};
    putLe32(params, hvx::win32::vxdParams::Code, code);
    putLe32(params, hvx::win32::vxdParams::InAddress, addressOf(in));
    putLe32(params, hvx::win32::vxdParams::InLength, inLength);
    putLe32(params, hvx::win32::vxdParams::OutAddress, addressOf(out));
    putLe32(params, hvx::win32::vxdParams::OutLength, outLength);
    putLe32(params, hvx::win32::vxdParams::Device,
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(device_)));
    return hvx::win32::vxdTrap(params, hvx::win32::kVxdCallerMarker);
  }
  void serve() {
    static const hvx::win32::ArenaMap own{hvx::win32::arenaBase(), hvx::win32::arenaSize(),
                                          reinterpret_cast<std::uint8_t*>(std::uintptr_t{hvx::win32::arenaBase()})};
    hvx::win32::attachArena(&own);
    std::memset(packet_, 0, vxd::packet::Length);
    while (trap(vxd::VXD_RDR_EXCHANGE, packet_, vxd::packet::Length, data_, vxd::kExchangeDataLength) !=
           hvx::win32::kVxdTrapFailed) {
      Seen s{};
      s.code = getLe16(packet_, vxd::packet::RequestCode);
      s.parameter0 = getLe16(packet_, vxd::packet::ParamArea + getLe16(packet_, vxd::packet::ParamOffset));
      std::uint32_t block = getLe32(packet_, vxd::packet::RequestBlock);
      auto* record = static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(block, 0x2C));
      if (record != nullptr) {
        s.resource = getLe32(record, 0x1C);
        s.options = getLe16(record, 0x18);
        s.path = pathText(getLe32(record, 0x0C));
        s.fileHandle = getLe32(record, 0x20);
      }
      s.data.assign(data_, data_ + 16);
      {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(s);
      }
      hvx::byteorder::putLe16(packet_, vxd::packet::Answer, answer(s.code, record));
    }
    finished_ = true;
  }
  // A directory with one file, ONE.TXT of 3 bytes, listed under the search id 5.
  static std::uint16_t answer(std::uint16_t code, std::uint8_t* record) {
    if (code == 13) return 18;  // no more entries
    if (code != 12 || record == nullptr) return 0;
    auto* find = static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(getLe32(record, 0x14), 0x250));
    if (find == nullptr) return 87;
    putLe32(find, 0x00, FILE_ATTRIBUTE_ARCHIVE);
    putLe32(find, 0x20, 3);
    const char16_t name[] = u"ONE.TXT";
    for (std::size_t i = 0; i < 8; ++i) {
      hvx::byteorder::putLe16(find, 0x2C + 2 * i, name[i]);
      hvx::byteorder::putLe16(find, 0x234 + 2 * i, name[i]);
    }
    putLe32(record, 0x20, 5);
    return 0;
  }
  static std::u16string pathText(std::uint32_t address) {
    auto* head = static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(address, 4));
    if (head == nullptr) return u"<none>";
    std::uint32_t total = getLe16(head, 0);
    auto* p = static_cast<std::uint8_t*>(hvx::win32::resolveAddress32(address, total + 2));
    std::u16string text;
    for (std::uint32_t at = 4; p != nullptr && at < total;) {
      std::uint32_t length = getLe16(p, at);
      if (length < 2) return u"<bad>";
      text += u'/';
      for (std::uint32_t i = at + 2; i < at + length; i += 2) text.push_back(getLe16(p, i));
      at += length;
    }
    return text;
  }

  HANDLE device_;
  std::uint8_t* packet_;
  std::uint8_t* data_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::mutex lock_;
  std::vector<Seen> seen_;
};

TEST_F(W95Road, OneServiceADriveListedThroughWin32AndOneDisconnectPerConnect) {
  ScriptedService service;
  ASSERT_TRUE(service.start());
  int refused = hvx::test::startProgram("hvxsfsvc", {});
  EXPECT_EQ(hvx::test::finishProgram(refused, 20s), 0) << "a second service is refused and ends";
  bool logged = false;
  for (const auto& m : xelvlog::readMessageLog())
    logged = logged || (m.message == 505 && m.pid == static_cast<std::uint32_t>(refused));
  EXPECT_TRUE(logged) << "the refused start is logged";

  ASSERT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), 0u);
  std::vector<ScriptedService::Seen> seen = service.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].code, 40) << "the system is attached by name first";
  EXPECT_EQ(std::string(seen[0].data.begin(), seen[0].data.begin() + 12), "\\\\MXHOST\\dir");
  EXPECT_EQ(seen[0].data[12], 0) << "the name in the data buffer is terminated";
  EXPECT_EQ(seen[1].code, 0);
  EXPECT_EQ(seen[1].parameter0, 14) << "connect";
  EXPECT_EQ(seen[1].resource, static_cast<std::uint32_t>('F'));
  EXPECT_EQ(seen[1].options, 2);
  EXPECT_EQ(seen[1].path, u"//MXHOST/dir");
  EXPECT_EQ(getLe32(seen[1].data.data(), 0), 12u);
  EXPECT_EQ(getLe32(seen[1].data.data(), 4), 1u);

  std::uint32_t id = 0;
  ASSERT_TRUE(driveIndex('F', &id));
  EXPECT_EQ(id, static_cast<std::uint32_t>('F'));
  EXPECT_FALSE(driveIndex('G', &id));
  auto* number = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 1024, MEM_COMMIT, PAGE_READWRITE));
  putLe32(number, 0, 6);
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(device_, vxd::VXD_RDR_GET_DRIVE_CONNECTION, number, 4, number + 16, 520, &n, nullptr));
  std::u16string remote;
  for (DWORD i = 0; i + 2 < n; i += 2) remote.push_back(getLe16(number + 16, i));
  EXPECT_EQ(remote, u"\\\\MXHOST\\dir");

  // An application lists the drive's root through the Win32 calls: each becomes an IFS request.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"F:\\*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(std::u16string(found.cFileName), u"ONE.TXT");
  EXPECT_EQ(found.nFileSizeLow, 3u);
  EXPECT_EQ(found.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_FALSE(FindNextFileW(search, &found));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  seen = service.seen();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].code, 1) << "the directory open checks the directory";
  EXPECT_EQ(seen[2].path, u"");
  EXPECT_EQ(seen[2].resource, static_cast<std::uint32_t>('F'));
  EXPECT_EQ(seen[3].code, 12);
  EXPECT_EQ(seen[3].parameter0, 0) << "Win32 style";
  EXPECT_EQ(seen[3].path, u"/*");
  EXPECT_EQ(seen[4].code, 13);
  EXPECT_EQ(seen[4].fileHandle, 5u);
  EXPECT_EQ(seen[5].code, 11) << "the search ends with the handle";
  EXPECT_EQ(seen[5].fileHandle, 5u);
  EXPECT_EQ(FindFirstFileW(u"G:\\*", &found), INVALID_HANDLE_VALUE) << "a drive that is not connected";

  auto cancel = [&](const char* local) {
    std::strcpy(reinterpret_cast<char*>(block_), local);
    std::uint8_t request[16] = {};
    putLe32(request, 0, addressOf(block_));
    putLe32(request, 12, 255);
    std::uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    DWORD bytes = 0;
    EXPECT_TRUE(DeviceIoControl(device_, vxd::VXD_RDR_CANCEL_CONNECTION, request, sizeof request, out, sizeof out,
                                &bytes, nullptr));
    return getLe32(out, 0);
  };
  EXPECT_EQ(cancel("F:"), 0u);
  EXPECT_EQ(cancel("F:"), 2250u) << "the drive is gone: no second disconnect";
  seen = service.seen();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[6].parameter0, 9) << "disconnect";
  EXPECT_EQ(seen[6].resource, static_cast<std::uint32_t>('F'));
  EXPECT_EQ(getLe32(seen[6].data.data(), 0), 10u);
  EXPECT_FALSE(driveIndex('F', &id));
  EXPECT_EQ(FindFirstFileW(u"F:\\*", &found), INVALID_HANDLE_VALUE) << "the drive link went with the drive";

  n = 0;
  ASSERT_TRUE(DeviceIoControl(device_, vxd::VXD_RDR_SERVICE_ENDING, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_TRUE(service.ended(10s)) << "SERVICE_ENDING releases the waiting exchange";
  EXPECT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), kNotReady);
  VirtualFree(number, 0, MEM_RELEASE);
}

}  // namespace
