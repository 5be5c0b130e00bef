// hvxcmd run as a separate process: its command line, every command on local files, and the
// same commands on a drive defined onto the redirector with hvxhost behind it.
#include <gtest/gtest.h>

#include "serviceroad.h"

#include <signal.h>
#include <snanode.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& word) { return "'" + word + "'"; }

hvx::test::ToolRun hvxcmd(const std::string& arguments) { return hvx::test::runTool("hvxcmd", arguments, 60); }

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

std::string patterned(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 + i / 251));
  return bytes;
}

TEST(HvxcmdCommandLine, UsageAndExitCodes) {
  hvx::test::TempRoot root;
  struct Case {
    std::string arguments;
    int code;
    std::string shown;
  };
  const Case cases[] = {
      {"--help", 0, "exit codes: 0 done, 1 a file call failed"},
      {"dir /?", 0, "attrib [+R|-R|+A|-A|+S|-S|+H|-H]"},
      {"", 2, "hvxcmd: no command given"},
      {"format X:", 2, "hvxcmd: 'format' is not a command"},
      {"copy onlyone", 2, "hvxcmd: copy takes a source and a target"},
      {"ren a b/c", 2, "ren's new name is a name within the folder"},
      {"attrib +R", 2, "attrib needs a path"},
  };
  for (const Case& c : cases) {
    hvx::test::ToolRun run = hvxcmd(c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.arguments << "\n" << run.out;
    if (c.code == 2) {
      EXPECT_NE(run.out.find("usage: hvxcmd"), std::string::npos) << c.arguments;
    }
  }
}

TEST(HvxcmdLocal, EveryCommandOnLocalFiles) {
  hvx::test::TempRoot root;
  const fs::path work = root.path() / "work";
  fs::create_directories(work);
  const std::string w = work.string();
  const std::string content = patterned(200000);
  writeBytes(work / "a.bin", content);

  EXPECT_EQ(hvxcmd("md " + quoted(w + "/sub")).code, 0);
  EXPECT_TRUE(fs::is_directory(work / "sub"));
  hvx::test::ToolRun copied = hvxcmd("copy " + quoted(w + "/a.bin") + " " + quoted(w + "/sub"));
  EXPECT_EQ(copied.code, 0) << copied.out;
  EXPECT_NE(copied.out.find("1 file(s) copied."), std::string::npos) << copied.out;
  EXPECT_TRUE(bytesOf(work / "sub/a.bin") == content);
  hvx::test::ToolRun marked = hvxcmd("attrib +R " + quoted(w + "/sub/*"));
  EXPECT_EQ(marked.code, 0) << marked.out;
  hvx::test::ToolRun shown = hvxcmd("attrib " + quoted(w + "/sub/*"));
  EXPECT_NE(shown.out.find("R       " + w + "/sub/a.bin"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("/sub/."), std::string::npos) << "the folder and its parent are no matches: " << shown.out;
  EXPECT_EQ(hvxcmd("attrib -R " + quoted(w + "/sub/a.bin")).code, 0);

  writeBytes(work / "note.txt", "line one\nline two\n");
  hvx::test::ToolRun typed = hvxcmd("type " + quoted(w + "/note.txt"));
  EXPECT_EQ(typed.code, 0);
  EXPECT_EQ(typed.out, "line one\nline two\n");

  hvx::test::ToolRun listed = hvxcmd("dir " + quoted(w));
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("<DIR>          sub"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("200000 a.bin"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2 File(s)         200018 bytes"), std::string::npos) << listed.out;

  EXPECT_EQ(hvxcmd("ren " + quoted(w + "/note.txt") + " renamed.txt").code, 0);
  EXPECT_TRUE(fs::exists(work / "renamed.txt"));
  EXPECT_FALSE(fs::exists(work / "note.txt"));
  hvx::test::ToolRun clash = hvxcmd("ren " + quoted(w + "/renamed.txt") + " a.bin");
  EXPECT_EQ(clash.code, 1) << clash.out;
  EXPECT_TRUE(bytesOf(work / "a.bin") == content) << "an existing name is never replaced";

  EXPECT_EQ(hvxcmd("attrib +R " + quoted(w + "/renamed.txt")).code, 0);
  EXPECT_NE(hvxcmd("attrib " + quoted(w + "/renamed.txt")).out.find("R       " + w), std::string::npos);
  EXPECT_EQ(hvxcmd("attrib -R " + quoted(w + "/renamed.txt")).code, 0);
  EXPECT_EQ(fs::status(work / "renamed.txt").permissions() & fs::perms::owner_write, fs::perms::owner_write);

  hvx::test::ToolRun notEmpty = hvxcmd("rd " + quoted(w + "/sub"));
  EXPECT_EQ(notEmpty.code, 1);
  EXPECT_NE(notEmpty.out.find("The directory is not empty. [145]"), std::string::npos) << notEmpty.out;
  EXPECT_EQ(hvxcmd("del " + quoted(w + "/sub/*.bin")).code, 0);
  EXPECT_EQ(hvxcmd("rd " + quoted(w + "/sub")).code, 0);
  EXPECT_FALSE(fs::exists(work / "sub"));
}

TEST(HvxcmdLocal, FailuresAreWordsWithTheCodeAndLoseNothing) {
  hvx::test::TempRoot root;
  const fs::path work = root.path() / "work";
  fs::create_directories(work);
  const std::string w = work.string();
  writeBytes(work / "keep.txt", "precious");
  struct Case {
    std::string arguments;
    std::string shown;
  };
  const Case cases[] = {
      {"type " + quoted(w + "/missing.txt"), "missing.txt: The system cannot find the file specified. [2]"},
      {"copy " + quoted(w + "/missing.txt") + " " + quoted(w + "/x"), "The system cannot find the file specified. [2]"},
      {"copy " + quoted(w + "/keep.txt") + " " + quoted(w + "/keep.txt"), "The file cannot be copied onto itself."},
      {"copy " + quoted(w + "/keep.txt") + " " + quoted(w + "/./keep.txt"), "The file cannot be copied onto itself."},
      {"copy " + quoted(w + "/keep.txt") + " " + quoted(w + "/sub/../keep.txt"), "The file cannot be copied onto itself."},
      {"copy " + quoted(w + "//keep.txt") + " " + quoted(w + "/keep.txt"), "The file cannot be copied onto itself."},
      {"copy " + quoted(w + "/keep.txt") + " " + quoted(w + "/nofolder/x.txt"), "nofolder/x.txt: The system cannot"},
      {"del " + quoted(w + "/*.none"), "Could Not Find " + w + "/*.none [2]"},
      {"md " + quoted(w), "A subdirectory or file " + w + " already exists. [183]"},
      {"dir " + quoted(w + "/nofolder/*"), "The system cannot find the path specified. [3]"},
  };
  for (const Case& c : cases) {
    hvx::test::ToolRun run = hvxcmd(c.arguments);
    EXPECT_EQ(run.code, 1) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.arguments << "\n" << run.out;
  }
  EXPECT_EQ(bytesOf(work / "keep.txt"), "precious");
}

class HvxcmdDrive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("")); }
  void start(const std::string& faults) {
    ASSERT_TRUE(road.addHost("MXHOST", faults)) << road.error;
    ASSERT_TRUE(road.configure()) << road.error;
    ASSERT_TRUE(road.startKernel()) << road.error;
    ASSERT_TRUE(road.startService()) << road.error;
    ASSERT_TRUE(road.mapDrive("X:", "MXHOST")) << road.error;
  }
  fs::path onHost(const std::string& name) const { return road.served("MXHOST") / name; }

  svctest::ServiceRoad road;
};

TEST_F(HvxcmdDrive, AFileCopiedOntoTheDriveAndBackIsTheSame) {
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  const std::string content = patterned(300000);
  writeBytes(local / "source.bin", content);

  hvx::test::ToolRun onto = hvxcmd(quoted("copy") + " " + quoted((local / "source.bin").string()) + " 'X:\\'");
  EXPECT_EQ(onto.code, 0) << onto.out;
  EXPECT_TRUE(bytesOf(onHost("source.bin")) == content);
  hvx::test::ToolRun back = hvxcmd("copy 'X:\\source.bin' " + quoted((local / "back.bin").string()));
  EXPECT_EQ(back.code, 0) << back.out;
  EXPECT_TRUE(bytesOf(local / "back.bin") == content) << "byte for byte";

  hvx::test::ToolRun within = hvxcmd("copy 'X:\\source.bin' 'X:\\second.bin'");
  EXPECT_EQ(within.code, 0) << within.out;
  EXPECT_TRUE(bytesOf(onHost("second.bin")) == content);
}

TEST_F(HvxcmdDrive, EveryCommandOnTheDrive) {
  writeBytes(onHost("note.txt"), "hello from the host\n");
  EXPECT_EQ(hvxcmd("md 'X:\\sub'").code, 0);
  EXPECT_TRUE(fs::is_directory(onHost("sub")));
  for (int i = 0; i < 3; ++i) writeBytes(onHost("sub/f" + std::to_string(i) + ".txt"), std::string(10 + i, 'x'));

  hvx::test::ToolRun typed = hvxcmd("type 'X:\\note.txt'");
  EXPECT_EQ(typed.code, 0) << typed.out;
  EXPECT_EQ(typed.out, "hello from the host\n");

  hvx::test::ToolRun listed = hvxcmd("dir 'X:\\sub'");
  EXPECT_EQ(listed.code, 0) << listed.out;
  for (const char* name : {"10 f0.txt", "11 f1.txt", "12 f2.txt"}) {
    EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
  }
  EXPECT_NE(listed.out.find("3 File(s)             33 bytes"), std::string::npos) << listed.out;
  hvx::test::ToolRun root = hvxcmd("dir X:");
  EXPECT_EQ(root.code, 0) << root.out;
  EXPECT_NE(root.out.find("<DIR>          sub"), std::string::npos) << root.out;

  EXPECT_EQ(hvxcmd("ren 'X:\\note.txt' moved.txt").code, 0);
  EXPECT_TRUE(fs::exists(onHost("moved.txt")));
  EXPECT_FALSE(fs::exists(onHost("note.txt")));

  EXPECT_EQ(hvxcmd("attrib +R 'X:\\moved.txt'").code, 0);
  hvx::test::ToolRun shown = hvxcmd("attrib 'X:\\moved.txt'");
  EXPECT_NE(shown.out.find("R       X:\\moved.txt"), std::string::npos) << shown.out;
  hvx::test::ToolRun refused = hvxcmd("del 'X:\\moved.txt'");
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_NE(refused.out.find("[5]"), std::string::npos) << "a read-only file is not deleted: " << refused.out;
  EXPECT_EQ(hvxcmd("attrib -R 'X:\\moved.txt'").code, 0);
  EXPECT_EQ(hvxcmd("del 'X:\\moved.txt'").code, 0);
  EXPECT_FALSE(fs::exists(onHost("moved.txt")));

  hvx::test::ToolRun notEmpty = hvxcmd("rd 'X:\\sub'");
  EXPECT_EQ(notEmpty.code, 1);
  EXPECT_NE(notEmpty.out.find("hvxcmd rd: X:\\sub: "), std::string::npos) << notEmpty.out;
  EXPECT_TRUE(fs::exists(onHost("sub/f0.txt"))) << "a folder with files stays";
  EXPECT_EQ(hvxcmd("del 'X:\\sub\\f?.txt'").code, 0);
  EXPECT_EQ(hvxcmd("rd 'X:\\sub'").code, 0);
  EXPECT_FALSE(fs::exists(onHost("sub")));

  hvx::test::ToolRun missing = hvxcmd("type 'X:\\missing.txt'");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("X:\\missing.txt: The system cannot find the file specified. [2]"), std::string::npos)
      << missing.out;
  hvx::test::ToolRun unmapped = hvxcmd("dir 'Q:\\'");
  EXPECT_EQ(unmapped.code, 1);
  EXPECT_NE(unmapped.out.find("[3]"), std::string::npos) << unmapped.out;
}

