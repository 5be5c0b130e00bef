// Processes: the Windows command-line rules, program lookup and start errors, exit codes,
// termination and process handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include "w32test.h"

namespace {

using w32test::finish;
using w32test::startHelper;

class ProcessTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

std::vector<std::string> readLines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST_F(ProcessTest, CommandLineIsSplitByTheWindowsRules) {
  struct Case {
    const char* line;  // after "argv"
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a b   c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\b c", {"a\\\\b", "c"}},    // backslashes not before a quote are literal
      {"\"a\\\"b\"", {"a\"b"}},         // \" is a literal quote
      {"\"a\\\\\" b", {"a\\", "b"}},    // \\" is a backslash and the closing quote
      {"a\\\\\\\"b", {"a\\\"b"}},       // \\\" is a backslash and a literal quote
      {"\"a\"\"b\" c", {"a\"b", "c"}},  // "" inside quotes is a quote
      {"ab\"c d\"e", {"abc de"}},       // quotes may open inside an argument
      {"\"\"", {""}},                   // an empty quoted argument
      {"\t x\t", {"x"}},
  };
  std::string out = (root.path() / "argv.txt").string();
  setenv("HVX_HELPER_OUT", out.c_str(), 1);
  for (const auto& c : cases) {
    std::remove(out.c_str());
    auto pi = startHelper(std::string("argv ") + c.line);
    ASSERT_NE(pi.hProcess, nullptr) << c.line;
    ASSERT_EQ(finish(pi), 0u) << c.line;
    EXPECT_EQ(readLines(out), c.args) << c.line;
  }
  unsetenv("HVX_HELPER_OUT");
}

TEST_F(ProcessTest, WindowsProgramNamesMapToWorkstationPrograms) {
  std::string out = (root.path() / "argv.txt").string();
  setenv("HVX_HELPER_OUT", out.c_str(), 1);
  // A quoted Windows path with ".exe": its last component, without case, names a program
  // of the program folder.
  std::string line = "\"C:\\Program Files\\tools\\HVXW32HELPER.EXE\" argv one";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
  unsetenv("HVX_HELPER_OUT");
  EXPECT_EQ(finish(pi), 0u);
  EXPECT_EQ(readLines(out), std::vector<std::string>{"one"});
}

TEST_F(ProcessTest, StartErrors) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string missing = "\"C:\\tools\\no-such-builder.exe\" a b";
  EXPECT_FALSE(
      CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  std::string text = (root.path() / "notaprogram").string();
  { std::ofstream(text) << "plain text\n"; }
  chmod(text.c_str(), 0644);
  std::string line = text + " x";
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  chmod(text.c_str(), 0755);
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(ProcessTest, ExitCodesAndTermination) {
  auto pi = startHelper("exit 0x134", DETACHED_PROCESS);
  EXPECT_EQ(finish(pi), 0x34u);  // the system keeps the low byte of an exit status

  pi = startHelper("crash");
  EXPECT_EQ(finish(pi), 0xC0000005u);

  pi = startHelper("sleep 20000");
  ASSERT_NE(pi.hProcess, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10), WAIT_TIMEOUT);
  HANDLE other = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 0x55));
  EXPECT_EQ(WaitForSingleObject(other, 10000), WAIT_OBJECT_0);  // every handle sees the end
  EXPECT_TRUE(GetExitCodeProcess(other, &code));
  EXPECT_EQ(code, 0x55u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  CloseHandle(other);
  EXPECT_EQ(finish(pi), 0x55u);

  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
