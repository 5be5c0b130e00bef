// Libraries by Windows name (missing libraries, exports by name and ordinal), their string
// tables, and dialogs and message boxes through the prompt hook.
#include <gtest/gtest.h>

#include <fstream>

#include "hvxroot.h"
#include "hvxtest.h"
#include "windows.h"

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { hvx::win32::clearMissingLibraries(); }
  hvx::test::TempRoot root;
};

TEST_F(ModuleTest, LoadByWindowsNameAndFindExports) {
  HMODULE a = LoadLibraryA("HVXW32TESTLIB.DLL");
  ASSERT_NE(a, nullptr) << GetLastError();
  HMODULE b = LoadLibraryA("hvxw32testlib");
  EXPECT_EQ(a, b);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(a, "hvxTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  auto byOrdinal = reinterpret_cast<int (*)()>(GetProcAddress(a, MAKEINTRESOURCE(3)));
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal(), 7);
  // An ordinal whose entry is not exported, an unknown ordinal, a symbol of another library.
  for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCE(5)), static_cast<LPCSTR>(MAKEINTRESOURCE(4)),
                      static_cast<LPCSTR>("malloc")}) {
    EXPECT_EQ(GetProcAddress(a, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_EQ(GetModuleHandleA("hvxw32testlib.dll"), a);
  char path[512];
  DWORD n = GetModuleFileNameA(a, path, sizeof path);
  ASSERT_GT(n, 0u);
  std::string p(path, n);
  EXPECT_EQ(p, (hvx::libraryDir() / "hvxw32testlib.dll").string());
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(a, small, sizeof small), 4u);
  EXPECT_STREQ(small, p.substr(0, 3).c_str());

  char text[8];
  EXPECT_EQ(LoadStringA(a, 101, text, sizeof text), 7);
  EXPECT_STREQ(text, "A longe");
  EXPECT_EQ(LoadStringA(a, 555, text, sizeof text), 0);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_TRUE(FreeLibrary(a));
}

TEST_F(ModuleTest, MissingLibraries) {
  EXPECT_EQ(LoadLibraryA("nosuchlib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  hvx::win32::setLibraryMissing("hvxw32testlib.dll", true);
  EXPECT_EQ(LoadLibraryA("HvxW32TestLib"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  hvx::win32::setLibraryMissing("hvxw32testlib", false);
  HMODULE m = LoadLibraryA("hvxw32testlib.dll");
  EXPECT_NE(m, nullptr);
  FreeLibrary(m);

  ASSERT_TRUE(hvx::setWorkstationSetting("missing_libraries", "wappc32.dll, HVXW32TESTLIB.dll"));
  EXPECT_EQ(LoadLibraryA("hvxw32testlib.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

class DialogTest : public ModuleTest {
 protected:
  void SetUp() override {
    module = LoadLibraryA("hvxw32testlib.dll");
    ASSERT_NE(module, nullptr);
    hvx::win32::clearPromptLog();
  }
  void TearDown() override {
    hvx::win32::setPromptHook({});
    FreeLibrary(module);
    ModuleTest::TearDown();
  }
  HMODULE module = nullptr;
};

// A dialog procedure in the manner of a sign-on dialog: fills and limits its fields on
// creation, reads them on OK, ends with 0 on Cancel, stays open on Help.
struct Record {
  std::string user = "OLDUSER";
  std::string password;
  int destroyed = 0;
};

INT_PTR testProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  static Record* record = nullptr;
  switch (msg) {
    case WM_INITDIALOG:
      record = reinterpret_cast<Record*>(lParam);
      ShowWindow(GetDlgItem(dlg, 14), SW_HIDE);
      SetWindowTextA(dlg, "Sign on to HOST1");
      SendDlgItemMessageA(dlg, 11, EM_LIMITTEXT, 10, 0);
      SendDlgItemMessageA(dlg, 13, EM_LIMITTEXT, 10, 0);
      SetDlgItemTextA(dlg, 11, record->user.c_str());
      SetFocus(GetDlgItem(dlg, 13));
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          char buf[20];
          GetDlgItemTextA(dlg, 11, buf, sizeof buf);
          record->user = buf;
          GetDlgItemTextA(dlg, 13, buf, sizeof buf);
          record->password = buf;
          EndDialog(dlg, 1);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        case 99: WinHelpA(dlg, "help.hlp", HELP_CONTEXT, 8600); return TRUE;
      }
      return FALSE;
    case WM_DESTROY: ++record->destroyed; return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, ScriptedAnswersGoThroughTheDialogProcedure) {
  unsigned long helpTopic = 0;
  hvx::win32::PromptHook hook;
  hook.dialog = [](hvx::win32::PromptDialog& d) {
    if (d.round == 0) return 99;  // Help first: the dialog stays open
    EXPECT_TRUE(d.type(11, "NEWUSER-TOO-LONG"));
    EXPECT_TRUE(d.type(13, "secret"));
    EXPECT_FALSE(d.type(14, "x"));  // hidden
    return IDOK;
  };
  hook.help = [&](const hvx::win32::PromptHelp& h) { helpTopic = h.data; };
  hvx::win32::setPromptHook(hook);
  Record rec;
  EXPECT_EQ(DialogBoxParamA(module, "testdlg", nullptr, testProc, reinterpret_cast<LPARAM>(&rec)), 1);
  EXPECT_EQ(rec.user, "NEWUSER-TO");  // cut at the 10-character limit
  EXPECT_EQ(rec.password, "secret");
  EXPECT_EQ(rec.destroyed, 1);
  EXPECT_EQ(helpTopic, 8600u);

  auto shown = hvx::win32::promptLog();
  ASSERT_EQ(shown.size(), 2u);
  const auto& first = shown[0].dialog;
  EXPECT_EQ(first.caption, "Sign on to HOST1");
  EXPECT_EQ(first.control(11)->text, "OLDUSER");
  EXPECT_EQ(first.control(11)->limit, 10u);
  EXPECT_FALSE(first.control(14)->visible);
  EXPECT_EQ(first.focusId, 13);
  EXPECT_EQ(shown[0].answer, 99);
  EXPECT_EQ(shown[1].answer, IDOK);
  EXPECT_EQ(shown[1].dialog.control(11)->text, "NEWUSER-TO");
  EXPECT_EQ(shown[1].dialog.control(13)->text, "******");  // the log never holds the password
}

TEST_F(DialogTest, NobodyToAnswerMeansCancel) {
  Record rec;
  EXPECT_EQ(DialogBoxParamA(module, "TESTDLG", nullptr, testProc, reinterpret_cast<LPARAM>(&rec)), 0);
  EXPECT_EQ(rec.user, "OLDUSER");
  EXPECT_EQ(DialogBoxParamA(module, "NODLG", nullptr, testProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, "TESTDLG", nullptr, testProc, 0), -1);

  struct Case {
    UINT type;
    int answer;
  };
  for (Case c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDCANCEL}, Case{MB_YESNO | MB_ICONQUESTION, IDNO},
                 Case{MB_ABORTRETRYIGNORE, IDABORT}, Case{MB_YESNOCANCEL, IDCANCEL}}) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << c.type;
  }
  hvx::win32::PromptHook hook;
  hook.messageBox = [](const hvx::win32::PromptMessageBox& b) { return b.text == "Retry?" ? IDRETRY : IDCANCEL; };
  hvx::win32::setPromptHook(hook);
  EXPECT_EQ(MessageBoxA(nullptr, "Retry?", "Title", MB_RETRYCANCEL), IDRETRY);
}

}  // namespace
