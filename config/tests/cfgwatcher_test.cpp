// The watcher thread on named events set by another process: one reload per apply, the wait
// for the service's initialization, and a prompt end on "Death_Event" or a stop.
#include <chrono>
#include <future>
#include <thread>

#include "cfgtestenv.h"

namespace {

using namespace std::chrono_literals;

class ConfigWatcher : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    writeNode("", {});
    writeStore("CONFIGURATION Office { SHARED_FOLDERS { EXTENSION_LIST { EXTENSION = one } } }");
    // The service process holds its initialization event while it runs.
    initialized_ = CreateEventA(nullptr, TRUE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
    ASSERT_NE(initialized_, nullptr);
  }
  void TearDown() override {
    ConfigTest::TearDown();
    CloseHandle(initialized_);
  }

  // Runs the event helper in a process of its own and waits (bounded) for it to end.
  static void fromOtherProcess(const std::string& verb, const std::string& names) {
    std::string command = "\"" + hvx::test::programPath("cfgevent").string() + "\" " + verb + " " + names;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << command;
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ASSERT_EQ(code, 0u);
  }

  // Waits, bounded, for the watcher to end.
  static bool stopsWithin(std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [] { GlobalView::stopWatcher(); });
    return done.wait_for(limit) == std::future_status::ready;
  }

  static bool isSet(const char* name) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, name);
    bool set = WaitForSingleObject(e, 0) == WAIT_OBJECT_0;
    CloseHandle(e);
    return set;
  }

  HANDLE initialized_ = nullptr;
};

TEST_F(ConfigWatcher, ReloadsOncePerApply) {
  ASSERT_TRUE(GlobalView::startWatcher());
  EXPECT_FALSE(GlobalView::startWatcher());  // one watcher per process
  fromOtherProcess("set", "HVX.SF.MAINEXE.INITIALIZED");

  for (const char* ext : {"one", "two"}) {
    writeStore(std::string("CONFIGURATION Office { SHARED_FOLDERS { EXTENSION_LIST { EXTENSION = ") + ext + " } } }");
    std::uint32_t before = GlobalView::reloadCount();
    fromOtherProcess("set", "HVX.CONFIG.APPLIED");
    ASSERT_TRUE(hvx::test::waitUntil([&] { return GlobalView::reloadCount() > before; }, 10s));
    // The apply was taken: no further reload follows while nothing is applied anew.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(GlobalView::reloadCount(), before + 1);
    EXPECT_FALSE(isSet("HVX.CONFIG.APPLIED"));
    GlobalView view;
    std::string upper(ext);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(extensionsOf(view), std::vector<std::string>{upper});
  }
  EXPECT_TRUE(stopsWithin(10s));
  EXPECT_FALSE(GlobalView::isWatcherRunning());
}

TEST_F(ConfigWatcher, WaitsForInitializationAndAStopEndsThatWait) {
  ASSERT_TRUE(GlobalView::startWatcher());
  std::uint32_t before = GlobalView::reloadCount();
  fromOtherProcess("set", "HVX.CONFIG.APPLIED");
  std::this_thread::sleep_for(500ms);  // the watcher is now in its 30-second wait
  EXPECT_EQ(GlobalView::reloadCount(), before);
  EXPECT_TRUE(isSet("HVX.CONFIG.APPLIED"));  // kept for when the service is initialized
  // Once the service is initialized, the pending apply is reloaded.
  fromOtherProcess("set", "HVX.SF.MAINEXE.INITIALIZED");
  EXPECT_TRUE(hvx::test::waitUntil([&] { return GlobalView::reloadCount() == before + 1; }, 10s));
  EXPECT_FALSE(isSet("HVX.CONFIG.APPLIED"));

  // A stop ends that wait too.
  fromOtherProcess("reset", "HVX.SF.MAINEXE.INITIALIZED");
  fromOtherProcess("set", "HVX.CONFIG.APPLIED");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(stopsWithin(5s));
  EXPECT_EQ(GlobalView::reloadCount(), before + 1);
  EXPECT_TRUE(GlobalView::startWatcher());  // and a watcher can be started again
}

TEST_F(ConfigWatcher, DeathEventEndsItPromptlyInEitherWait) {
  ASSERT_TRUE(GlobalView::startWatcher());
  fromOtherProcess("set", "Death_Event");
  EXPECT_TRUE(hvx::test::waitUntil([] { return !GlobalView::isWatcherRunning(); }, 5s));
  fromOtherProcess("reset", "Death_Event");

  // Waiting for the initialization after an apply.
  ASSERT_TRUE(GlobalView::startWatcher());
  std::uint32_t before = GlobalView::reloadCount();
  fromOtherProcess("set", "HVX.CONFIG.APPLIED");
  std::this_thread::sleep_for(300ms);
  fromOtherProcess("set", "Death_Event");
  EXPECT_TRUE(hvx::test::waitUntil([] { return !GlobalView::isWatcherRunning(); }, 5s));
  EXPECT_EQ(GlobalView::reloadCount(), before);
}

}  // namespace
