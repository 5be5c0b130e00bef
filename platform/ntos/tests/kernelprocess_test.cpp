// The kernel process: hvxkernel on a fresh workstation root with the test driver, reached
// by other processes through the Win32 calls; process death, caller memory, DOS devices and
// UNC names across processes, and hostile messages on the kernel socket.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <hvxarena.h>
#include <hvxbyteorder.h>
#include <hvxkernelproto.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <windows.h>
#include <winternl.h>

#include "memfsdriver.h"
#include "testdriver.h"

namespace {

using namespace std::chrono_literals;
namespace proto = hvx::kernelproto;

// Starts a program of this build and gives its pid (the test reaps it).
pid_t start(const std::string& program, std::initializer_list<const char*> args) {
  std::string path = hvx::test::programPath(program).string();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that fails hard
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits (bounded) for a child's exit code; -1 when it did not end in time.
int finish(pid_t pid, std::chrono::milliseconds timeout = 20s) {
  int status = 0;
  bool ended = hvx::test::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

int runHelper(std::initializer_list<const char*> args) { return finish(start("hvxkernelhelper", args)); }

std::string socketPath() { return (hvx::workstationDir("kernel") / proto::kSocketName).string(); }

int connectRaw() {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, socketPath().c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval t{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return fd;
}

class KernelProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_ = start("hvxkernel", {"--no-registry", "--driver", "hvxtestdrv", "--driver", "hvxmemfs"});
    ASSERT_TRUE(hvx::test::waitUntil([] {
      int fd = connectRaw();
      if (fd < 0) return false;
      close(fd);
      return true;
    }));
    std::this_thread::sleep_for(100ms);  // the driver loads before the kernel serves; the socket is bound before
  }
  void TearDown() override {
    kill(kernel_, SIGTERM);
    EXPECT_EQ(finish(kernel_), 0);
  }
  HANDLE openDevice() {
    return CreateFileA("\\\\.\\HvxTest", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }
  struct Counts {
    std::int32_t creates, cleanups, closes, cancels;
  };
  Counts counts() {
    Counts c{};
    HANDLE h = openDevice();
    DWORD n;
    DeviceIoControl(h, hvxtest::IOCTL_TEST_COUNTS, nullptr, 0, &c, sizeof c, &n, nullptr);
    CloseHandle(h);
    return c;
  }

  hvx::test::TempRoot root_;
  pid_t kernel_ = -1;
};

TEST_F(KernelProcessTest, TwoProcessesWriteReadAndExchangeControls) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  EXPECT_EQ(runHelper({"write", "shared through the driver"}), 0);
  EXPECT_EQ(runHelper({"read", "shared through the driver"}), 0);
  EXPECT_EQ(runHelper({"read", "something else"}), 100);
  HANDLE h = openDevice();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[64] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer, 6, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "shared");
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 6u);
  CloseHandle(h);
}

hvxmemfs::Stats memfsStats() {
  hvxmemfs::Stats st{};
  HANDLE d = CreateFileA("\\\\.\\HvxMemFs", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  DWORD n = 0;
  EXPECT_TRUE(DeviceIoControl(d, hvxmemfs::IOCTL_MEMFS_STATS, nullptr, 0, &st, sizeof st, &n, nullptr));
  CloseHandle(d);
  return st;
}

TEST_F(KernelProcessTest, AFileSystemOnTheCacheManagerServesAnotherProcess) {
  const char* name = "\\\\.\\HvxMemFs\\cross.dat";
  HANDLE cached = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(cached, INVALID_HANDLE_VALUE);
  std::string data(300000, 0), back(300000, 0);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23 + i / 4096 % 3);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(cached, data.data(), static_cast<DWORD>(data.size()), &n, nullptr));
  EXPECT_EQ(n, data.size());
  SetFilePointer(cached, 0, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(cached, back.data(), static_cast<DWORD>(back.size()), &n, nullptr));
  EXPECT_EQ(back, data);
  // Non-cached: the same bytes, and a write the cached handle sees.
  HANDLE raw = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(raw, INVALID_HANDLE_VALUE);
  std::fill(back.begin(), back.end(), 0);
  EXPECT_TRUE(ReadFile(raw, back.data(), static_cast<DWORD>(back.size()), &n, nullptr));
  EXPECT_EQ(back, data);
  SetFilePointer(raw, 1000, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(raw, "non-cached", 10, &n, nullptr));
  data.replace(1000, 10, "non-cached");
  char word[10] = {};
  SetFilePointer(cached, 1000, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(cached, word, 10, &n, nullptr));
  EXPECT_EQ(std::string(word, 10), "non-cached");
  // Dirty pages at the close: the lazy writer writes them before the CLOSE reaches the driver.
  SetFilePointer(cached, 200000, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(cached, "written behind", 14, &n, nullptr));
  data.replace(200000, 14, "written behind");
  hvxmemfs::Stats before = memfsStats();
  CloseHandle(cached);
  EXPECT_TRUE(hvx::test::waitUntil([&] { return memfsStats().fileCloses == before.fileCloses + 1; }));
  hvxmemfs::Stats after = memfsStats();
  EXPECT_EQ(after.closesWithCacheMap, 0u);
  EXPECT_GT(after.pagingBytesWritten, before.pagingBytesWritten);
  SetFilePointer(raw, 0, nullptr, FILE_BEGIN);
  std::fill(back.begin(), back.end(), 0);
  EXPECT_TRUE(ReadFile(raw, back.data(), static_cast<DWORD>(back.size()), &n, nullptr));
  EXPECT_EQ(back, data);
  CloseHandle(raw);
}

