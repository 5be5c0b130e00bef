// The road end to end: hvxhost, hvxkernel with the redirector and the real hvxsfsvc on one
// fresh root, and this process opening, creating and listing files through the Win32 calls on
// a drive defined onto the redirector.
#include <gtest/gtest.h>

#include "serviceroad.h"

#include <winternl.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>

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
