// The workstation root follows HVX_ROOT and is created private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "hvxroot.h"
#include "hvxtest.h"

TEST(WorkstationRoot, FollowsEnvironmentAndIsPrivate) {
  hvx::test::TempRoot tmp;
  auto nested = tmp.path() / "ws";
  ::setenv("HVX_ROOT", nested.c_str(), 1);
  EXPECT_EQ(hvx::workstationRoot(), nested);
  auto reg = hvx::workstationDir("registry");
  EXPECT_EQ(reg, nested / "registry");
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(reg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WorkstationRoot, DefaultsUnderHome) {
  hvx::test::TempRoot tmp;
  const char* oldHome = std::getenv("HOME");
  std::string saved = oldHome ? oldHome : "";
  ::unsetenv("HVX_ROOT");
  ::setenv("HOME", tmp.path().c_str(), 1);
  EXPECT_EQ(hvx::workstationRoot(), tmp.path() / ".hvx");
  if (oldHome) ::setenv("HOME", saved.c_str(), 1);
}

TEST(WorkstationRoot, SettingsReadWriteAndDefault) {
  hvx::test::TempRoot tmp;
  EXPECT_EQ(hvx::workstationSetting("oemcp", "437"), "437");
  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "850"));
  ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "932"));
  EXPECT_EQ(hvx::workstationSetting("oemcp", "437"), "932");
  EXPECT_EQ(hvx::workstationSetting("platform", "NT"), "95");
  EXPECT_EQ(hvx::workstationSetting("missing", "x"), "x");
}