TEST_F(KernelProcessTest, AKilledCallerHasItsIrpCancelledAndItsFilesClosed) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  Counts before = counts();
  for (const char* step : {"pend", "wait"}) {
    pid_t helper = start("hvxkernelhelper", {step});
    // Blocked once its open has reached the driver and a little time has passed for the control.
    ASSERT_TRUE(hvx::test::waitUntil([&] { return counts().creates >= before.creates + 2; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(waitpid(helper, nullptr, WNOHANG), 0) << step << " did not block";
    kill(helper, SIGKILL);
    EXPECT_EQ(finish(helper), 200 + SIGKILL);
    before = counts();
  }
  // Both killed processes' opens were cleaned up and closed; the pending IRP was cancelled.
  ASSERT_TRUE(hvx::test::waitUntil([&] {
    Counts c = counts();
    return c.cancels >= 1 && c.closes == c.creates - 1;
  }));
}

TEST_F(KernelProcessTest, AMethodNeitherControlReachesTheArenaOfAnotherProcess) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "hvx.test.registered");
  pid_t owner = start("hvxkernelhelper", {"register", "hvx.test.registered"});
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(runHelper({"poke"}), 0);
  EXPECT_EQ(finish(owner), 0);
  CloseHandle(ready);

  // From this process: a buffer outside the arena is refused, one inside it works.
  HANDLE h = openDevice();
  char stackBuffer[17] = "not in the arena";
  char* arena = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(arena, nullptr);
  DWORD n = 0;
  EXPECT_FALSE(DeviceIoControl(h, hvxtest::IOCTL_TEST_NEITHER_ECHO, stackBuffer, 16, arena, 16, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  std::uint32_t request[2] = {hvx::win32::arenaBase() + hvx::win32::arenaSize() - 8, 64};
  std::uint32_t* heapRequest = static_cast<std::uint32_t*>(HeapAlloc(GetProcessHeap(), 0, 8));
  std::memcpy(heapRequest, request, 8);
  EXPECT_FALSE(DeviceIoControl(h, hvxtest::IOCTL_TEST_REGISTER, heapRequest, 8, nullptr, 0, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  std::memcpy(arena, "inside the arena", 16);
  EXPECT_TRUE(DeviceIoControl(h, hvxtest::IOCTL_TEST_NEITHER_ECHO, arena, 16, arena + 64, 16, &n, nullptr));
  EXPECT_EQ(std::memcmp(arena + 64, "inside the arena", 16), 0);
  CloseHandle(h);
}

TEST_F(KernelProcessTest, DriveLettersAndUncNamesReachTheirDevices) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  EXPECT_EQ(CreateFileW(u"Q:\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"Q:", u"\\Device\\HvxTest\\Q:\\SYS\\DIR"));
  WCHAR targets[128];
  ASSERT_GT(QueryDosDeviceW(u"Q:", targets, 128), 0u);
  EXPECT_EQ(std::u16string(targets), u"\\Device\\HvxTest\\Q:\\SYS\\DIR");
  struct Case {
    const char16_t* path;
    std::uint32_t device;
    const char16_t* name;
  } cases[] = {
      {u"q:\\sub\\file", 0, u"\\Q:\\SYS\\DIR\\sub\\file"},
      {u"\\\\TESTSYS\\DEEP\\file", 3, u"\\TESTSYS\\DEEP\\file"},
      {u"\\\\TESTSYS\\share", 2, u"\\TESTSYS\\share"},
  };
  for (const auto& c : cases) {
    HANDLE h = CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    std::uint8_t out[256] = {};
    DWORD n = 0;
    ASSERT_TRUE(DeviceIoControl(h, hvxtest::IOCTL_TEST_WHOAMI, nullptr, 0, out, sizeof out, &n, nullptr));
    std::uint32_t device;
    std::memcpy(&device, out, 4);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out + 4), (n - 4) / 2), c.name);
    CloseHandle(h);
  }
  EXPECT_EQ(CreateFileW(u"\\\\NOSYS\\share\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, u"Q:",
                               u"\\Device\\HvxTest\\Q:\\SYS\\DIR"));
  EXPECT_EQ(QueryDosDeviceW(u"Q:", targets, 128), 0u);
  EXPECT_FALSE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"HvxTest", u"\\Device\\Elsewhere"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(KernelProcessTest, TheDeviceDaclAndNtOpenFileFromAnotherProcess) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  struct Case {
    const char16_t* path;
    ACCESS_MASK access;
    NTSTATUS status;
  } cases[] = {
      {u"\\Device\\HvxLocked", 0xC0100080u, STATUS_ACCESS_DENIED},
      {u"\\Device\\HvxLocked", FILE_READ_ATTRIBUTES | SYNCHRONIZE, STATUS_SUCCESS},
      {u"\\Device\\HvxTest", 0xC0100080u, STATUS_SUCCESS},
      {u"\\Device\\NoSuch", FILE_READ_ATTRIBUTES, STATUS_OBJECT_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, c.path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    EXPECT_EQ(NtOpenFile(&h, c.access, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE),
              c.status);
    if (!NT_SUCCESS(c.status)) continue;
    char in[8] = "fsctl", out[8] = {};
    NTSTATUS s = NtFsControlFile(h, nullptr, nullptr, nullptr, &io, hvxtest::IOCTL_TEST_ECHO, in, 8, out, 8);
    EXPECT_EQ(s, STATUS_INVALID_DEVICE_REQUEST);  // the test driver has no file-system controls
    EXPECT_EQ(NtClose(h), STATUS_SUCCESS);
  }
}

TEST_F(KernelProcessTest, FileCallsOnADriveLetterBecomeTheirRequests) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  ASSERT_TRUE(DefineDosDeviceW(DDD_RAW_TARGET_PATH, u"Q:", u"\\Device\\HvxTest\\Q:"));
  EXPECT_EQ(GetFileAttributesW(u"Q:\\file"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  HANDLE h = CreateFileW(u"Q:\\file", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "12345", 5, &n, nullptr));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  LARGE_INTEGER to, at;
  to.QuadPart = 2;
  ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "345");
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(info.nFileSizeLow, 5u);
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  EXPECT_EQ(info.ftCreationTime.dwHighDateTime, 0x01D00000u);
  OVERLAPPED range{};
  EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 10, 0, &range));
  EXPECT_TRUE(UnlockFileEx(h, 0, 10, 0, &range));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &info.ftCreationTime));
  CloseHandle(h);

  auto lastSet = [this](std::uint32_t* infoClass) {
    HANDLE d = openDevice();
    std::uint8_t out[260] = {};
    DWORD got = 0;
    DeviceIoControl(d, hvxtest::IOCTL_TEST_LAST_SET, nullptr, 0, out, sizeof out, &got, nullptr);
    CloseHandle(d);
    std::memcpy(infoClass, out, 4);
    return std::u16string(reinterpret_cast<char16_t*>(out + 4), got > 4 ? (got - 4) / 2 : 0);
  };
  std::uint32_t infoClass = 0;
  ASSERT_TRUE(DeleteFileW(u"Q:\\old.txt"));
  EXPECT_EQ(lastSet(&infoClass), u"\\Q:\\old.txt");
  EXPECT_EQ(infoClass, 13u);
  ASSERT_TRUE(MoveFileW(u"Q:\\a.txt", u"Q:\\b.txt"));
  EXPECT_EQ(lastSet(&infoClass), u"\\??\\Q:\\b.txt");
  EXPECT_EQ(infoClass, 10u);
  ASSERT_TRUE(SetFileAttributesW(u"Q:\\a.txt", FILE_ATTRIBUTE_READONLY));
  lastSet(&infoClass);
  EXPECT_EQ(infoClass, 4u);

  struct Listing {
    const char16_t* pattern;
    std::vector<std::u16string> names;
  } listings[] = {{u"Q:\\dir\\*", {u"alpha.txt", u"beta.dat"}}, {u"Q:\\dir\\*.txt", {u"alpha.txt"}}};
  for (const auto& l : listings) {
    WIN32_FIND_DATAW data;
    HANDLE s = FindFirstFileW(l.pattern, &data);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    std::vector<std::u16string> seen{data.cFileName};
    while (FindNextFileW(s, &data)) seen.emplace_back(data.cFileName);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(seen, l.names);
    EXPECT_TRUE(FindClose(s));
  }

  WCHAR label[32], fs[32];
  DWORD serial = 0, component = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"Q:\\", label, 32, &serial, &component, &flags, fs, 32));
  EXPECT_EQ(std::u16string(label), u"TESTVOL");
  EXPECT_EQ(std::u16string(fs), u"HVXTEST");
  EXPECT_EQ(serial, 0x1234ABCDu);
  EXPECT_EQ(component, 255u);
  EXPECT_EQ(flags, 6u);
  DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"Q:\\", &sectors, &bytes, &freeClusters, &total));
  EXPECT_EQ(sectors * bytes, 4096u);
  EXPECT_EQ(freeClusters, 400u);
  EXPECT_EQ(total, 1000u);
}

