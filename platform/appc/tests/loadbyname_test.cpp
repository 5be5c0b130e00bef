// The node's three libraries as the client binds them: by name through LoadLibraryA and
// GetProcAddress, each entry callable.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "acssvc.h"
#include "hvxtest.h"
#include "linkboot.h"
#include "winappc.h"

namespace {

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(LoadByName, EveryEntryOfTheThreeLibraries) {
  hvx::test::TempRoot root;
  HMODULE appc = LoadLibraryA("wappc32.dll");
  HMODULE csv = LoadLibraryA("WINCSV32.DLL");
  HMODULE node = LoadLibraryA("linkboot.dll");
  ASSERT_NE(appc, nullptr);
  ASSERT_NE(csv, nullptr);
  ASSERT_NE(node, nullptr);

  auto startup = entry<WinAPPCStartupFn>(appc, "WinAPPCStartup");
  auto appcVerb = entry<APPCFn>(appc, "APPC");
  auto service = entry<ACSSVCFn>(csv, "ACSSVC");
  auto status = entry<Product_StatusFn>(node, "Product_Status");
  auto start = entry<Start_ProductFn>(node, "Start_Product");
  auto stop = entry<Stop_ProductFn>(node, "Stop_Product");
  auto active = entry<Get_Active_ConfigurationFn>(node, "Get_Active_Configuration");
  ASSERT_TRUE(startup && appcVerb && service && status && start && stop && active);
  EXPECT_EQ(GetProcAddress(appc, "NoSuchEntry"), nullptr);

  EXPECT_EQ(startup(1, nullptr), 0);
  EXPECT_EQ(status(), 1);  // a fresh workstation: the node is not started
  EXPECT_EQ(start(0), 0);
  EXPECT_EQ(status(), 0);
  TP_STARTED tp;
  std::memset(&tp, 0, sizeof tp);
  tp.opcode = AP_TP_STARTED;
  appcVerb(&tp);
  EXPECT_EQ(tp.primary_rc, AP_OK);
  TP_ENDED end;
  std::memset(&end, 0, sizeof end);
  end.opcode = AP_TP_ENDED;
  std::memcpy(end.tp_id, tp.tp_id, 8);
  appcVerb(&end);
  EXPECT_EQ(end.primary_rc, AP_OK);
  EXPECT_EQ(stop(0), 0);
  EXPECT_EQ(status(), 1);

  const std::uint8_t in[] = {'X', 'F', 'S'};
  std::uint8_t out[3] = {};
  CONVERT v;
  std::memset(&v, 0, sizeof v);
  v.opcode = SV_CONVERT;
  v.char_set = SV_A;
  v.len = 3;
  v.source = in;
  v.target = out;
  service(&v);
  EXPECT_EQ(v.primary_rc, SV_OK);
  EXPECT_EQ(out[0], 0xE7);

  char name[260] = "x";
  active(name, sizeof name);
  EXPECT_STREQ(name, "");

  EXPECT_TRUE(FreeLibrary(appc));
  EXPECT_TRUE(FreeLibrary(csv));
  EXPECT_TRUE(FreeLibrary(node));
}

}  // namespace
