// The router's view of the library: every entry point it uses by ordinal, NPGetCaps by name.
#include <gtest/gtest.h>
#include <hvxtest.h>
#include <windows.h>

#include "fakevxd.h"

namespace {

TEST(Ordinals, EveryUsedOrdinalAndNPGetCapsByNameResolve) {
  np9test::ProviderDetached detached;
  hvx::test::TempRoot root;
  HMODULE module = LoadLibraryA("hvxsfnp9.dll");
  ASSERT_NE(module, nullptr);
  for (WORD ordinal : {12, 13, 16, 17, 18, 33, 34, 35, 41, 43, 44, 46, 52}) {
    EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
  }
  for (WORD unused : {11, 14, 15, 19, 53}) {
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(unused)), nullptr) << unused;
  }
  EXPECT_EQ(GetProcAddress(module, "NPGetCaps"), GetProcAddress(module, MAKEINTRESOURCEA(13)));
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
