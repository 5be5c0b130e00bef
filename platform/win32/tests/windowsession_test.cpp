// The end of the session across processes: windows of helper processes and of this process
// hear WM_QUERYENDSESSION and WM_ENDSESSION on their own threads; a busy window costs the
// time-out and no more; endpoints of processes that have ended are removed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hvxtest.h"
#include "w32test.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using w32test::HelperWindow;
using w32test::linesOf;

std::vector<std::string> sessionLines(const fs::path& file) {
  std::vector<std::string> out;
  for (const auto& l : linesOf(file)) {
    if (l.rfind("query", 0) == 0 || l.rfind("end", 0) == 0) out.push_back(l);
  }
  return out;
}

std::size_t endpointCount(const fs::path& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "windows", ec))
    n += e.path().filename().string().rfind("w-", 0) == 0;
  return n;
}

// A window of this process on a thread of its own, running its loop until ended.
std::atomic<int> localQueries{0};
std::atomic<LPARAM> localLParam{-1};
std::atomic<WPARAM> localEnd{99};
std::atomic<DWORD> localThread{0};
std::atomic<DWORD> procThread{0};

LRESULT localProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      procThread = GetCurrentThreadId();
      localQueries++;
      localLParam = lParam;
      return TRUE;
    case WM_ENDSESSION: localEnd = wParam; return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// A thread that ends by itself; joined when it goes out of scope.
struct JoiningThread {
  template <class F>
  explicit JoiningThread(F body) : thread(body) {}
  ~JoiningThread() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
};

class WindowSessionTest : public ::testing::Test {
 protected:
  // A class of this process's windows, gone again after the test.
  ATOM registerLocalClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = localProc;
    wc.lpszClassName = name;
    classes_.push_back(name);
    return RegisterClassA(&wc);
  }
  void TearDown() override {
    for (const char* name : classes_) UnregisterClassA(name, nullptr);
  }
  hvx::test::TempRoot root;
  std::vector<const char*> classes_;
  fs::path file(const char* name) { return root.path() / name; }
};

