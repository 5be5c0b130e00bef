// The configuration service: store syntax, opening configurations, entries and error messages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "hvxtest.h"
#include "kfgstore.h"
#include "konfig2.h"

namespace {

using hvx::konfig::Store;

void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

const char* kStore = R"(# two configurations
CONFIGURATION "Office" {
  SHARED_FOLDERS {
    CACHE_SIZE = 512
    EXTENSION_LIST {
      EXTENSION = txt
      EXTENSION = "B A\"T"
    }
  }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTA FQ_PLU_NAME = NETA.HOSTA DESCRIPTION = "1 first" }
  OTHER = x
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTB DESCRIPTION = "2 second" }
}
CONFIGURATION Lab { }
)";

TEST(KonfigStore, ParsesAndWritesBackTheSameTree) {
  Store store;
  hvx::konfig::ParseError err;
  ASSERT_TRUE(hvx::konfig::parseStore(kStore, store, err)) << err.line << ": " << err.text;
  ASSERT_EQ(store.configurations.size(), 2u);
  auto* office = store.find("OFFICE");
  ASSERT_NE(office, nullptr);
  auto* list = office->child("shared_folders")->child("EXTENSION_LIST");
  ASSERT_EQ(list->children.size(), 2u);
  EXPECT_EQ(*list->children[1]->value, "B A\"T");

  std::string text = hvx::konfig::writeStore(store);
  Store again;
  ASSERT_TRUE(hvx::konfig::parseStore(text, again, err)) << text;
  EXPECT_EQ(hvx::konfig::writeStore(again), text);
}

TEST(KonfigStore, RefusesMalformedTextWithItsLine) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"CONFIGURATION A {\n  KEY\n}", 3},               // keyword without '=' or block
      {"CONFIGURATION A {\n  KEY = \"open\n}", 2},      // quoted value not closed on its line
      {"CONFIGURATION A {\n  KEY = {\n}", 2},           // no value after '='
      {"CONFIGURATION A {\n  KEY = v\n", 1},            // block not closed
      {"KEY = v\n", 1},                                 // only configurations at the top
      {"CONFIGURATION A { }\nCONFIGURATION a { }", 2},  // the same name twice
      {"CONFIGURATION A { 9KEY = v }", 1},              // keyword starting with a digit
      {"CONFIGURATION A { K = \"\\q\" }", 1},           // unknown escape
      {"CONFIGURATION { }", 1},                         // configuration without a name
  };
  for (const auto& c : cases) {
    Store store;
    hvx::konfig::ParseError err;
    EXPECT_FALSE(hvx::konfig::parseStore(c.text, store, err)) << c.text;
    EXPECT_EQ(err.line, c.line) << c.text << ": " << err.text;
    EXPECT_TRUE(store.configurations.empty());
  }
}

TEST(KonfigStore, LimitsNestingAndValueLength) {
  std::string deep = "CONFIGURATION A {";
  for (int i = 0; i < 40; ++i) deep += " K {";
  for (int i = 0; i < 40; ++i) deep += " }";
  deep += " }";
  Store store;
  hvx::konfig::ParseError err;
  EXPECT_FALSE(hvx::konfig::parseStore(deep, store, err));
  EXPECT_FALSE(hvx::konfig::parseStore("CONFIGURATION A { K = " + std::string(5000, 'x') + " }", store, err));
}

class Konfig2 : public ::testing::Test {
 protected:
  hvx::test::TempRoot root_;
  std::filesystem::path store_ = hvx::konfig::storeFile("C:\\product\\KFGSTORE.DAT");

  KFG_HANDLE product() {
    KFG_HANDLE pi = 0;
    EXPECT_EQ(ProductInfo_create(&pi, "C:\\product\\KFGSTORE.DAT"), 0u);
    EXPECT_NE(pi, 0u);
    return pi;
  }

  // The error number and subtype of the current message of the static queue.
  std::pair<std::string, std::string> lastError() {
    KFG_HANDLE msg = MessageQueue_get(MessageQueue_getStaticMsgQ(0));
    if (msg == 0) return {};
    const char* n = Keyword_getValueOf(msg, "ERROR_NUMBER");
    const char* s = Keyword_getValueOf(msg, "ERROR_SUBTYPE_NUMBER");
    return {n ? n : "", s ? s : ""};
  }
};

TEST_F(Konfig2, StoreLivesUnderTheRootWhateverTheProductDirectory) {
  EXPECT_EQ(store_, root_.path() / "konfig2" / "KFGSTORE.DAT");
  EXPECT_EQ(hvx::konfig::storeFile("/x/y/OTHER.DAT"), root_.path() / "konfig2" / "OTHER.DAT");
  EXPECT_TRUE(hvx::konfig::storeFile("C:\\..").empty());
}