// Sends a raw message and reports whether the kernel answered (and with what status).
struct RawAnswer {
  bool answered;
  NTSTATUS status;
};

RawAnswer rawExchange(const std::vector<std::uint8_t>& message) {
  int fd = connectRaw();
  if (fd < 0) return {false, 0};
  send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);  // a message cut short ends here
  std::uint8_t reply[16];
  ssize_t n = recv(fd, reply, sizeof reply, MSG_WAITALL);
  close(fd);
  if (n != 16) return {false, 0};
  return {true, static_cast<NTSTATUS>(hvx::byteorder::getLe32(reply, 4))};
}

std::vector<std::uint8_t> message(std::uint32_t length, std::uint32_t op, std::initializer_list<std::uint32_t> body,
                                  std::uint32_t reserved = 0) {
  std::vector<std::uint8_t> m(16 + 4 * body.size());
  hvx::byteorder::putLe32(m.data(), 0, length ? length : static_cast<std::uint32_t>(m.size()));
  hvx::byteorder::putLe32(m.data(), 4, op);
  hvx::byteorder::putLe32(m.data(), 12, reserved);
  std::size_t at = 16;
  for (std::uint32_t v : body) {
    hvx::byteorder::putLe32(m.data(), at, v);
    at += 4;
  }
  return m;
}