// The host's faults as a copy onto the drive meets them: the copy says why and leaves no half
// file behind, and the drive goes on working.
class HvxcmdDriveFaults : public HvxcmdDrive {
 protected:
  void SetUp() override {}
  // A copy of local/big.bin onto X:\big.bin, running, once its target is on the host.
  std::future<hvx::test::ToolRun> copyUnderWay(const fs::path& local) {
    auto copy = std::async(std::launch::async, [local] {
      return hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\big.bin'");
    });
    hvx::test::waitUntil([&] { return fs::exists(onHost("big.bin")); }, std::chrono::seconds(20));
    return copy;
  }
};

TEST_F(HvxcmdDriveFaults, AFullHostDiskFailsTheCopyAndLeavesNoHalfFile) {
  ASSERT_NO_FATAL_FAILURE(start("fail-write 2 code 11\n"));
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  writeBytes(local / "big.bin", patterned(400000));

  hvx::test::ToolRun full = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\big.bin'");
  EXPECT_EQ(full.code, 1) << full.out;
  EXPECT_NE(full.out.find("hvxcmd copy: X:\\big.bin: "), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("0 file(s) copied."), std::string::npos) << full.out;
  EXPECT_FALSE(fs::exists(onHost("big.bin"))) << "the half copy is removed";

  hvx::test::ToolRun again = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\big.bin'");
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(bytesOf(onHost("big.bin")) == patterned(400000));
}

