// hvxsession against windows of helper processes: every window agreeing, one saying no, one
// too busy to answer; its usage text and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvxtest.h"
#include "w32test.h"
#include "windows.h"

namespace {

using w32test::HelperWindow;
using w32test::linesOf;

class HvxsessionTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

TEST_F(HvxsessionTest, EveryWindowAgreeing) {
  auto empty = hvx::test::runTool("hvxsession", "end");
  EXPECT_EQ(empty.code, 0) << empty.out;
  EXPECT_NE(empty.out.find("0 windows asked, 0 agreed."), std::string::npos) << empty.out;

  HelperWindow a(root.path() / "a", 1, 0);
  HelperWindow b(root.path() / "b", 1, 0);
  ASSERT_TRUE(a.reached());
  ASSERT_TRUE(b.reached());
  auto run = hvx::test::runTool("hvxsession", "logoff --timeout 5000");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Logging off: asking every window"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 windows asked, 2 agreed."), std::string::npos) << run.out;
  EXPECT_EQ(a.exitCode(), 0u);
  EXPECT_EQ(b.exitCode(), 0u);
  for (const auto* h : {&a, &b}) {
    EXPECT_EQ(linesOf(h->record()),
              (std::vector<std::string>{"ready", "looping", "query 0 80000000", "end 1 80000000"}));
  }
}

TEST_F(HvxsessionTest, AWindowSayingNoOrNotAnswering) {
  struct Case {
    int answer;
    int busyMs;
    const char* says;
  };
  for (const Case& c : {Case{0, 0, "said no."}, Case{1, 3000, "did not answer in time [1460]."}}) {
    HelperWindow h(root.path() / ("w" + std::to_string(c.busyMs)), c.answer, c.busyMs);
    ASSERT_TRUE(h.reached());
    auto run = hvx::test::runTool("hvxsession", "end --timeout 300");
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 window asked, 0 agreed."), std::string::npos) << run.out;
  }
}

TEST_F(HvxsessionTest, UsageAndExitCodes) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  };
  for (const Case& c :
       {Case{"--help", 0, "exit codes: 0 every window agreed"}, Case{"", 2, "say end or logoff [2]"},
        Case{"restart", 2, "unexpected argument \"restart\" [2]"},
        Case{"end logoff", 2, "unexpected argument \"logoff\""}, Case{"end --timeout", 2, "--timeout needs a number"},
        Case{"end --timeout 0", 2, "--timeout needs a number"}, Case{"end --timeout -5", 2, "--timeout needs a number"},
        Case{"end --timeout 10x", 2, "--timeout needs a number"}}) {
    auto run = hvx::test::runTool("hvxsession", c.args);
    EXPECT_EQ(run.code, c.code) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << ": " << run.out;
    if (c.code == 2) {
      EXPECT_NE(run.out.find("usage: hvxsession"), std::string::npos) << c.args;
    }
  }
}

}  // namespace
