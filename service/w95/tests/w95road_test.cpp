// The whole Windows 95 road: hvxhost, hvxkernel with the VxD stand-in and a real hvxsfsvc on one
// fresh root set up as Windows 95; this process connects a drive through the VxD's connection
// control as the provider does and works on it through the Win32 calls.
#include <gtest/gtest.h>

#include <hvxtest.h>
#include <serviceroad.h>
#include <windows.h>
#include <xelvlog_reader.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "providercalls.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kNotReady = 21;
constexpr std::size_t kManyFiles = 140;  // more than one host reply of 128 entries

std::vector<char> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names a Win32 listing of the pattern gives; a failed first call gives none.
std::set<std::u16string> listing(const char16_t* pattern) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    EXPECT_TRUE(names.insert(found.cFileName).second) << "listed twice";
  } while (FindNextFileW(search, &found));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(search);
  return names;
}

class W95HostRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.addHost("MXHOST")) << road_.error;
    ASSERT_TRUE(road_.setUpWindows95()) << road_.error;
    ASSERT_TRUE(road_.configure()) << road_.error;
    fs::path dir = road_.served("MXHOST") / "dir";
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "ONE.TXT") << "one";
    std::ofstream(dir / "sub" / "TWO.TXT") << "two!";
    fs::create_directories(dir / "many");
    for (std::size_t i = 0; i < kManyFiles; ++i) std::ofstream(dir / "many" / ("F" + std::to_string(1000 + i))) << i;
    ASSERT_TRUE(road_.startVxdKernel()) << road_.error;
    ASSERT_TRUE(road_.startVxdService()) << road_.error;
    device_ = CreateFileA(hvx::vxd::kDeviceName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    block_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    if (block_ != nullptr) VirtualFree(block_, 0, MEM_RELEASE);
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
  }
  // Connects F: to the served "dir", waiting (bounded) for the service to take requests.
  std::uint32_t connectF() {
    std::uint32_t answer = kNotReady;
    hvx::test::waitUntil(
        [&] {
          answer = w95test::addConnection(device_, block_, "F:", "\\\\MXHOST\\dir");
          return answer != kNotReady;
        },
        20s);
    return answer;
  }

  svctest::ServiceRoad road_;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::uint8_t* block_ = nullptr;
};

TEST_F(W95HostRoad, ADriveListsCopiesRenamesLocksAndDeletesThroughTheWin32Calls) {
  std::uint32_t connected = connectF();
  if (connected != 0) {
    std::ifstream hostLog(road_.served("MXHOST").parent_path().parent_path() / "MXHOST.log");
    ADD_FAILURE() << std::string(std::istreambuf_iterator<char>(hostLog), std::istreambuf_iterator<char>());
    for (const auto& m : xelvlog::readMessageLog())
      ADD_FAILURE() << "logged " << m.unit << " " << m.message << " " << (m.inserts.empty() ? "" : m.inserts[0]);
  }
  ASSERT_EQ(connected, 0u);
  fs::path dir = road_.served("MXHOST") / "dir";

  // Listings: the root with its made-up dot entries, a subdirectory, and one past a host reply.
  std::set<std::u16string> root = listing(u"F:\\*");
  EXPECT_EQ(root, (std::set<std::u16string>{u".", u"..", u"ONE.TXT", u"sub", u"many"}));
  EXPECT_EQ(listing(u"F:\\sub\\*"), (std::set<std::u16string>{u".", u"..", u"TWO.TXT"}));
  EXPECT_EQ(listing(u"F:\\many\\*").size(), kManyFiles + 2) << "no gap and no repeat after 128 entries";
  EXPECT_TRUE(listing(u"F:\\nothere\\*").empty());
  EXPECT_EQ(GetFileAttributesW(u"F:\\sub") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"F:\\NONE.TXT"), INVALID_FILE_ATTRIBUTES);

  // A copy onto the drive (more than one transfer) and back, byte for byte.
  std::vector<char> original(150000);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>((i * 7919) >> 3);
  HANDLE out = CreateFileW(u"F:\\COPY.BIN", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(out, original.data(), static_cast<DWORD>(original.size()), &n, nullptr)) << GetLastError();
  EXPECT_EQ(n, original.size());
  EXPECT_EQ(GetFileSize(out, nullptr), original.size());
  ASSERT_TRUE(CloseHandle(out));
  EXPECT_EQ(fileBytes(dir / "COPY.BIN"), original) << "the host holds every byte";
  EXPECT_EQ(CreateFileW(u"F:\\COPY.BIN", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);

  HANDLE in = CreateFileW(u"F:\\COPY.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE) << GetLastError();
  std::vector<char> back(original.size() + 100);
  DWORD total = 0;
  while (ReadFile(in, back.data() + total, 40000, &n, nullptr) && n != 0) total += n;
  back.resize(total);
  EXPECT_EQ(back, original);
  EXPECT_TRUE(ReadFile(in, back.data(), 10, &n, nullptr));
  EXPECT_EQ(n, 0u) << "past the end: nothing";
  ASSERT_TRUE(CloseHandle(in));

  // Rename, then locks: a range one handle holds is refused to another until it is unlocked.
  ASSERT_TRUE(MoveFileW(u"F:\\COPY.BIN", u"F:\\MOVED.BIN")) << GetLastError();
  EXPECT_FALSE(fs::exists(dir / "COPY.BIN"));
  EXPECT_EQ(fileBytes(dir / "MOVED.BIN"), original);
  HANDLE a = CreateFileW(u"F:\\MOVED.BIN", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileW(u"F:\\MOVED.BIN", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_NE(b, INVALID_HANDLE_VALUE) << GetLastError();
  OVERLAPPED at{};
  at.Offset = 100;
  EXPECT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 50, 0, &at)) << GetLastError();
  EXPECT_FALSE(LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 50, 0, &at));
  EXPECT_TRUE(UnlockFileEx(a, 0, 50, 0, &at)) << GetLastError();
  EXPECT_TRUE(LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 50, 0, &at)) << GetLastError();
  EXPECT_TRUE(UnlockFileEx(b, 0, 50, 0, &at));
  CloseHandle(b);

  // An open file keeps the drive busy: a disconnect without force is refused.
  EXPECT_EQ(w95test::cancelConnection(device_, block_, "F:", false), 2404u);
  CloseHandle(a);

  ASSERT_TRUE(DeleteFileW(u"F:\\MOVED.BIN")) << GetLastError();
  EXPECT_FALSE(fs::exists(dir / "MOVED.BIN"));
  EXPECT_FALSE(DeleteFileW(u"F:\\MOVED.BIN"));

  EXPECT_EQ(w95test::cancelConnection(device_, block_, "F:", false), 0u);
  EXPECT_EQ(GetFileAttributesW(u"F:\\sub"), INVALID_FILE_ATTRIBUTES) << "the drive went";
  EXPECT_EQ(road_.stopService(20s), 0);
}

}  // namespace
