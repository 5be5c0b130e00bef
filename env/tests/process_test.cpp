// Processes: the home identity, starting programs detached, their exit codes, waiting, killing.
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "envtest.h"

using envtest::EnvTest;

TEST_F(EnvTest, OpenFillsHomeIdentityAndCloseClearsIt) {
  const _opeIdUnion& home = process.home();
  EXPECT_EQ(home.word[0], GetCurrentProcessId());
  EXPECT_EQ(home.word[1], 0xFFFFFFFFu);
  ASSERT_NE(home.word[2], 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(home.word[2])), "TestWorld");

  PiAbProcess other(PiAbWorld{});
  ASSERT_EQ(other.open().code, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(other.home().word[2])), "Tessary770");
  EXPECT_EQ(other.close().code, 0);
  for (std::uint32_t w : other.home().word) EXPECT_EQ(w, 0u);
}

TEST_F(EnvTest, ExitCodesReportTheLowByteAndNeverTurnACrashIntoSuccess) {
  struct Case {
    const char* arguments;
    unsigned int expected;
  } cases[] = {
      {"exit 0", 0},
      {"exit 1", 1},
      {"exit 0x34", 0x34},
      {"exit 2", 2},
      // Ended by a signal: the status has higher bits set; a low byte of 0 or 1 reads 0xFF.
      {"signal 1", 0xFF},
      {"signal 11", 0x05},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runHelper(c.arguments), c.expected) << c.arguments;
  }
}

TEST_F(EnvTest, WaitEmptiesTheChildAndLaterKillIsRefused) {
  _opeIdUnion child{};
  ASSERT_EQ(spawnHelper(child, "exit 0").code, 0);
  EXPECT_NE(child.word[0], 0u);
  EXPECT_NE(child.word[1], 0u);
  EXPECT_EQ(child.word[2], 4u);
  unsigned int code = 99;
  ASSERT_TRUE(finish(child, &code));
  EXPECT_EQ(code, 0u);
  for (std::uint32_t w : child.word) EXPECT_EQ(w, 0u);
  const _opeRet rc = process.kill(child);
  EXPECT_EQ(rc.code, OPE_INVALID);
  EXPECT_EQ(rc.detail, 0);
}

TEST_F(EnvTest, ExecKeepsNoHandleSoWaitAndKillFail) {
  _opeIdUnion child{};
  ASSERT_EQ(process.exec(child, envtest::helperPath(), "exit 0").code, 0);
  EXPECT_NE(child.word[0], 0u);
  EXPECT_EQ(child.word[1], 0u);
  EXPECT_EQ(child.word[2], 0u);
  unsigned int code = 0;
  _opeRet rc = process.wait(child, &code);
  EXPECT_EQ(rc.code, OPE_INVALID);
  EXPECT_EQ(rc.detail, 0xFFFF);
  rc = process.kill(child);
  EXPECT_EQ(rc.code, OPE_INVALID);
  EXPECT_EQ(rc.detail, 0);
}

TEST_F(EnvTest, KillEndsARunningChild) {
  _opeIdUnion child{};
  ASSERT_EQ(spawnHelper(child, "sleep 30000").code, 0);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), envtest::handleOf(child.word[1]), GetCurrentProcess(), &duplicate, 0,
                              FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(process.kill(child).code, 0);
  for (std::uint32_t w : child.word) EXPECT_EQ(w, 0u);
  EXPECT_EQ(WaitForSingleObject(duplicate, 10000), WAIT_OBJECT_0);
  CloseHandle(duplicate);
}

TEST_F(EnvTest, ArgumentsFollowTheQuotedProgram) {
  const auto file = root.path() / "args.txt";
  ASSERT_EQ(runHelper("args " + file.string() + " a b"), 0u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a|b");
}

TEST_F(EnvTest, ProgramsThatCannotStart) {
  _opeIdUnion child{};
  _opeRet rc = process.spawn(child, (root.path() / "no-such-program").string(), "x");
  EXPECT_EQ(rc.code, OPE_NOT_STARTABLE);
  EXPECT_EQ(rc.detail, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(child.word[0], 0u);

  // A file that is not a program counts as "cannot start" as well.
  const auto text = root.path() / "notes.txt";
  std::ofstream(text) << "not a program\n";
  ::chmod(text.c_str(), 0700);
  rc = process.spawn(child, text.string(), "");
  EXPECT_EQ(rc.code, OPE_NOT_STARTABLE);
  EXPECT_EQ(child.word[0], 0u);
}

TEST_F(EnvTest, CommandLineOver256BytesIsRefusedBeforeAnythingStarts) {
  const std::string program = envtest::helperPath();
  const auto marker = root.path() / "started";
  // "\"" program "\" " arguments plus the NUL: exactly 256 bytes is the longest accepted.
  std::string prefix = "args " + marker.string() + " ";
  const std::size_t fixed = program.size() + 3 + 1;
  ASSERT_LT(fixed + prefix.size(), 256u);
  std::string fits = prefix + std::string(256 - fixed - prefix.size(), 'x');
  EXPECT_EQ(runHelper(fits), 0u);
  EXPECT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);

  _opeIdUnion child{};
  const _opeRet rc = process.spawn(child, program, fits + "x");
  EXPECT_EQ(rc.code, OPE_INVALID);
  for (std::uint32_t w : child.word) EXPECT_EQ(w, 0u);
  Sleep(200);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(EnvTest, SleepRefusesNegativeTimes) {
  EXPECT_EQ(process.sleep(-1).code, OPE_INVALID);
  EXPECT_EQ(process.sleep(0).code, 0);
  EXPECT_EQ(process.cleanUp().code, 0);
}

TEST(EnvWorld, NamesAndUsage) {
  PiAbWorld standard;
  EXPECT_EQ(standard.name(), "Tessary770");
  PiAbWorld named("Other");
  PiAbWorld copy(named);
  EXPECT_EQ(copy.name(), "Other");
  copy = standard;
  EXPECT_EQ(copy.name(), "Tessary770");
  EXPECT_EQ(standard.destroy().value(), 0u);
  EXPECT_EQ(standard.isInUse(), 0u);
  EXPECT_EQ(standard.destroy().value(), 0u);
  EXPECT_EQ(standard.isInUse(), 0u);
}
