// Across processes and sessions: the first process's block and window serve every later one,
// and the end of the Windows session cancels every connection and tells the VxD.
#include <hvxroot.h>
#include <hvxtest.h>
#include <hvxwin32.h>
#include <xelvlog_reader.h>

#include <fstream>
#include <sstream>

#include "fakevxd.h"
#include "npentries95.h"
#include "session95.h"
#include "window95.h"

namespace {

using np9test::ProviderTest95;
namespace vxd = hvx::vxd;

class Session95Test : public ProviderTest95 {
 protected:
  void TearDown() override {
    if (running_) CloseHandle(running_);
    ProviderTest95::TearDown();
  }
  // The service's running flag, as the service process holds it.
  void serviceRuns() {
    running_ = CreateMutexA(nullptr, FALSE, "hvxsf_running_flag");
    ASSERT_NE(running_, nullptr);
  }
  // The drive letters cancelled, in order.
  std::string cancelledDrives() const {
    std::string letters;
    for (const auto& c : fake_.callsOf(vxd::VXD_RDR_CANCEL_CONNECTION)) letters += c.localName.substr(0, 1);
    return letters;
  }
  // Waits (bounded) for the first process's window.
  HWND awaitWindow() {
    EXPECT_TRUE(hvx::test::waitUntil([] { return hvx::np9::providerWindow() != nullptr; }));
    return hvx::np9::providerWindow();
  }
  // The lines hvxsfrrx wrote into the root's log.
  static std::string helperLog() {
    std::ifstream in(hvx::workstationDir("log") / "hvxsfrrx.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void emulatorInstalled() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\Local Directory", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HANDLE running_ = nullptr;
};

TEST_F(Session95Test, TheFirstProcessKeepsAHiddenWindowTitledBySetupaid) {
  HWND window = awaitWindow();
  ASSERT_NE(window, nullptr);
  char title[128] = {};
  EXPECT_GT(GetWindowTextA(window, title, sizeof title), 0);
  EXPECT_STREQ(title, "Host File Services Session Monitor");
  EXPECT_EQ(GetWindowLongA(window, 0), 0);  // its four extra bytes
  EXPECT_EQ(GetWindowLongA(window, 4), 0);
  EXPECT_EQ(GetLastError(), 1413u);  // and no more
  EXPECT_TRUE(hvx::np9::windowThreadRunning());
  // The detach ends the thread (bounded) and the window goes with it.
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  EXPECT_FALSE(hvx::np9::windowThreadRunning());
  EXPECT_EQ(hvx::np9::providerWindow(), nullptr);
  EXPECT_EQ(hvx::win32::endSession(false, 2000), 0u);
}

// A class of the same name whose windows refuse to be made.
LRESULT refuseWindows(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_NCCREATE ? FALSE : DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Session95Test, WithoutAWindowTheFailureIsLoggedAndTheLoopStillRuns) {
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  WNDCLASSA refusing{};
  refusing.lpfnWndProc = refuseWindows;
  refusing.lpszClassName = "TqmNetPrClass";
  ASSERT_NE(RegisterClassA(&refusing), 0);
  reload();
  EXPECT_TRUE(hvx::test::waitUntil([] {
    for (const auto& m : xelvlog::readMessageLog())
      if (m.unit == "tqmnetpr.cpp" && m.message == 519 && m.line == 356 && m.inserts.size() == 2) return true;
    return false;
  }));
  EXPECT_EQ(hvx::np9::providerWindow(), nullptr);
  EXPECT_TRUE(hvx::np9::windowThreadRunning());
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);  // the loop ends on its quit message
  EXPECT_FALSE(hvx::np9::windowThreadRunning());
  EXPECT_TRUE(UnregisterClassA("TqmNetPrClass", nullptr));
}

TEST_F(Session95Test, TheEndOfTheSessionCancelsEveryConnectionThroughTheWindow) {
  serviceRuns();
  fake_.connect(3, u"\\\\SYS\\A");
  fake_.connect(24, u"\\\\SYS\\B");
  ASSERT_NE(awaitWindow(), nullptr);
  std::vector<hvx::win32::EndSessionAnswer> answers;
  ASSERT_EQ(hvx::win32::endSession(false, 5000, &answers), 1u);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].answered);
  EXPECT_TRUE(answers[0].agreed);
  EXPECT_EQ(cancelledDrives(), "CX");
  auto codes = fake_.codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], static_cast<DWORD>(vxd::VXD_RDR_CONNECTIONS_CANCELLED));
  EXPECT_EQ(codes.back(), static_cast<DWORD>(vxd::VXD_RDR_SERVICE_ENDING));
  EXPECT_EQ(fake_.connectedDrives(), 0u);
}

