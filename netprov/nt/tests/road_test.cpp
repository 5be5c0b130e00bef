// The drive road end to end: hvxhost, hvxkernel with the redirector and hvxsfsvc on a fresh
// root; other processes map X: through the router and the provider, read and list a file on
// it, see the mapping and remove it.
#include <gtest/gtest.h>
#include <serviceroad.h>

#include <cstdlib>
#include <fstream>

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
  ASSERT_TRUE(road.addHost("SYS")) << road.error;
  ASSERT_TRUE(road.configure()) << road.error;
  ASSERT_TRUE(road.registerProvider()) << road.error;
  ASSERT_TRUE(road.startKernel()) << road.error;
  ASSERT_TRUE(road.startService()) << road.error;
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

}  // namespace
