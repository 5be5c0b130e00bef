// hvxsession against windows of helper processes: every window agreeing, one saying no, one
// too busy to answer; its usage text and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvxtest.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool hasLine(const fs::path& file, const std::string& line) {
  for (const auto& l : linesOf(file)) {
    if (l == line) return true;
  }
  return false;
}

// A helper process with one window that answers the end of the session as told.
class HelperWindow {
 public:
  HelperWindow(fs::path record, int answer, int busyMs) : record_(std::move(record)) {
    pid_ = hvx::test::startProgram("hvxw32helper",
                                   {"window", record_.string(), std::to_string(answer), std::to_string(busyMs)});
  }
  ~HelperWindow() { finish(std::chrono::milliseconds(0)); }
  bool ready() const {
    return pid_ > 0 && hvx::test::waitUntil([&] { return hasLine(record_, "ready"); });
  }
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    int code = pid_ > 0 ? hvx::test::finishProgram(pid_, timeout) : -1;
    pid_ = -1;
    return code;
  }
  const fs::path& record() const { return record_; }

 private:
  fs::path record_;
  int pid_ = -1;
};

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
  ASSERT_TRUE(a.ready());
  ASSERT_TRUE(b.ready());
  auto run = hvx::test::runTool("hvxsession", "logoff --timeout 5000");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Logging off: asking every window"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 windows asked, 2 agreed."), std::string::npos) << run.out;
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);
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
    ASSERT_TRUE(h.ready());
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
