// hvxkonfig: edits that the configuration service reads back, and refused input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hvxroot.h"
#include "hvxtest.h"
#include "kfgstore.h"

namespace {

// Runs the tool (bounded by timeout(1)); its exit code, and its output in *out.
int tool(const std::string& args, std::string* out = nullptr) {
  hvx::test::ToolRun run = hvx::test::runTool("hvxkonfig", args, 20);
  if (out != nullptr) *out = run.out;
  return run.code;
}

hvx::konfig::Store readBack() {
  hvx::konfig::Store store;
  hvx::konfig::ParseError err;
  EXPECT_EQ(hvx::konfig::loadStore(hvx::konfig::storeFile("KFGSTORE.DAT"), store, err), hvx::konfig::LoadResult::OK)
      << err.text;
  return store;
}

TEST(HvxKonfig, EditsAreReadBackByTheService) {
  hvx::test::TempRoot root;
  ASSERT_EQ(tool("set Office SHARED_FOLDERS/CACHE_SIZE 512"), 0);
  ASSERT_EQ(tool("set Office SHARED_FOLDERS/CACHE_SIZE 128"), 0);
  ASSERT_EQ(tool("add Office SHARED_FOLDERS/EXTENSION_LIST/EXTENSION TXT"), 0);
  ASSERT_EQ(tool("add Office SHARED_FOLDERS/EXTENSION_LIST/EXTENSION BAT"), 0);
  ASSERT_EQ(tool("add Office PARTNER_LU PARTNER_LU_ALIAS=HOSTA FQ_PLU_NAME=NETA.HOSTA \"DESCRIPTION=1 a host\""), 0);
  ASSERT_EQ(tool("remove Office SHARED_FOLDERS/EXTENSION_LIST/EXTENSION TXT"), 0);

  auto store = readBack();
  auto* office = store.find("Office");
  ASSERT_NE(office, nullptr);
  auto* sf = office->child("SHARED_FOLDERS");
  EXPECT_EQ(*sf->child("CACHE_SIZE")->value, "128");
  auto& exts = sf->child("EXTENSION_LIST")->children;
  ASSERT_EQ(exts.size(), 1u);
  EXPECT_EQ(*exts[0]->value, "BAT");
  EXPECT_EQ(*office->child("PARTNER_LU")->child("DESCRIPTION")->value, "1 a host");

  std::string out;
  EXPECT_EQ(tool("show Office", &out), 0);
  EXPECT_NE(out.find("CACHE_SIZE = 128"), std::string::npos) << out;
  EXPECT_EQ(tool("check"), 0);
}

TEST(HvxKonfig, RefusesBadInputAndNeverWritesOverADamagedStore) {
  hvx::test::TempRoot root;
  EXPECT_EQ(tool("set Office BAD-KEY/X 1"), 2);
  EXPECT_EQ(tool("remove Office SHARED_FOLDERS"), 1);  // no such configuration
  EXPECT_EQ(tool("frobnicate"), 2);

  const std::string damaged = "CONFIGURATION Office { A = \"open\n}";
  { std::ofstream(hvx::konfig::storeFile("KFGSTORE.DAT")) << damaged; }
  std::string out;
  EXPECT_EQ(tool("check", &out), 1);
  EXPECT_NE(out.find(":1:"), std::string::npos) << out;
  EXPECT_EQ(tool("set Office A 1"), 1);
  std::ifstream in(hvx::konfig::storeFile("KFGSTORE.DAT"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, damaged);
}

TEST(HvxKonfig, AnEditTheServiceCouldNotReadIsNotWritten) {
  hvx::test::TempRoot root;
  ASSERT_EQ(tool("set Office SHARED_FOLDERS/CACHE_SIZE 64"), 0);
  std::string deep = "A";
  for (int i = 0; i < 40; ++i) deep += "/A";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"value past the store's limit", "set Office SHARED_FOLDERS/CACHE_SIZE " + std::string(5000, '9')},
      {"entries nested past the store's limit", "set Office " + deep + " 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool(c.args), 1);
    auto store = readBack();  // still readable, with the last good edit
    auto* office = store.find("Office");
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(*office->child("SHARED_FOLDERS")->child("CACHE_SIZE")->value, "64");
    EXPECT_EQ(office->child("A"), nullptr);
  }
}

// A value with a line break once became a second line of the workstation settings (there it
// changed the scramble key, so remembered passwords no longer read back).
TEST(HvxKonfig, ValuesWithControlCharactersAreRefusedAndNothingIsWritten) {
  hvx::test::TempRoot root;
  ASSERT_EQ(tool("default Office"), 0);
  const std::filesystem::path settings = root.path() / "workstation.conf";
  std::ifstream before(settings);
  const std::string kept((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  for (const char* args : {"default \"$(printf 'Evil\\nscramble_key=1')\"", "default \"$(printf 'Tab\\there')\"",
                           "set Office SHARED_FOLDERS/CACHE_SIZE \"$(printf '1\\n2')\""}) {
    std::string out;
    EXPECT_EQ(tool(args, &out), 2) << args;
    EXPECT_NE(out.find("holds a control character (0x"), std::string::npos) << out;
    EXPECT_NE(out.find("exit codes:"), std::string::npos) << out;
  }
  std::ifstream after(settings);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), kept);
  EXPECT_EQ(hvx::workstationSetting("default_configuration", ""), "Office");
  EXPECT_FALSE(hvx::setWorkstationSetting("default_configuration", "a\nb")) << "the setting writer refuses it too";
}

}  // namespace
