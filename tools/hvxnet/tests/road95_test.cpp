// The drive road on a fresh Windows 95 root: hvxhost, hvxkernel with the VxD stand-in and
// hvxsfsvc; hvxnet maps X: through the router and the Windows 95 provider, hvxcmd copies a file
// onto the drive and back byte for byte, hvxnet lists and browses, and unmaps; hvxsession ends
// the session, which the provider's window in another process takes.
#include <gtest/gtest.h>
#include <serviceroad.h>
#include <winnetwk.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

hvx::test::ToolRun net(const std::string& arguments) { return hvx::test::runTool("hvxnet", arguments, 60); }
hvx::test::ToolRun cmd(const std::string& arguments) { return hvx::test::runTool("hvxcmd", arguments, 60); }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::vector<char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DriveRoad95, HvxnetMapsHvxcmdCopiesBothWaysAndTheMappingGoes) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad95("SYS")) << road.error;
  fs::create_directories(road.served("SYS") / "dir");
  fs::path local = road.served("SYS").parent_path().parent_path() / "local";
  fs::create_directories(local);
  std::vector<char> original(300000);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>((i * 7919) >> 5);
  std::ofstream(local / "source.bin", std::ios::binary).write(original.data(), static_cast<long>(original.size()));

  auto use = net("use X: '\\\\sys\\dir'");
  ASSERT_EQ(use.code, 0) << use.out;
  auto onto = cmd("copy " + quoted(local / "source.bin") + " 'X:\\COPY.BIN'");
  ASSERT_EQ(onto.code, 0) << onto.out;
  EXPECT_EQ(bytesOf(road.served("SYS") / "dir" / "COPY.BIN"), original) << "the host holds every byte";
  auto back = cmd("copy 'X:\\COPY.BIN' " + quoted(local / "back.bin"));
  ASSERT_EQ(back.code, 0) << back.out;
  EXPECT_EQ(bytesOf(local / "back.bin"), original) << "the copy came back byte for byte";
  auto dir = cmd("dir 'X:\\'");
  EXPECT_EQ(dir.code, 0) << dir.out;
  EXPECT_NE(dir.out.find("COPY.BIN"), std::string::npos) << dir.out;

  auto list = net("use");
  EXPECT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("OK"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("X:"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\\\\SYS\\DIR"), std::string::npos) << "the remote name upper-cased: " << list.out;
  auto again = net("use X: '\\\\SYS\\DIR'");
  EXPECT_EQ(again.code, 2) << again.out;

  auto del = net("use X: /delete");
  EXPECT_EQ(del.code, 0) << del.out;
  auto empty = net("use");
  EXPECT_NE(empty.out.find("There are no entries in the list."), std::string::npos) << empty.out;
  auto gone = net("use X: /delete");
  EXPECT_EQ(gone.code, 2);
  EXPECT_NE(gone.out.find("[2250]"), std::string::npos) << gone.out;
  auto noFile = cmd("dir 'X:\\'");
  EXPECT_NE(noFile.code, 0) << noFile.out;
  EXPECT_EQ(road.stopService(), 0);
}

TEST(DriveRoad95, HvxnetBrowsesSystemsAndRefusesWhatItCannotMap) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad95("SYS")) << road.error;
  fs::create_directories(road.served("SYS") / "FOLDER");

  auto view = net("view");
  EXPECT_EQ(view.code, 0) << view.out;
  EXPECT_NE(view.out.find("\\\\SYS"), std::string::npos) << view.out;

  auto unknown = net("use Y: '\\\\NOPE\\DIR'");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.out.find("[67]"), std::string::npos) << unknown.out;
  auto port = net("use LPT1 '\\\\SYS\\FOLDER'");
  EXPECT_EQ(port.code, 2);
  EXPECT_NE(port.out.find("[5]"), std::string::npos) << "printer ports are not connected: " << port.out;
  auto logon = net("logon BOB pw");
  EXPECT_EQ(logon.code, 0) << logon.out;
  EXPECT_EQ(road.stopService(), 0);
}

TEST(DriveRoad95, TheEndOfTheSessionCancelsTheDrivesOfEveryProcess) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.startDriveRoad95("SYS")) << road.error;
  fs::create_directories(road.served("SYS") / "dir");
  // This process loads the provider first, through the router: its window hears the session end.
  char16_t remote[64];
  DWORD length = 64;
  EXPECT_EQ(WNetGetConnectionW(u"X:", remote, &length), static_cast<DWORD>(ERROR_NOT_CONNECTED));
  auto use = net("use X: '\\\\SYS\\dir'");
  ASSERT_EQ(use.code, 0) << use.out;

  hvx::test::ToolRun end;
  bool told = hvx::test::waitUntil(
      [&] {
        end = hvx::test::runTool("hvxsession", "end", 30);
        return end.out.find("1 window asked, 1 agreed.") != std::string::npos;
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(told) << end.out;
  EXPECT_EQ(end.code, 0) << end.out;
  auto list = net("use");
  EXPECT_NE(list.out.find("There are no entries in the list."), std::string::npos) << list.out;
  EXPECT_NE(cmd("dir 'X:\\'").code, 0) << "the drive went with the session";
  EXPECT_NE(road.awaitServiceEnd(std::chrono::seconds(20)), -1) << "the provider told the VxD the service ends";
}

}  // namespace