TEST_F(HvxcmdDriveFaults, ALineDroppedMidCopyNeverLeavesWrongBytes) {
  // The drop lands on a different request each time (the sign-on, the open, a write, the flush,
  // the close), of the first copy or of the next. A copy that meets it fails cleanly or
  // succeeds whole; the drop fires once, so at most one copy fails and the drive works after it.
  for (int message : {8, 10, 12, 14, 16, 18, 20}) {
    SCOPED_TRACE("line dropped at message " + std::to_string(message));
    svctest::ServiceRoad fresh;
    ASSERT_TRUE(fresh.addHost("MXHOST", "drop " + std::to_string(message) + "\n")) << fresh.error;
    ASSERT_TRUE(fresh.configure()) << fresh.error;
    ASSERT_TRUE(fresh.startKernel()) << fresh.error;
    ASSERT_TRUE(fresh.startService()) << fresh.error;
    ASSERT_TRUE(fresh.mapDrive("X:", "MXHOST")) << fresh.error;
    const fs::path local = fresh.served("MXHOST").parent_path() / "local";
    fs::create_directories(local);
    const std::string content = patterned(400000);
    writeBytes(local / "big.bin", content);

    int failures = 0;
    for (int copy = 0; copy < 3; ++copy) {
      const std::string name = "copy" + std::to_string(copy) + ".bin";
      hvx::test::ToolRun run = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\" + name + "'");
      const fs::path target = fresh.served("MXHOST") / name;
      if (run.code == 0) {
        EXPECT_TRUE(bytesOf(target) == content) << name << ": a copy that says it worked is whole";
        continue;
      }
      ++failures;
      EXPECT_EQ(run.code, 1) << run.out;
      EXPECT_NE(run.out.find("0 file(s) copied."), std::string::npos) << run.out;
      EXPECT_FALSE(fs::exists(target)) << name << ": a failed copy leaves no half file: " << run.out;
    }
    EXPECT_LE(failures, 1) << "the drive works again after the drop";
    EXPECT_NE(fresh.hostLog("MXHOST").find(": line dropped"), std::string::npos) << "the drop must have fired";
  }
}