TEST_F(WindowSessionTest, EveryWindowOfEveryProcessHearsTheEnd) {
  ASSERT_NE(registerLocalClass("LocalSessionClass"), 0);

  struct Case {
    bool logOff;
    int secondAnswer;
    const char* query;
    const char* end;
  };
  for (const Case& c : {Case{false, 1, "query 0 0", "end 1 0"}, Case{true, 1, "query 0 80000000", "end 1 80000000"},
                        Case{true, 0, "query 0 80000000", "end 0 80000000"}}) {
    SCOPED_TRACE(c.query + std::string(" / ") + c.end);
    localQueries = 0;
    localEnd = 99;
    std::atomic<HWND> local{nullptr};
    JoiningThread loop([&] {
      localThread = GetCurrentThreadId();
      local = CreateWindowExA(0, "LocalSessionClass", "local", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
      MSG msg;
      for (int i = 0; i < 300 && IsWindow(local); ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (localEnd != 99) DestroyWindow(local);
        Sleep(10);
      }
    });
    // Fresh record files for each case, so that "ready" is this helper's.
    std::string tag = std::to_string(c.logOff) + std::to_string(c.secondAnswer);
    HelperWindow a(root.path() / ("a" + tag), 1, 0);
    HelperWindow b(root.path() / ("b" + tag), c.secondAnswer, 0);
    ASSERT_TRUE(a.reached());
    ASSERT_TRUE(b.reached());
    ASSERT_TRUE(hvx::test::waitUntil([&] { return local.load() != nullptr; }));

    std::vector<hvx::win32::EndSessionAnswer> answers;
    EXPECT_EQ(hvx::win32::endSession(c.logOff, 5000, &answers), 3u);
    ASSERT_EQ(answers.size(), 3u);
    int agreed = 0;
    for (const auto& answer : answers) {
      EXPECT_TRUE(answer.answered);
      agreed += answer.agreed;
    }
    EXPECT_EQ(agreed, c.secondAnswer ? 3 : 2);

    // Each helper ends its window on WM_ENDSESSION and exits.
    EXPECT_EQ(a.exitCode(), 0u);
    EXPECT_EQ(b.exitCode(), 0u);
    EXPECT_EQ(sessionLines(a.record()), (std::vector<std::string>{c.query, c.end}));
    EXPECT_EQ(sessionLines(b.record()), (std::vector<std::string>{c.query, c.end}));
    loop.thread.join();
    EXPECT_EQ(localQueries.load(), 1);
    EXPECT_EQ(procThread.load(), localThread.load()) << "the procedure ran off its thread";
    EXPECT_EQ(static_cast<DWORD>(localLParam.load()), c.logOff ? ENDSESSION_LOGOFF : 0u);
    EXPECT_EQ(localEnd.load(), static_cast<WPARAM>(c.secondAnswer ? TRUE : FALSE));
    EXPECT_EQ(endpointCount(root.path()), 0u) << "ended windows left their endpoints";
  }
}

TEST_F(WindowSessionTest, WindowOfTheCallingThreadIsAskedDirectly) {
  ASSERT_NE(registerLocalClass("SameThreadClass"), 0);
  localQueries = 0;
  localEnd = 99;
  HWND w = CreateWindowExA(0, "SameThreadClass", "same", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(endpointCount(root.path()), 1u);
  EXPECT_EQ(hvx::win32::endSession(false, 2000), 1u);
  EXPECT_EQ(localQueries.load(), 1);
  EXPECT_EQ(procThread.load(), GetCurrentThreadId());
  EXPECT_EQ(localEnd.load(), static_cast<WPARAM>(TRUE));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(endpointCount(root.path()), 0u);
}

TEST_F(WindowSessionTest, AWindowRemovesItsEndpointFromTheRootItWasMadeIn) {
  ASSERT_NE(registerLocalClass("TwoRootsClass"), 0);
  HWND w = CreateWindowExA(0, "TwoRootsClass", "first", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(endpointCount(root.path()), 1u);
  {
    hvx::test::TempRoot other;
    EXPECT_EQ(hvx::win32::endSession(false, 1000), 0u) << "a window of another root was asked";
    EXPECT_TRUE(DestroyWindow(w));
  }
  EXPECT_EQ(endpointCount(root.path()), 0u);
}

TEST_F(WindowSessionTest, BusyWindowCostsTheTimeOutAndHearsNothingLate) {
  // Busy far past the time-out: an answer would only come after it. The prompt window's
  // answer counts even when the busy one was waited for first.
  HelperWindow busy(file("busy.txt"), 1, 3000);
  HelperWindow prompt(file("prompt.txt"), 1, 0);
  ASSERT_TRUE(busy.reached());
  ASSERT_TRUE(prompt.reached());
  std::vector<hvx::win32::EndSessionAnswer> answers;
  EXPECT_EQ(hvx::win32::endSession(true, 300, &answers), 2u);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& a : answers) {
    bool isBusy = a.processId == busy.pi.dwProcessId;
    EXPECT_EQ(a.answered, !isBusy) << a.processId;
    EXPECT_EQ(a.agreed, !isBusy) << a.processId;
  }
  // The prompt one heard WM_ENDSESSION with "not everyone agreed".
  EXPECT_EQ(prompt.exitCode(), 0u);
  EXPECT_EQ(sessionLines(prompt.record()), (std::vector<std::string>{"query 0 80000000", "end 0 80000000"}));

  // Once its loop runs, the question nobody waits for any more is dropped; a new one is heard.
  ASSERT_TRUE(busy.reached("looping"));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(sessionLines(busy.record()).empty());
  EXPECT_EQ(hvx::win32::endSession(false, 5000), 1u);
  EXPECT_EQ(busy.exitCode(), 0u);
  EXPECT_EQ(sessionLines(busy.record()), (std::vector<std::string>{"query 0 0", "end 1 0"}));
}

TEST_F(WindowSessionTest, EndpointsOfEndedProcessesAreRemoved) {
  HelperWindow gone(file("gone.txt"), 1, 0);
  ASSERT_TRUE(gone.reached());
  ASSERT_EQ(endpointCount(root.path()), 1u);
  ASSERT_TRUE(TerminateProcess(gone.pi.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(gone.pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(endpointCount(root.path()), 1u);
  EXPECT_EQ(hvx::win32::endSession(false, 1000), 0u);
  EXPECT_EQ(endpointCount(root.path()), 0u);
  // Stray files in the folder are not windows.
  std::ofstream(root.path() / "windows" / "w-notanumber") << "x";
  EXPECT_EQ(hvx::win32::endSession(false, 1000), 0u);
}

}  // namespace
