// The road end to end: hvxhost, hvxkernel with the redirector and the real hvxsfsvc on one
// fresh root, and this process opening, creating and listing files through the Win32 calls on
// a drive defined onto the redirector: files copied on and back, changed, locked and deleted,
// and the stop request of an outside program.
#include <gtest/gtest.h>

#include "serviceroad.h"

#include <winternl.h>

#include <rdrshare.h>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;

class ServiceRoadTest : public ::testing::Test {
 protected:
  void start(const std::vector<std::pair<std::string, std::string>>& hosts) {
    for (const auto& [system, faults] : hosts) ASSERT_TRUE(road.addHost(system, faults)) << road.error;
    ASSERT_TRUE(road.configure()) << road.error;
    ASSERT_TRUE(road.startKernel()) << road.error;
    ASSERT_TRUE(road.startService()) << road.error;
    ASSERT_TRUE(road.mapDrive("X:", "MXHOST")) << road.error;
  }
  static HANDLE open(const char16_t* name, DWORD access, DWORD disposition) {
    // Shared for all: files stay open at the host until the service serves closes.
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  }
  std::filesystem::path onHost(const char* name) { return road.served("MXHOST") / name; }

  svctest::ServiceRoad road;
};

TEST_F(ServiceRoadTest, FilesAndDirectoriesAreOpenedAndCreatedThroughTheDrive) {
  ASSERT_NO_FATAL_FAILURE(start({{"MXHOST", ""}}));
  std::ofstream(onHost("old.txt")) << "hello";

  HANDLE created = open(u"X:\\new.txt", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(created, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(created);
  EXPECT_TRUE(std::filesystem::exists(onHost("new.txt")));
  EXPECT_EQ(open(u"X:\\new.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  HANDLE old = open(u"X:\\old.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(old, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(old);
  EXPECT_EQ(open(u"X:\\missing.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(CreateDirectoryW(u"X:\\newdir", nullptr)) << GetLastError();
  EXPECT_TRUE(std::filesystem::is_directory(onHost("newdir")));
  EXPECT_FALSE(CreateDirectoryW(u"X:\\newdir", nullptr)) << "it exists";
  HANDLE inner = open(u"X:\\newdir\\inner.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(inner, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(inner);
  EXPECT_TRUE(std::filesystem::exists(onHost("newdir/inner.txt")));

  HANDLE truncated = open(u"X:\\old.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(truncated, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(truncated);
  EXPECT_EQ(std::filesystem::file_size(onHost("old.txt")), 0u);
}

TEST_F(ServiceRoadTest, ListingThroughTheDrive) {
  ASSERT_NO_FATAL_FAILURE(start({{"MXHOST", ""}}));
  std::filesystem::create_directories(onHost("list/sub"));
  std::set<std::u16string> expected{u".", u"..", u"sub"};
  for (int i = 0; i < 150; ++i) {
    std::string name = "file" + std::to_string(i) + ".txt";
    std::ofstream(onHost(("list/" + name).c_str())) << i;
    expected.insert(std::u16string(name.begin(), name.end()));
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"X:\\list\\*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
  std::multiset<std::u16string> names;
  do {
    names.insert(found.cFileName);
    if (std::u16string(found.cFileName) == u"sub") {
      EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
  } while (FindNextFileW(search, &found) && names.size() < 1000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  FindClose(search);
  EXPECT_EQ(names, std::multiset<std::u16string>(expected.begin(), expected.end()));
}

std::string hostBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes all of bytes in pieces of at most 64 KB; false on the first failure.
bool writeAll(HANDLE file, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 0x10000));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + at, piece, &written, nullptr) || written != piece) return false;
    at += piece;
  }
  return true;
}

std::string readAll(HANDLE file) {
  std::string bytes;
  char buffer[50000];
  for (int i = 0; i < 1000; ++i) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

BOOL lockRange(HANDLE file, DWORD offset, DWORD length) {
  OVERLAPPED at{};
  at.Offset = offset;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at);
}

BOOL unlockRange(HANDLE file, DWORD offset, DWORD length) {
  OVERLAPPED at{};
  at.Offset = offset;
  return UnlockFileEx(file, 0, length, 0, &at);
}

TEST_F(ServiceRoadTest, AFileIsCopiedOntoTheDriveAndBackChangedLockedAndDeleted) {
  ASSERT_NO_FATAL_FAILURE(start({{"MXHOST", ""}}));
  std::string content;
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 31 + i / 1000));

  HANDLE out = open(u"X:\\copy.bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(writeAll(out, content)) << GetLastError();
  CloseHandle(out);
  EXPECT_EQ(hostBytes(onHost("copy.bin")), content) << "byte for byte on the host";

  HANDLE in = open(u"X:\\copy.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(in, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(in, &size));
  EXPECT_EQ(size.QuadPart, static_cast<LONGLONG>(content.size()));
  EXPECT_EQ(readAll(in), content) << "and back";
  CloseHandle(in);

  // Size, time and attributes.
  HANDLE change = open(u"X:\\copy.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(change, INVALID_HANDLE_VALUE) << GetLastError();
  LARGE_INTEGER end{};
  end.QuadPart = 1000;
  EXPECT_TRUE(SetFilePointerEx(change, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(change)) << GetLastError();
  EXPECT_TRUE(GetFileSizeEx(change, &size));
  EXPECT_EQ(size.QuadPart, 1000);
  FILETIME written{};
  const std::uint64_t k2020 = 132223104000000000ull;  // 2020-01-01 00:00 UTC
  written.dwLowDateTime = static_cast<DWORD>(k2020);
  written.dwHighDateTime = static_cast<DWORD>(k2020 >> 32);
  EXPECT_TRUE(SetFileTime(change, nullptr, nullptr, &written)) << GetLastError();
  CloseHandle(change);
  EXPECT_EQ(hostBytes(onHost("copy.bin")), content.substr(0, 1000));
  // The host keeps the time in its own records: read back through the drive.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"X:\\copy.bin", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
  FindClose(search);
  std::uint64_t listed =
      std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32 | found.ftLastWriteTime.dwLowDateTime;
  EXPECT_LE(listed > k2020 ? listed - k2020 : k2020 - listed, 20000000ull) << "within the host's 2 s";
  EXPECT_EQ(found.nFileSizeLow, 1000u);

  EXPECT_TRUE(SetFileAttributesW(u"X:\\copy.bin", FILE_ATTRIBUTE_READONLY)) << GetLastError();
  EXPECT_NE(GetFileAttributesW(u"X:\\copy.bin") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(SetFileAttributesW(u"X:\\copy.bin", FILE_ATTRIBUTE_NORMAL)) << GetLastError();
  EXPECT_EQ(GetFileAttributesW(u"X:\\copy.bin") & FILE_ATTRIBUTE_READONLY, 0u);

  // Byte ranges of two handles.
  HANDLE first = open(u"X:\\copy.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  HANDLE second = open(u"X:\\copy.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_NE(second, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(lockRange(first, 100, 50)) << GetLastError();
  EXPECT_FALSE(lockRange(second, 120, 10));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_TRUE(lockRange(second, 150, 10)) << GetLastError();
  EXPECT_TRUE(unlockRange(first, 100, 50)) << GetLastError();
  EXPECT_TRUE(lockRange(second, 120, 10)) << GetLastError();
  CloseHandle(first);
  CloseHandle(second);

  EXPECT_TRUE(DeleteFileW(u"X:\\copy.bin")) << GetLastError();
  EXPECT_FALSE(std::filesystem::exists(onHost("copy.bin")));
  EXPECT_EQ(GetFileAttributesW(u"X:\\copy.bin"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ServiceRoadTest, AStopRequestDisconnectsEverySystemAndEndsTheService) {
  ASSERT_NO_FATAL_FAILURE(start({{"MXHOST", ""}, {"SECOHOST", ""}}));
  ASSERT_TRUE(road.mapDrive("Y:", "MXHOST")) << road.error;
  ASSERT_TRUE(road.mapDrive("Z:", "SECOHOST")) << road.error;
  std::ofstream(road.served("SECOHOST") / "other.txt") << "other";
  HANDLE open1 = open(u"Z:\\other.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(open1, INVALID_HANDLE_VALUE) << GetLastError();

  auto stop = std::async(std::launch::async,
                         [&] { return road.control(false, hvx::rdr::IOCTL_RDR_STOP_SERVICE, nullptr, 0, nullptr, 0); });
  ASSERT_EQ(stop.wait_for(20s), std::future_status::ready) << "the stop request is released";
  EXPECT_TRUE(hvx::test::waitUntil([&] { return (road.slotBitmap() & (1u << hvx::rdr::SERVICE_SLOT_MAIN)) == 0; },
                                   std::chrono::seconds(10)))
      << "the slot is unregistered";
  EXPECT_EQ(road.stopService(10s), 0) << "the process has ended";
  char buffer[8];
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(open1, buffer, sizeof buffer, &got, nullptr)) << "nothing serves the file any more";
  CloseHandle(open1);
}

TEST_F(ServiceRoadTest, StoppingTheServiceEndsWaitingRequestsWithAnError) {
  // HANGHOST never answers its first request: a connection to it holds the service.
  ASSERT_NO_FATAL_FAILURE(start({{"MXHOST", ""}, {"HANGHOST", "silent 1\n"}}));
  std::ofstream(onHost("old.txt")) << "hello";
  auto held = std::async(std::launch::async, [] {
    HANDLE connection = nullptr;
    NTSTATUS s = svctest::ServiceRoad::openTreeConnection("Y:", "HANGHOST", &connection);
    if (s == 0) NtClose(connection);
    return s;
  });
  ASSERT_EQ(held.wait_for(2s), std::future_status::timeout) << "the hanging host should hold the service";
  auto queued = std::async(std::launch::async, [] {
    HANDLE h = open(u"X:\\old.txt", GENERIC_READ, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return h == INVALID_HANDLE_VALUE;
  });
  ASSERT_EQ(queued.wait_for(1s), std::future_status::timeout) << "the second request waits its turn";

  road.stopService(30s);
  ASSERT_EQ(held.wait_for(20s), std::future_status::ready) << "the held request still hangs";
  EXPECT_LT(held.get(), 0) << "an error, not success";
  ASSERT_EQ(queued.wait_for(20s), std::future_status::ready) << "the waiting request still hangs";
  EXPECT_TRUE(queued.get());
}

}  // namespace
