// The provider on the whole Windows 95 road: hvxhost, hvxkernel with the VxD stand-in and a
// real hvxsfsvc on one fresh Windows 95 root; this process loads the provider, maps a drive
// through it, uses the drive, and ends the session.
#include <gtest/gtest.h>

#include <hvxtest.h>
#include <hvxwin32.h>
#include <serviceroad.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fakevxd.h"
#include "npentries95.h"
#include "nps.h"
#include "vxdport.h"
#include "window95.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Road95Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.addHost("MXHOST")) << road_.error;
    ASSERT_TRUE(road_.setUpWindows95()) << road_.error;
    ASSERT_TRUE(road_.configure()) << road_.error;
    fs::create_directories(road_.served("MXHOST") / "DIR");
    std::ofstream(road_.served("MXHOST") / "DIR" / "ONE.TXT") << "one";
    ASSERT_TRUE(road_.startVxdKernel()) << road_.error;
    ASSERT_TRUE(road_.startVxdService()) << road_.error;
    // The provider as the router loads it into this root, with the real VxD.
    hvx::np9::resetVxdHandle();
    hvx::mpr::ProviderLoading loading("Host Files 95");
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    ASSERT_EQ(NPGetCaps(WNNC_START), 1u);
  }
  void TearDown() override {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    hvx::np9::resetVxdHandle();
  }
  // Maps F: onto \\MXHOST\dir, waiting (bounded) while the service does not take requests yet.
  DWORD mapF() {
    char local[] = "F:";
    char remote[] = "\\\\mxhost\\dir";
    NETRESOURCEA nr{};
    nr.dwType = RESOURCETYPE_DISK;
    nr.lpLocalName = local;
    nr.lpRemoteName = remote;
    DWORD r = ERROR_NO_NETWORK;
    hvx::test::waitUntil(
        [&] {
          r = NPAddConnection(nullptr, &nr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
          return r != ERROR_NO_NETWORK;
        },
        20s);
    return r;
  }
  static std::string connectionOf(const char* local) {
    std::string name = local;
    char buffer[300] = {};
    DWORD size = sizeof buffer;
    DWORD r = NPGetConnection(name.data(), buffer, &size);
    return r == 0 ? std::string(buffer) : "error " + std::to_string(r);
  }

  np9test::ProviderDetached detached_;
  svctest::ServiceRoad road_;
};

TEST_F(Road95Test, ADriveMapsReadsAndUnmapsThroughTheProvider) {
  ASSERT_EQ(mapF(), 0u);
  EXPECT_EQ(connectionOf("F:"), "\\\\MXHOST\\DIR");
  char local[] = "F:";
  char user[32] = {};
  DWORD size = sizeof user;
  EXPECT_EQ(NPGetUser(local, user, &size), 0u);
  EXPECT_STREQ(user, "ALICE");

  HANDLE file = CreateFileA("F:\\ONE.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  char data[8] = {};
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(file, data, sizeof data, &n, nullptr));
  EXPECT_EQ(std::string(data, n), "one");
  CloseHandle(file);

  EXPECT_EQ(NPCancelConnection(local, FALSE), 0u);
  EXPECT_EQ(connectionOf("F:"), "error 2250");
  EXPECT_EQ(NPCancelConnection(local, FALSE), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

TEST_F(Road95Test, TheEndOfTheSessionCancelsTheDriveAndTellsTheVxdTheServiceEnds) {
  ASSERT_EQ(mapF(), 0u);
  ASSERT_TRUE(hvx::test::waitUntil([] { return hvx::np9::providerWindow() != nullptr; }));
  EXPECT_EQ(hvx::win32::endSession(false, 10000), 1u);
  EXPECT_EQ(connectionOf("F:"), "error 2250");
  EXPECT_EQ(GetFileAttributesA("F:\\ONE.TXT"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(road_.awaitServiceEnd(20s), -1) << "the service did not end";
}

}  // namespace
