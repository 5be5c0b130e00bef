// Window classes, windows and message queues inside one process: registration and creation
// errors, the extra bytes, posted and sent messages reaching the procedure on the owner
// thread, WM_QUIT ending the loop, and windows whose thread has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hvxroot.h"
#include "hvxtest.h"
#include "windows.h"

namespace {

using namespace std::chrono_literals;

// What a procedure heard, and on which thread.
struct Heard {
  UINT message;
  WPARAM wParam;
  DWORD thread;
};

std::mutex heardLock;
std::vector<Heard> heard;
// Set by a test: what WM_NCCREATE and WM_CREATE answer.
std::atomic<LRESULT> ncCreateAnswer{TRUE};
std::atomic<LRESULT> createAnswer{0};
LPVOID createParam = nullptr;

std::vector<Heard> heardSoFar() {
  std::lock_guard<std::mutex> g(heardLock);
  return heard;
}

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> g(heardLock);
    heard.push_back(Heard{message, wParam, GetCurrentThreadId()});
  }
  switch (message) {
    case WM_NCCREATE: return ncCreateAnswer.load();
    case WM_CREATE:
      createParam = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
      return createAnswer.load();
    case WM_DESTROY: PostQuitMessage(7); return 0;
    case WM_USER + 2: return static_cast<LRESULT>(wParam * 2);
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

ATOM registerClass(const char* name, int extra = 0) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = recordingProc;
  wc.cbWndExtra = extra;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(13));
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

HWND makeWindow(const char* className, LPVOID param = nullptr) {
  return CreateWindowExA(0, className, "Title", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         param);
}

// A thread that ends within the time-out or fails the test.
class BoundedThread {
 public:
  explicit BoundedThread(std::function<void()> body)
      : done_(std::make_shared<std::atomic<bool>>(false)), thread_([body = std::move(body), done = done_] {
          body();
          done->store(true);
        }) {}
  ~BoundedThread() { finish(); }
  bool finish(std::chrono::milliseconds timeout = 10s) {
    if (!thread_.joinable()) return true;
    if (!hvx::test::waitUntil([&] { return done_->load(); }, timeout)) {
      ADD_FAILURE() << "thread did not end in time";
      thread_.detach();
      return false;
    }
    thread_.join();
    return true;
  }

