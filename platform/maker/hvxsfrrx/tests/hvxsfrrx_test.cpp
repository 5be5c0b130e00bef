// hvxsfrrx started through CreateProcessA from the Windows directory leaves its log line;
// its usage text and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hvxroot.h"
#include "hvxtest.h"
#include "windows.h"

namespace {

std::vector<std::string> logLines(const std::filesystem::path& root) {
  std::vector<std::string> lines;
  std::ifstream in(root / "log" / "hvxsfrrx.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Hvxsfrrx, StartedFromTheWindowsDirectoryLeavesItsLine) {
  hvx::test::TempRoot root;
  ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
  for (int run = 1; run <= 2; ++run) {
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof dir);
    std::string program = std::string(dir) + "\\system\\hvxsfrrx.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0x28, nullptr, nullptr, &si, &pi))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    auto lines = logLines(root.path());
    // Appended, one line per run, with that run's process id.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(run));
    EXPECT_EQ(lines.back().rfind("hvxsfrrx " + std::to_string(pi.dwProcessId) + " ", 0), 0u) << lines.back();
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}

TEST(Hvxsfrrx, UsageAndExitCodes) {
  hvx::test::TempRoot root;
  struct Case {
    const char* args;
    int code;
    const char* says;
  };
  for (const Case& c : {Case{"--help", 0, "exit codes: 0 noted"}, Case{"now", 2, "unexpected argument \"now\" [2]"}}) {
    auto run = hvx::test::runTool("hvxsfrrx", c.args);
    EXPECT_EQ(run.code, c.code) << c.args;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  EXPECT_TRUE(logLines(root.path()).empty());
}

}  // namespace