TEST_F(KernelProcessTest, HostileMessagesGetAnErrorOrAClosedConnection) {
  ASSERT_TRUE(hvx::test::waitUntil([] { return runHelper({"echo"}) == 0; }));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool answered;
    NTSTATUS status;
  } cases[] = {
      {"a length below the header", message(8, proto::OP_HELLO, {1, 0, 0}), false, 0},
      {"a length beyond the limit", message(proto::kMaxMessage + 1, proto::OP_HELLO, {1, 0, 0}), false, 0},
      {"a reserved word set", message(0, proto::OP_HELLO, {1, 0, 0}, 7), false, 0},
      {"a truncated body", message(64, proto::OP_ATTACH, {1, 5}), false, 0},
      {"a wrong version", message(0, proto::OP_ATTACH, {9, 5}), false, 0},
      {"a hello without its arena", message(0, proto::OP_HELLO, {1, 0x10000000, proto::kMaxTransfer}), true,
       STATUS_INVALID_PARAMETER},
      {"an unknown cookie", message(0, proto::OP_ATTACH, {1, 0x12345678}), true, STATUS_ACCESS_DENIED},
      {"a call before attaching", message(0, proto::OP_CREATE, {1, 2, 3, 4, 5, 6, 7, 8}), true,
       STATUS_INVALID_PARAMETER},
  };
  for (auto& c : cases) {
    RawAnswer a = rawExchange(c.bytes);
    EXPECT_EQ(a.answered, c.answered) << c.what;
    if (c.answered && a.answered) {
      EXPECT_EQ(a.status, c.status) << c.what;
    }
  }
  // Malformed requests on an attached connection: this process's own client is attached; its
  // calls with lying fields get errors and the connection stays usable.
  HANDLE h = openDevice();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_FALSE(DeviceIoControl(h, hvxtest::IOCTL_TEST_NEITHER_ECHO, reinterpret_cast<void*>(0x1000), 16,
                               reinterpret_cast<void*>(0x2000), 16, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x1234), nullptr, 0, &n, nullptr));
  EXPECT_EQ(runHelper({"echo"}), 0);  // the kernel still serves
  CloseHandle(h);
}

TEST(KernelAbsentTest, KernelPathsFailAsWindowsWouldWithoutAKernel) {
  hvx::test::TempRoot root;
  struct Case {
    const char* path;
    DWORD error;
  } cases[] = {
      {"\\\\.\\hvxsfrdr", ERROR_FILE_NOT_FOUND},
      {"Q:\\file", ERROR_PATH_NOT_FOUND},
      {"\\\\SYS\\share\\file", ERROR_BAD_NETPATH},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CreateFileA(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  // Local files keep working as before.
  std::string local = (root.path() / "local.txt").string();
  HANDLE h = CreateFileA(local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  CloseHandle(h);
}

}  // namespace