TEST_F(Konfig2, OpenFailuresQueueTheirErrorNumbers) {
  KFG_HANDLE pi = product();
  KFG_HANDLE cfg = 0;
  EXPECT_EQ(Configuration_open(&cfg, pi, "Office"), 2u);
  EXPECT_EQ(lastError(), std::make_pair(std::string("2"), std::string("60")));

  writeFile(store_, "CONFIGURATION Office { K = \"x }");
  EXPECT_EQ(Configuration_open(&cfg, pi, "Office"), 2u);
  EXPECT_EQ(lastError(), std::make_pair(std::string("2"), std::string("62")));

  writeFile(store_, kStore);
  EXPECT_EQ(Configuration_open(&cfg, pi, "Home"), 3u);
  EXPECT_EQ(lastError(), std::make_pair(std::string("3"), std::string("25")));
  EXPECT_EQ(cfg, 0u);

  EXPECT_EQ(Configuration_open(&cfg, pi + 1000, "Office"), 1u);
  EXPECT_EQ(Configuration_open(nullptr, pi, "Office"), 1u);
  EXPECT_EQ(ProductInfo_create(nullptr, "x"), 1u);
  ProductInfo_close(pi);
}

TEST_F(Konfig2, OptionsAreCheckedAgainstTheProductInformation) {
  KFG_HANDLE pi = product();
  EXPECT_NE(ProductInfo_setFileOpenMode(pi, 3), 0u);
  EXPECT_NE(ProductInfo_setConfigOpenOption(pi, 0), 0u);
  EXPECT_NE(ProductInfo_setProcessingOptions(pi, 1, 1, 1), 0u);
  EXPECT_EQ(ProductInfo_setFileOpenMode(pi, 4), 0u);
  EXPECT_EQ(lastError().first, "4");
  ProductInfo_close(pi);
  EXPECT_EQ(ProductInfo_setFileOpenMode(pi, 3), 0u);
  EXPECT_EQ(ProductInfo_setConfigOpenOption(pi, 0), 0u);
  EXPECT_EQ(ProductInfo_setProcessingOptions(pi, 1, 1, 1), 0u);
  EXPECT_EQ(lastError().first, "1");
}

TEST_F(Konfig2, EntriesAreWalkedByKeywordAndDieWithTheConfiguration) {
  writeFile(store_, kStore);
  KFG_HANDLE pi = product();
  KFG_HANDLE cfg = 0;
  ASSERT_EQ(Configuration_open(&cfg, pi, "office"), 0u);
  ProductInfo_close(pi);  // the configuration outlives its product information
  EXPECT_NE(Configuration_getMsgQ(cfg), 0u);

  KFG_HANDLE sf = Configuration_get(cfg, "SHARED_FOLDERS", "");
  ASSERT_NE(sf, 0u);
  EXPECT_STREQ(Keyword_getValueOf(sf, "CACHE_SIZE"), "512");
  EXPECT_EQ(Keyword_getValueOf(sf, "MISSING"), nullptr);
  EXPECT_EQ(Keyword_getValue(sf), nullptr);

  KFG_HANDLE list = Keyword_get(sf, "EXTENSION_LIST", "");
  std::vector<std::string> exts;
  for (KFG_HANDLE e = Keyword_get(list, "EXTENSION", ""); e != 0; e = Keyword_nextOf(e)) {
    exts.push_back(Keyword_getValue(e));
  }
  EXPECT_EQ(exts, (std::vector<std::string>{"txt", "B A\"T"}));

  std::vector<std::string> descriptions;
  for (KFG_HANDLE p = Configuration_get(cfg, "PARTNER_LU", ""); p != 0; p = Keyword_nextOf(p)) {
    descriptions.push_back(Keyword_getValueOf(p, "DESCRIPTION"));
  }
  EXPECT_EQ(descriptions, (std::vector<std::string>{"1 first", "2 second"}));
  EXPECT_EQ(Keyword_getValueOf(Configuration_get(cfg, "OTHER", "x"), "X"), nullptr);
  EXPECT_EQ(Configuration_get(cfg, "OTHER", "y"), 0u);

  Configuration_close(cfg);
  EXPECT_EQ(Configuration_get(cfg, "SHARED_FOLDERS", ""), 0u);
  EXPECT_EQ(Keyword_getValueOf(sf, "CACHE_SIZE"), nullptr);
  EXPECT_EQ(Keyword_nextOf(list), 0u);
}

TEST_F(Konfig2, EachOpenReadsTheStoreAfresh) {
  writeFile(store_, "CONFIGURATION A { SHARED_FOLDERS { CACHE_SIZE = 1 } }");
  KFG_HANDLE pi = product();
  KFG_HANDLE first = 0, second = 0;
  ASSERT_EQ(Configuration_open(&first, pi, "A"), 0u);
  writeFile(store_, "CONFIGURATION A { SHARED_FOLDERS { CACHE_SIZE = 2 } }");
  ASSERT_EQ(Configuration_open(&second, pi, "A"), 0u);
  EXPECT_STREQ(Keyword_getValueOf(Configuration_get(first, "SHARED_FOLDERS", ""), "CACHE_SIZE"), "1");
  EXPECT_STREQ(Keyword_getValueOf(Configuration_get(second, "SHARED_FOLDERS", ""), "CACHE_SIZE"), "2");
  Configuration_close(first);
  Configuration_close(second);
  ProductInfo_close(pi);
}

}  // namespace