TEST_F(HvxcmdDriveFaults, AHostThatStopsAnsweringFailsTheCopyAfterTheTimeOutAndOtherDrivesWork) {
  ASSERT_TRUE(road.addHost("MXHOST", "silent 10\n")) << road.error;
  ASSERT_TRUE(road.addHost("OTHER")) << road.error;
  ASSERT_TRUE(road.configure()) << road.error;
  hvx::sna::NodeConfig node;
  ASSERT_EQ(hvx::sna::readNodeConfig(node), hvx::sna::NodeResult::OK);
  node.receiveTimeoutSeconds = 3;
  ASSERT_EQ(hvx::sna::writeNodeConfig(node), hvx::sna::NodeResult::OK);
  ASSERT_TRUE(road.startKernel()) << road.error;
  ASSERT_TRUE(road.startService()) << road.error;
  ASSERT_TRUE(road.mapDrive("X:", "MXHOST")) << road.error;
  ASSERT_TRUE(road.mapDrive("Y:", "OTHER")) << road.error;
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  const std::string content = patterned(400000);
  writeBytes(local / "big.bin", content);

  // Copies onto the silent host until one meets the silence: it fails, in far less than the
  // tool's 60 s bound, and leaves no half file.
  int failed = -1;
  for (int copy = 0; copy < 3 && failed < 0; ++copy) {
    const std::string name = "copy" + std::to_string(copy) + ".bin";
    hvx::test::ToolRun run = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\" + name + "'");
    ASSERT_NE(run.code, -1) << "the copy hung";
    if (run.code == 0) {
      EXPECT_TRUE(bytesOf(onHost(name)) == content) << name;
      continue;
    }
    failed = copy;
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("An unexpected network error occurred. [59]"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(onHost(name))) << "no half file: " << run.out;
  }
  EXPECT_GE(failed, 0) << "a copy met the silent host";

  hvx::test::ToolRun other = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'Y:\\big.bin'");
  EXPECT_EQ(other.code, 0) << "the other drive keeps working: " << other.out;
  EXPECT_TRUE(bytesOf(road.served("OTHER") / "big.bin") == content);
}

