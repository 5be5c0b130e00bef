// setupaid loaded by its Windows names gives the session window's title as string 498.
#include <gtest/gtest.h>

#include <string>

#include "hvxtest.h"
#include "windows.h"

namespace {

TEST(SetupAid, GivesTheSessionWindowTitle) {
  hvx::test::TempRoot root;
  for (const char* name : {"setupaid", "SETUPAID.DLL"}) {
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr) << name << ": " << GetLastError();
    char title[1024];
    int n = LoadStringA(module, 498, title, sizeof title);
    EXPECT_EQ(std::string(title, static_cast<std::size_t>(n)), "Host File Services Session Monitor");
    EXPECT_EQ(LoadStringA(module, 497, title, sizeof title), 0);
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace
