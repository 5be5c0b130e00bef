// hvxnet on the drive road: a drive mapped, listed with its state, browsed, and removed, with
// Windows-like messages and exit codes, and what bad usage and refused requests print.
#include <gtest/gtest.h>
#include <serviceroad.h>

namespace {

hvx::test::ToolRun net(const std::string& arguments) { return hvx::test::runTool("hvxnet", arguments, 60); }

TEST(HvxNet, MapsListsBrowsesAndUnmapsADrive) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad("SYS")) << road.error;
  std::filesystem::create_directories(road.served("SYS") / "DIR");

  auto view = net("view");
  EXPECT_EQ(view.code, 0) << view.out;
  EXPECT_NE(view.out.find("\\\\SYS"), std::string::npos) << view.out;
  auto folders = net("view '\\\\SYS'");
  EXPECT_EQ(folders.code, 0) << folders.out;
  EXPECT_NE(folders.out.find("DIR"), std::string::npos) << folders.out;

  auto use = net("use X: '\\\\SYS\\DIR'");
  EXPECT_EQ(use.code, 0) << use.out;
  EXPECT_NE(use.out.find("The command completed successfully."), std::string::npos) << use.out;
  auto list = net("use");
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("OK"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("X:"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\\\\SYS\\DIR"), std::string::npos) << list.out;

  auto again = net("use X: '\\\\SYS\\DIR'");
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.out.find("System error 85 has occurred."), std::string::npos) << again.out;
  auto unknown = net("use Y: '\\\\NOPE\\DIR'");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.out.find("[67]"), std::string::npos) << unknown.out;

  auto del = net("use X: /delete");
  EXPECT_EQ(del.code, 0) << del.out;
  EXPECT_NE(del.out.find("X: was deleted successfully."), std::string::npos) << del.out;
  auto empty = net("use");
  EXPECT_NE(empty.out.find("There are no entries in the list."), std::string::npos) << empty.out;
  auto gone = net("use X: /delete");
  EXPECT_EQ(gone.code, 2);
  EXPECT_NE(gone.out.find("[2250]"), std::string::npos) << gone.out;

  auto logon = net("logon BOB pw /domain:WORK");
  EXPECT_EQ(logon.code, 0) << logon.out;
  EXPECT_EQ(road.stopService(), 0);
}

TEST(HvxNet, BadUsagePrintsTheUsageText) {
  for (const char* args : {"", "frob", "use X:", "logon", "view a b"}) {
    auto run = net(args);
    EXPECT_EQ(run.code, 1) << args;
    EXPECT_NE(run.out.find("usage: hvxnet"), std::string::npos) << args;
  }
}

}  // namespace