 private:
  std::shared_ptr<std::atomic<bool>> done_;
  std::thread thread_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  // Classes live as long as the process: the next test (or a repeat) registers them anew.
  void TearDown() override {
    for (const char* name : {"ErrorsClass", "CreateClass", "ExtraClass", "LoopClass", "EndedClass", "SilentClass"})
      UnregisterClassA(name, nullptr);
  }
  // Forgets what was heard, and the quit a destroyed window left in this thread's queue.
  static void reset() {
    {
      std::lock_guard<std::mutex> g(heardLock);
      heard.clear();
    }
    ncCreateAnswer = TRUE;
    createAnswer = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  hvx::test::TempRoot root;
};

TEST_F(WindowTest, ClassRegistrationAndCreationErrors) {
  ASSERT_NE(registerClass("ErrorsClass"), 0);
  // Names do not depend on case.
  EXPECT_EQ(registerClass("ERRORSCLASS"), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSA noProc{};
  noProc.lpszClassName = "NoProc";
  EXPECT_EQ(RegisterClassA(&noProc), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(makeWindow("NoSuchClass"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

  HWND w = makeWindow("errorsclass");
  ASSERT_NE(w, nullptr) << GetLastError();
  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(UnregisterClassA("ErrorsClass", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(UnregisterClassA("ErrorsClass", nullptr));
  EXPECT_FALSE(UnregisterClassA("ErrorsClass", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(WindowTest, CreationMessagesAndRefusals) {
  ASSERT_NE(registerClass("CreateClass"), 0);
  int param = 5;
  HWND w = makeWindow("CreateClass", &param);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(createParam, &param);
  auto first = heardSoFar();
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0].message, WM_NCCREATE);
  EXPECT_EQ(first[1].message, WM_CREATE);
  char title[16];
  EXPECT_EQ(GetWindowTextA(w, title, sizeof title), 5);
  EXPECT_STREQ(title, "Title");
  EXPECT_TRUE(DestroyWindow(w));

  // A procedure that refuses to be made leaves no window; WM_CREATE's refusal destroys it.
  struct Case {
    LRESULT ncCreate;
    LRESULT create;
    bool destroyed;
  };
  for (const Case& c : {Case{FALSE, 0, false}, Case{TRUE, -1, true}}) {
    reset();
    ncCreateAnswer = c.ncCreate;
    createAnswer = c.create;
    EXPECT_EQ(makeWindow("CreateClass"), nullptr);
    bool sawDestroy = false;
    for (const auto& h : heardSoFar()) sawDestroy = sawDestroy || h.message == WM_DESTROY;
    EXPECT_EQ(sawDestroy, c.destroyed) << c.ncCreate << "/" << c.create;
  }
  // Nothing of the refused windows is left behind: the class can go.
  EXPECT_TRUE(UnregisterClassA("CreateClass", nullptr));
}

TEST_F(WindowTest, ExtraBytesAndWindowLongs) {
  ASSERT_NE(registerClass("ExtraClass", 8), 0);
  HWND w = makeWindow("ExtraClass");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowLongA(w, 0), 0);
  EXPECT_EQ(SetWindowLongA(w, 0, 0x11223344), 0);
  EXPECT_EQ(SetWindowLongA(w, 4, -2), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), 0x11223344);
  EXPECT_EQ(GetWindowLongA(w, 4), -2);
  // Little-endian bytes: a read across the two values takes the high bytes of the first.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, 2)), 0xFFFE1122u);
  EXPECT_EQ(SetWindowLongA(w, 0, 1), 0x11223344);
  for (int bad : {5, 8, 100}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(w, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
    EXPECT_EQ(SetWindowLongA(w, bad, 9), 0) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << bad;
  }
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), WS_OVERLAPPED | WS_CLIPCHILDREN);
  EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 77);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(GetWindowLongA(w, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, MessagesRunOnTheOwnerThreadUntilQuit) {
  ASSERT_NE(registerClass("LoopClass"), 0);
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> owner{0};
  std::atomic<int> loopResult{-99};
  std::atomic<WPARAM> quitCode{0};
  std::atomic<int> threadMessages{0};
  BoundedThread t([&] {
    owner = GetCurrentThreadId();
    window = makeWindow("LoopClass");
    MSG msg;
    BOOL r;
    while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
      if (msg.hwnd == nullptr && msg.message == WM_USER + 3) threadMessages++;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    loopResult = r;
    quitCode = msg.wParam;
  });
  ASSERT_TRUE(hvx::test::waitUntil([&] { return window.load() != nullptr; }));
  HWND w = window;
  EXPECT_TRUE(PostMessageA(w, WM_USER + 1, 11, 0));
  // Sent from here, run there while the owner waits in GetMessageA.
  EXPECT_EQ(SendMessageA(w, WM_USER + 2, 21, 0), 42);
  EXPECT_TRUE(PostThreadMessageA(owner, WM_USER + 3, 0, 0));
  // Only the owner may destroy it.
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The default procedure destroys on WM_CLOSE; WM_DESTROY posts WM_QUIT(7).
  EXPECT_TRUE(PostMessageA(w, WM_CLOSE, 0, 0));
  ASSERT_TRUE(t.finish());
  EXPECT_EQ(loopResult.load(), 0);
  EXPECT_EQ(quitCode.load(), 7u);
  EXPECT_EQ(threadMessages.load(), 1);
  EXPECT_FALSE(IsWindow(w));

  std::vector<UINT> order;
  for (const auto& h : heardSoFar()) {
    EXPECT_EQ(h.thread, owner.load()) << "message " << h.message << " ran on another thread";
    order.push_back(h.message);
  }
  // The sent message may overtake the posted one (sent messages go first), nothing else moves.
  ASSERT_EQ(order.size(), 7u);
  if (order[2] == WM_USER + 2) std::swap(order[2], order[3]);
  std::vector<UINT> expected{WM_NCCREATE, WM_CREATE, WM_USER + 1, WM_USER + 2, WM_CLOSE, WM_DESTROY, WM_NCDESTROY};
  EXPECT_EQ(order, expected);
}

TEST_F(WindowTest, PeekFiltersAndQuitComesLast) {
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 5, 1, 0));
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 9, 2, 0));
  // A range filter skips what lies outside it; PM_NOREMOVE leaves the message.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
  // WM_QUIT comes whatever the filter, but after the messages posted before it.
  PostQuitMessage(3);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 5);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // A filter naming a window that is not ours.
  EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x0BADF00Du)), 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, WindowOfAnEndedThread) {
  ASSERT_NE(registerClass("EndedClass"), 0);
  HWND w = nullptr;
  DWORD tid = 0;
  {
    BoundedThread t([&] {
      tid = GetCurrentThreadId();
      w = makeWindow("EndedClass");
    });
    ASSERT_TRUE(t.finish());
  }
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindow(w));
  SetLastError(0);
  EXPECT_EQ(SendMessageA(w, WM_USER + 2, 1, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  // Its windows went with the thread, so the class is free.
  EXPECT_TRUE(UnregisterClassA("EndedClass", nullptr));
}

TEST_F(WindowTest, SenderIsReleasedWhenTheOwnerEndsWithoutAnswering) {
  ASSERT_NE(registerClass("SilentClass"), 0);
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> release{false};
  BoundedThread owner([&] {
    window = makeWindow("SilentClass");
    // Never enters a message call: whatever is sent waits until the thread ends.
    hvx::test::waitUntil([&] { return release.load(); });
  });
  ASSERT_TRUE(hvx::test::waitUntil([&] { return window.load() != nullptr; }));
  std::atomic<int> sent{-1};
  std::atomic<DWORD> error{0};
  BoundedThread sender([&] {
    sent = static_cast<int>(SendMessageA(window, WM_USER + 2, 5, 0));
    error = GetLastError();
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sent.load(), -1) << "the message ran without its owner";
  release = true;
  ASSERT_TRUE(owner.finish());
  ASSERT_TRUE(sender.finish());
  EXPECT_EQ(sent.load(), 0);
  EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, WindowsDirectoryFollowsThePlatform) {
  struct Case {
    const char* platform;
    std::string dir;
  };
  for (const Case& c : {Case{"95", "C:\\WINDOWS"}, Case{"NT", "C:\\WINNT"}}) {
    ASSERT_TRUE(hvx::setWorkstationSetting("platform", c.platform));
    char buffer[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), c.dir.size()) << c.platform;
    EXPECT_EQ(buffer, c.dir);
    // Just too small: the size needed, terminator included, and nothing written.
    char small[16] = "untouched";
    auto exact = static_cast<UINT>(c.dir.size());
    EXPECT_EQ(GetWindowsDirectoryA(small, exact), exact + 1) << c.platform;
    EXPECT_STREQ(small, "untouched");
    EXPECT_EQ(GetWindowsDirectoryA(small, exact + 1), exact);
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), exact + 1);
  }
}

}  // namespace
