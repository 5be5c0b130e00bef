// The registry tool against the hives that the Win32 layer writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hvxtest.h"
#include "windows.h"

namespace {

using hvx::test::ToolRun;

ToolRun hvxreg(const std::string& root, const std::string& args) {
  // Bounded: a tool that hangs fails the step instead of the whole test program.
  return hvx::test::runTool("hvxreg", "--root '" + root + "' " + args);
}

TEST(HvxregTest, ReadsAndChangesWhatTheSystemStores) {
  hvx::test::TempRoot root;
  const std::string r = root.path().string();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Corvane\\Sys", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const BYTE pw[3] = {0x01, 0xFE, 0x00};
  ASSERT_EQ(RegSetValueExA(key, "Userpw", 0, REG_BINARY, pw, 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Alias", 0, REG_SZ, reinterpret_cast<const BYTE*>("HOST\x01"), 5), ERROR_SUCCESS);

  struct Step {
    const char* args;
    int code;
    const char* output;  // a part of what it prints
  };
  const Step steps[] = {
      {"get 'HKCU\\SOFTWARE\\Corvane\\Sys' userpw", 0, "REG_BINARY 01 fe 00"},
      {"get HKEY_CURRENT_USER/software/corvane/sys Alias", 0, "REG_SZ \"HOST\\x01\""},
      {"set 'HKCU\\Software\\Corvane\\Sys' Userid sz ME", 0, ""},
      {"set 'HKCU\\Software\\Corvane\\Sys' Count dword 42", 0, ""},
      {"set 'HKCU\\Software\\Corvane\\Sys' Count dword x", 2, "usage"},
      {"set 'HKCU\\Software\\Corvane\\Sys' Blob binary '0a:FF 00'", 0, ""},
      {"get 'HKCU\\Software\\Corvane\\Sys' Blob", 0, "REG_BINARY 0a ff 00"},
      {"set 'HKCU\\Software\\Corvane\\Sys' Blob binary -f", 2, "usage"},
      {"set 'HKCU\\Software\\Corvane\\Sys' Blob binary 0a0", 2, "usage"},
      {"get 'HKCU\\Software\\Corvane\\Sys' Blob", 0, "REG_BINARY 0a ff 00"},
      {"list 'HKCU\\Software'", 0, "Count = REG_DWORD 42 (0x0000002a)"},
      {"delete-key 'HKCU\\Software\\Corvane'", 1,
       "hvxreg: cannot delete HKEY_CURRENT_USER\\Software\\Corvane: access is denied (a key with subkeys cannot be "
       "deleted) (5)"},
      {"delete-value 'HKCU\\Software\\Corvane\\Sys' Count", 0, ""},
      {"get 'HKCU\\Software\\Corvane\\Sys' Count", 1,
       "hvxreg: cannot read HKEY_CURRENT_USER\\Software\\Corvane\\Sys Count: there is no such key or value (2)"},
      {"get 'HKXX\\Software' Count", 2, "usage"},
  };
  for (const auto& s : steps) {
    ToolRun run = hvxreg(r, s.args);
    EXPECT_EQ(run.code, s.code) << s.args << "\n" << run.out;
    EXPECT_NE(run.out.find(s.output), std::string::npos) << s.args << "\n" << run.out;
  }
  char buf[8] = {};
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "Userid", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), "ME");  // stored without a NUL
  RegCloseKey(key);
}

TEST(HvxregTest, ADamagedHiveIsReportedByEveryCommandAndLeftAsItIs) {
  hvx::test::TempRoot root;
  const std::string r = root.path().string();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::filesystem::path hive = root.path() / "registry" / "HKEY_CURRENT_USER.hive";
  ASSERT_TRUE(std::filesystem::exists(hive));
  { std::ofstream(hive, std::ios::binary | std::ios::trunc) << "HVXHIVE1 but nothing else"; }
  for (const char* args :
       {"list", "list HKCU", "list 'HKCU\\Software'", "get 'HKCU\\Software\\A' x", "set 'HKCU\\Software\\A' x sz y"}) {
    ToolRun run = hvxreg(r, args);
    EXPECT_EQ(run.code, 1) << args << "\n" << run.out;  // before the change list printed an empty hive, exit 0
    EXPECT_NE(run.out.find("the hive file is damaged; it is left as it is (1009)"), std::string::npos) << args << "\n"
                                                                                                       << run.out;
  }
  std::ifstream in(hive, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "HVXHIVE1 but nothing else");
}

// A change that would write a hive its readers refuse is refused before anything is written.
TEST(HvxregTest, AKeyTooDeepIsRefusedAndEveryEarlierValueStays) {
  hvx::test::TempRoot root;
  const std::string r = root.path().string();
  ASSERT_EQ(hvxreg(r, "set 'HKCU\\Software\\Keep' Value sz kept").code, 0);
  std::string deep = "HKCU";
  for (int i = 0; i < 513; ++i) deep += "\\k";
  ToolRun run = hvxreg(r, "set '" + deep + "' v sz x");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("beyond its limits) (87)"), std::string::npos) << run.out;
  run = hvxreg(r, "get 'HKCU\\Software\\Keep' Value");
  EXPECT_EQ(run.code, 0) << run.out;  // before the change the hive no longer read: every value was lost
  EXPECT_NE(run.out.find("REG_SZ \"kept\""), std::string::npos) << run.out;
}

TEST(HvxregTest, ABadCommandLineShowsTheUsageWithItsExitCodes) {
  hvx::test::TempRoot root;
  for (const char* args :
       {"", "frobnicate HKCU", "get 'HKXX\\Software' v", "set HKCU\\S v qword 1", "delete-key HKCU"}) {
    ToolRun run = hvxreg(root.path().string(), args);
    EXPECT_EQ(run.code, 2) << args;
    EXPECT_NE(run.out.find("hvxreg: "), std::string::npos) << args << "\n" << run.out;
    EXPECT_NE(run.out.find("exit codes: 0 done, 1 the registry refused"), std::string::npos) << run.out;
  }
  EXPECT_EQ(hvxreg(root.path().string(), "--help").code, 0);
}

}  // namespace