TEST_F(HvxcmdDriveFaults, AServiceKilledMidCopyEndsTheCopyAndARestartedServiceServesTheDrive) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  const std::string content = patterned(16 << 20);
  writeBytes(local / "big.bin", content);

  // Once the copy is under way, the service goes without a word.
  auto copy = copyUnderWay(local);
  ASSERT_EQ(kill(road.servicePid(), SIGKILL), 0);
  ASSERT_EQ(copy.wait_for(std::chrono::seconds(90)), std::future_status::ready) << "the copy hung";
  hvx::test::ToolRun killed = copy.get();
  if (killed.code == 0) {
    EXPECT_TRUE(bytesOf(onHost("big.bin")) == content) << "a copy that says it worked is whole";
  } else {
    EXPECT_EQ(killed.code, 1) << killed.out;
    EXPECT_NE(killed.out.find("0 file(s) copied."), std::string::npos) << killed.out;
  }
  hvx::test::finishProgram(road.servicePid(), std::chrono::seconds(5));

  ASSERT_TRUE(road.startService()) << road.error;
  // The new service knows no drives yet: the drive is connected again, as the provider does.
  HANDLE connection = nullptr;
  ASSERT_EQ(svctest::ServiceRoad::openTreeConnection("X:", "MXHOST", &connection), 0);
  const std::string small = patterned(100000);
  writeBytes(local / "small.bin", small);
  hvx::test::ToolRun again = hvxcmd("copy " + quoted((local / "small.bin").string()) + " 'X:\\small.bin'");
  EXPECT_EQ(again.code, 0) << "the drive works with the restarted service: " << again.out;
  EXPECT_TRUE(bytesOf(onHost("small.bin")) == small);
  NtClose(connection);
}

