// The drive road end to end: hvxhost, hvxkernel with the redirector and hvxsfsvc on a fresh
// root; other processes map X: through the router and the provider, read and list a file on
// it, see the mapping and remove it.
#include <gtest/gtest.h>
#include <serviceroad.h>
#include <winnetwk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// One run of the client: its Win32 result (printed, since exit codes keep only 8 bits) and output.
struct ClientRun {
  long code = -1;
  std::string out;
};
ClientRun client(const std::string& arguments) {
  hvx::test::ToolRun run = hvx::test::runTool("roadclient", arguments, 60);
  ClientRun r{-1, run.out};
  std::size_t at = run.out.rfind("result ");
  if (at != std::string::npos) r.code = std::strtol(run.out.c_str() + at + 7, nullptr, 10);
  return r;
}

TEST(DriveRoad, AnotherProcessMapsReadsListsAndUnmapsADrive) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad("SYS")) << road.error;
  std::ofstream(road.served("SYS") / "HELLO.TXT") << "hello from the host";

  auto map = client("map X: '\\\\sys'");
  ASSERT_EQ(map.code, 0) << map.out;
  auto type = client("type 'X:\\HELLO.TXT'");
  EXPECT_EQ(type.code, 0) << type.out;
  EXPECT_NE(type.out.find("data hello from the host"), std::string::npos) << type.out;
  auto dir = client("dir 'X:\\'");
  EXPECT_EQ(dir.code, 0) << dir.out;
  EXPECT_NE(dir.out.find("entry HELLO.TXT"), std::string::npos) << dir.out;
  auto show = client("show X:");
  EXPECT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find("remote \\\\SYS"), std::string::npos) << show.out;
  auto again = client("map X: '\\\\SYS'");
  EXPECT_EQ(again.code, 85) << "already assigned: " << again.out;

  auto cancel = client("cancel X:");
  EXPECT_EQ(cancel.code, 0) << cancel.out;
  auto gone = client("show X:");
  EXPECT_EQ(gone.code, 2250) << gone.out;
  auto noFile = client("type 'X:\\HELLO.TXT'");
  EXPECT_NE(noFile.code, 0) << noFile.out;
  EXPECT_EQ(road.stopService(), 0);
}

TEST(DriveRoad, InformationAndParentOfAPathOnTheHost) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad("SYS")) << road.error;
  std::filesystem::create_directories(road.served("SYS") / "A" / "B");

  std::u16string deep = u"\\\\SYS\\A\\B";
  NETRESOURCEW nr{};
  nr.lpRemoteName = deep.data();
  alignas(8) std::uint8_t buffer[1024];
  DWORD size = sizeof buffer;
  LPWSTR rest = nullptr;
  ASSERT_EQ(WNetGetResourceInformationW(&nr, buffer, &size, &rest), 0u);
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer);
  EXPECT_EQ(std::u16string(r->lpRemoteName), u"\\\\SYS");
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(std::u16string(rest), u"\\A\\B");
  EXPECT_EQ(r->dwType, RESOURCETYPE_DISK);
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_DIRECTORY);
  EXPECT_EQ(r->dwUsage, RESOURCEUSAGE_CONNECTABLE);

  size = sizeof buffer;
  ASSERT_EQ(WNetGetResourceParentW(&nr, buffer, &size), 0u);
  EXPECT_EQ(std::u16string(r->lpRemoteName), u"\\\\SYS\\A");
  ASSERT_NE(r->lpProvider, nullptr);
  EXPECT_EQ(std::u16string(r->lpProvider), u"Host Files");
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);

  std::u16string missing = u"\\\\SYS\\A\\NONE";
  nr.lpRemoteName = missing.data();
  size = sizeof buffer;
  EXPECT_EQ(WNetGetResourceParentW(&nr, buffer, &size), ERROR_BAD_NET_NAME) << "the parent exists, the name does not";
  size = sizeof buffer;
  EXPECT_EQ(WNetGetResourceInformationW(&nr, buffer, &size, &rest), ERROR_BAD_NET_NAME);

  // Folders of a host resource, through the router's enumeration.
  std::u16string top = u"\\\\SYS\\A";
  nr.lpRemoteName = top.data();
  HANDLE h = nullptr;
  ASSERT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &nr, &h), 0u);
  std::vector<std::u16string> names;
  for (int guard = 0; guard < 10; ++guard) {
    DWORD count = 0xFFFFFFFF;
    size = sizeof buffer;
    DWORD e = WNetEnumResourceW(h, &count, buffer, &size);
    if (e == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(e, 0u);
    for (DWORD i = 0; i < count; ++i) names.push_back(r[i].lpRemoteName);
  }
  EXPECT_EQ(names, std::vector<std::u16string>{u"\\\\SYS\\A\\B"});
  EXPECT_EQ(WNetCloseEnum(h), 0u);
  EXPECT_EQ(road.stopService(), 0);
}

}  // namespace