TEST_F(Session95Test, LogOffAlsoStartsTheHelperUnlessTheEmulatorIsThere) {
  serviceRuns();
  fake_.connect(5, u"\\\\SYS\\A");
  ASSERT_NE(awaitWindow(), nullptr);
  ASSERT_EQ(hvx::win32::endSession(true, 5000), 1u);
  EXPECT_EQ(cancelledDrives(), "E");
  EXPECT_TRUE(hvx::test::waitUntil([] { return helperLog().find("hvxsfrrx ") != std::string::npos; }))
      << "hvxsfrrx left no line";
  // With the emulator's key the connections still go, but no helper starts.
  emulatorInstalled();
  const std::string before = helperLog();
  fake_.connect(6, u"\\\\SYS\\B");
  ASSERT_EQ(hvx::win32::endSession(true, 5000), 1u);
  EXPECT_EQ(cancelledDrives(), "EF");
  EXPECT_FALSE(hvx::test::waitUntil([&] { return helperLog() != before; }, std::chrono::milliseconds(1500)));
}

TEST_F(Session95Test, ASecondProcessAddsNoWindowToTheSession) {
  ASSERT_NE(awaitWindow(), nullptr);
  int probe = hvx::test::startProgram("np9probe", {"--stay"});
  ASSERT_GT(probe, 0);
  EXPECT_TRUE(hvx::test::waitUntil([] {
    HANDLE loaded = OpenEventA(SYNCHRONIZE, FALSE, "np9probe.loaded");
    if (loaded == nullptr) return false;
    const bool set = WaitForSingleObject(loaded, 0) == WAIT_OBJECT_0;
    CloseHandle(loaded);
    return set;
  }));
  EXPECT_EQ(hvx::win32::endSession(false, 5000), 1u);
  HANDLE leave = CreateEventA(nullptr, TRUE, TRUE, "np9probe.leave");
  ASSERT_NE(leave, nullptr);
  SetEvent(leave);
  EXPECT_EQ(hvx::test::finishProgram(probe), 0);
  CloseHandle(leave);
}

TEST_F(Session95Test, ASecondProcessStartsNoWindowAndUsesTheFirstOnesName) {
  hvx::test::ToolRun probe = hvx::test::runTool("np9probe", "", 20);
  ASSERT_EQ(probe.code, 0) << probe.out;
  EXPECT_EQ(probe.out, std::string("name=") + np9test::kProviderName + " window=0\n");
}

TEST_F(Session95Test, CancellingEveryConnectionTellsTheVxdWhileTheServiceRuns) {
  serviceRuns();
  fake_.connect(3, u"\\\\SYS\\A");
  fake_.connect(24, u"\\\\SYS\\B");
  hvx::np9::cancelAllConnections(true);
  EXPECT_EQ(fake_.callsOf(vxd::VXD_RDR_GET_DRIVE_CONNECTION).size(), 26u);
  EXPECT_EQ(cancelledDrives(), "CX");
  for (const auto& c : fake_.callsOf(vxd::VXD_RDR_CANCEL_CONNECTION)) {
    EXPECT_EQ(c.localName.size(), 2u);
    EXPECT_EQ(c.input[4], 3) << "forced";
  }
  auto codes = fake_.codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], static_cast<DWORD>(vxd::VXD_RDR_CONNECTIONS_CANCELLED));
  EXPECT_EQ(codes.back(), static_cast<DWORD>(vxd::VXD_RDR_SERVICE_ENDING));
  EXPECT_EQ(fake_.slept(), 100u);
  EXPECT_EQ(fake_.connectedDrives(), 0u);
}

TEST_F(Session95Test, WithoutTheServiceNothingIsCancelledOrSent) {
  fake_.connect(3, u"\\\\SYS\\A");
  hvx::np9::cancelAllConnections(true);
  EXPECT_TRUE(fake_.calls().empty());
  serviceRuns();
  hvx::np9::cancelAllConnections(false);  // without the service's end
  EXPECT_EQ(cancelledDrives(), "C");
  EXPECT_EQ(fake_.codes().back(), static_cast<DWORD>(vxd::VXD_RDR_CONNECTIONS_CANCELLED));
  EXPECT_TRUE(fake_.callsOf(vxd::VXD_RDR_SERVICE_ENDING).empty());
  EXPECT_EQ(fake_.slept(), 0u);
}

}  // namespace