TEST_F(HvxcmdDriveFaults, AKilledKernelFailsItsCallersAndARestartedRoadServesTheDrive) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  const std::string content = patterned(16 << 20);
  writeBytes(local / "big.bin", content);

  // The kernel goes without a word while a copy is under way.
  auto copy = copyUnderWay(local);
  ASSERT_GT(road.killKernel(), 0);
  ASSERT_EQ(copy.wait_for(std::chrono::seconds(90)), std::future_status::ready) << "the copy hung";
  hvx::test::ToolRun killed = copy.get();
  EXPECT_EQ(killed.code, 1) << killed.out;
  EXPECT_NE(killed.out.find("0 file(s) copied."), std::string::npos) << killed.out;
  // A caller that comes after the kernel went fails too, at once.
  hvx::test::ToolRun after = hvxcmd("dir 'X:\\'");
  EXPECT_EQ(after.code, 1) << after.out;

  // The service's exchange with the redirector fails: it ends by itself.
  EXPECT_NE(road.awaitServiceEnd(std::chrono::seconds(30)), -1) << "the service did not notice the kernel's end";

  ASSERT_TRUE(road.startKernel()) << road.error;
  ASSERT_TRUE(road.startService()) << road.error;
  ASSERT_TRUE(road.mapDrive("X:", "MXHOST")) << road.error;
  const std::string small = patterned(100000);
  writeBytes(local / "small.bin", small);
  hvx::test::ToolRun again = hvxcmd("copy " + quoted((local / "small.bin").string()) + " 'X:\\small.bin'");
  EXPECT_EQ(again.code, 0) << "the drive works on the restarted road: " << again.out;
  EXPECT_TRUE(bytesOf(onHost("small.bin")) == small);
}

TEST_F(HvxcmdDriveFaults, AServiceKilledWhileRequestsWaitAtTheHostFailsEveryRequester) {
  ASSERT_NO_FATAL_FAILURE(start("silent 10\n"));
  const fs::path local = road.served("MXHOST").parent_path() / "local";
  fs::create_directories(local);
  const std::string content = patterned(400000);
  writeBytes(local / "big.bin", content);
  auto silenced = [&] { return road.hostLog("MXHOST").find("silent until the line goes") != std::string::npos; };

  // Copies until one is held at the silent host (the conversation time-out is far away).
  std::future<hvx::test::ToolRun> held;
  for (int n = 0; n < 3; ++n) {
    const std::string name = "copy" + std::to_string(n) + ".bin";
    held = std::async(std::launch::async, [&, name] {
      return hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\" + name + "'");
    });
    hvx::test::waitUntil(
        [&] { return silenced() || held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(30));
    if (silenced()) break;
    ASSERT_EQ(held.get().code, 0);
  }
  ASSERT_TRUE(silenced()) << "no request met the silent host";
  // A second requester queues behind the held one.
  auto queued = std::async(std::launch::async, [&] { return hvxcmd("dir 'X:\\'"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(held.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the request is held";

  ASSERT_NE(road.killService(), -1);
  ASSERT_EQ(held.wait_for(std::chrono::seconds(90)), std::future_status::ready) << "the held copy hung";
  ASSERT_EQ(queued.wait_for(std::chrono::seconds(90)), std::future_status::ready) << "the queued dir hung";
  hvx::test::ToolRun heldRun = held.get();
  EXPECT_EQ(heldRun.code, 1) << heldRun.out;
  EXPECT_NE(heldRun.out.find("0 file(s) copied."), std::string::npos) << heldRun.out;
  hvx::test::ToolRun queuedRun = queued.get();
  EXPECT_EQ(queuedRun.code, 1) << queuedRun.out;

  ASSERT_TRUE(road.startService()) << road.error;
  HANDLE connection = nullptr;
  ASSERT_EQ(svctest::ServiceRoad::openTreeConnection("X:", "MXHOST", &connection), 0);
  hvx::test::ToolRun again = hvxcmd("copy " + quoted((local / "big.bin").string()) + " 'X:\\again.bin'");
  EXPECT_EQ(again.code, 0) << "the drive works with the restarted service: " << again.out;
  EXPECT_TRUE(bytesOf(onHost("again.bin")) == content);
  NtClose(connection);
}

}  // namespace
