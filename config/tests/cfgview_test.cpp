// Loading the configuration view: extensions, cache size, the configuration name, failed opens
// and snapshots.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "cfgtestenv.h"

namespace {

// Runs a helper program (bounded by timeout(1)); its exit code, and its output in out.
int runHelper(const std::string& name, std::string& out) {
  std::string cmd = "timeout 20 \"" + hvx::test::programPath(name).string() + "\" 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string storeWith(const std::string& sharedFolders, const std::string& name = "Office") {
  return "CONFIGURATION \"" + name + "\" {\n  SHARED_FOLDERS {\n" + sharedFolders + "\n  }\n}\n";
}

using ConfigLoad = ConfigTest;

TEST_F(ConfigLoad, ExtensionsAndCacheSizeFromTheStore) {
  struct Case {
    const char* name;
    std::string sharedFolders;
    std::int32_t cacheSize;
    std::vector<std::string> extensions;
    std::vector<std::string> codes;  // messages 519 logged by the load
  } cases[] = {
      {"no cache size", "EXTENSION_LIST { EXTENSION = txt }", 256, {"TXT"}, {}},
      {"cache size 0", "CACHE_SIZE = 0", 0, {}, {}},
      {"cache size 512", "CACHE_SIZE = \" 512 \"", 512, {}, {}},
      {"not a number", "CACHE_SIZE = 12k", 0, {}, {"c021"}},
      {"negative", "CACHE_SIZE = -5", 0, {}, {"c021"}},
      {"overflow", "CACHE_SIZE = 4294967296", 0, {}, {"c021"}},
      {"just past 32 bits", "CACHE_SIZE = 2147483648", 0, {}, {"c021"}},
      {"wraps to 1 in 32 bits", "CACHE_SIZE = 4294967297", 0, {}, {"c021"}},
      {"empty", "CACHE_SIZE = \"\"", 0, {}, {"c021"}},
      {"duplicates in any case",
       "EXTENSION_LIST { EXTENSION = txt EXTENSION = Bat EXTENSION = TXT EXTENSION = tXt EXTENSION = BAT }",
       256,
       {"TXT", "BAT"},
       {}},
      {"35 characters fit, 36 are skipped",
       "EXTENSION_LIST { EXTENSION = " + std::string(36, 'b') + " EXTENSION = " + std::string(35, 'a') + " }",
       256,
       {std::string(35, 'A')},
       {"c020"}},
      {"no SHARED_FOLDERS entry", "", 256, {}, {"c012", "c012"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string store = c.sharedFolders.empty() ? "CONFIGURATION Office { OTHER = 1 }" : storeWith(c.sharedFolders);
    writeStore(store);
    auto before = loggedCodes().size();
    GlobalView::InitConfig();
    GlobalView view;
    EXPECT_STREQ(view.configName(), "Office");
    EXPECT_EQ(view.cacheSize(), c.cacheSize);
    EXPECT_EQ(view.cachingEnabled(), c.cacheSize != 0);
    EXPECT_EQ(extensionsOf(view), c.extensions);
    auto codes = loggedCodes();
    EXPECT_EQ(std::vector<std::string>(codes.begin() + static_cast<long>(before), codes.end()), c.codes);
  }
}

TEST_F(ConfigLoad, ExtensionsAreConvertedFromCodePage437AndMatchedExactly) {
  // 0x82 is e acute in code page 437; upper-cased it is U+00C9.
  writeStore(storeWith("EXTENSION_LIST { EXTENSION = \"d\x82v\" EXTENSION = txt }"));
  GlobalView::InitConfig();
  EXPECT_EQ(GlobalView::isExtConverted(PiBsString(u"D\u00C9V")), 1);
  EXPECT_EQ(GlobalView::isExtConverted(PiBsString(u"TXT")), 1);
  for (const char16_t* other : {u"TX", u"TXTX", u"txt", u"", u"DEV"}) {
    EXPECT_EQ(GlobalView::isExtConverted(PiBsString(other)), 0);
  }
  GlobalView view;
  EXPECT_EQ(view.getTranslationFlagForExtension(PiBsString(u"TXT")), 1);
}

TEST_F(ConfigLoad, AFailedOpenKeepsThePreviousLists) {
  writeNode("", {});
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { CACHE_SIZE = 64 EXTENSION_LIST { EXTENSION = txt } }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTA FQ_PLU_NAME = NETA.HOSTA DESCRIPTION = "1 file server" }
})");
  GlobalView::InitConfig();
  remember("NETA.HOSTA", "USER1", "SECRET1");
  const std::vector<std::string> registry = {"HOSTA=NETA.HOSTA:USER1:SECRET1"};
  ASSERT_EQ(registryList(), registry);

  const std::string noStore, storeIsAFolder = "(a folder)";
  struct Case {
    const char* name;
    std::string store;  // the store file's text
    std::string code;
    std::string errorNumber;
  } cases[] = {
      {"store missing", noStore, "c006", "60"},
      {"store unreadable", storeIsAFolder, "c005", "61"},
      {"store damaged", "CONFIGURATION Office { SHARED_FOLDERS { }", "c004", "62"},
      {"no such configuration", "CONFIGURATION Home { }", "c014", "25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = hvx::konfig::storeFile("KFGSTORE.DAT");
    std::filesystem::remove_all(file);
    if (c.store == storeIsAFolder) {
      std::filesystem::create_directory(file);
    } else if (c.store != noStore) {
      writeStore(c.store);
    }
    GlobalView::InitConfig();
    GlobalView view;
    EXPECT_EQ(view.cacheSize(), 64);
    EXPECT_EQ(extensionsOf(view), std::vector<std::string>{"TXT"});
    EXPECT_EQ(systemsOf(view.systems()), std::vector<std::string>{"HOSTA=NETA.HOSTA"});
    EXPECT_EQ(registryList(), registry);
    auto log = xelvlog::readMessageLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, 519u);
    EXPECT_EQ(log.back().inserts, (std::vector<std::string>{c.code, c.errorNumber}));
  }

  // No default name either: nothing is opened and nothing changes.
  writeStore("CONFIGURATION Office { }");
  setDefaultConfiguration("");
  GlobalView::InitConfig();
  GlobalView view;
  EXPECT_STREQ(view.configName(), "");
  EXPECT_EQ(view.cacheSize(), 64);
  EXPECT_EQ(registryList(), registry);

  // Nor without HVXCAPI to ask for the default name.
  setDefaultConfiguration("Office");
  hvx::win32::setLibraryMissing("hvxcapi.dll", true);
  GlobalView::InitConfig();
  GlobalView without;
  EXPECT_STREQ(without.configName(), "");
  EXPECT_EQ(extensionsOf(without), std::vector<std::string>{"TXT"});
  EXPECT_EQ(registryList(), registry);
}

TEST_F(ConfigLoad, WithoutTheConfigurationServiceTheRegistryListStays) {
  writeNode("", {});
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTA FQ_PLU_NAME = NETA.HOSTA DESCRIPTION = 1 }
})");
  GlobalView::InitConfig();
  remember("NETA.HOSTA", "USER1", "SECRET1");

  // The service is bound once per process: the reload without it runs in a process of its own.
  ASSERT_TRUE(hvx::setWorkstationSetting("missing_libraries", "konfig2.dll"));
  std::string out;
  ASSERT_EQ(runHelper("cfgreload", out), 0) << out;
  EXPECT_EQ(out, "configuration=\nstore=\\KFGSTORE.DAT\n");
  EXPECT_EQ(registryList(), std::vector<std::string>{"HOSTA=NETA.HOSTA:USER1:SECRET1"});
  auto log = xelvlog::readMessageLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().message, 519u);
  EXPECT_EQ(log.back().inserts, (std::vector<std::string>{"c016", "-1"}));
}

TEST_F(ConfigLoad, ACopyTakenBeforeAReloadStaysAsItWas) {
  writeNode("", {});
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { CACHE_SIZE = 10 EXTENSION_LIST { EXTENSION = old } }
  PARTNER_LU { PARTNER_LU_ALIAS = OLD FQ_PLU_NAME = NET.OLD DESCRIPTION = 1 }
})");
  GlobalView::InitConfig();
  GlobalView before;
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { CACHE_SIZE = 20 EXTENSION_LIST { EXTENSION = new } }
  PARTNER_LU { PARTNER_LU_ALIAS = NEW FQ_PLU_NAME = NET.NEW DESCRIPTION = 1 }
})");
  GlobalView::InitConfig();
  GlobalView after;

  EXPECT_EQ(before.cacheSize(), 10);
  EXPECT_EQ(extensionsOf(before), std::vector<std::string>{"OLD"});
  EXPECT_EQ(systemsOf(before.systems()), std::vector<std::string>{"OLD=NET.OLD"});
  EXPECT_EQ(before.isMx770SharedFoldersEnabled("old"), 1);
  EXPECT_EQ(before.isMx770SharedFoldersEnabled("net.new"), 0);

  EXPECT_EQ(after.cacheSize(), 20);
  EXPECT_EQ(extensionsOf(after), std::vector<std::string>{"NEW"});
  EXPECT_EQ(after.isMx770SharedFoldersEnabled("NET.NEW"), 1);
  EXPECT_EQ(after.isMx770SharedFoldersEnabled("NEW"), 1);
  EXPECT_EQ(after.isMx770SharedFoldersEnabled("NET.OLD"), 0);
  EXPECT_FALSE(after.fromNode());  // never copied
}

TEST_F(ConfigLoad, ConfigurationNameFromTheNodeBeforeTheDefault) {
  writeStore(
      "CONFIGURATION Office { SHARED_FOLDERS { CACHE_SIZE = 1 } }\n"
      "CONFIGURATION NodeCfg { SHARED_FOLDERS { CACHE_SIZE = 2 } }\n");
  writeNode("NodeCfg", {});
  GlobalView::InitConfig();
  {
    GlobalView view;
    EXPECT_STREQ(view.configName(), "NodeCfg");
    EXPECT_EQ(view.cacheSize(), 2);
    EXPECT_FALSE(view.fromNode());  // the singleton's flag is not copied
    EXPECT_NE(std::string(view.storePath()).find("\\KFGSTORE.DAT"), std::string::npos);
  }
  writeNode("", {});
  GlobalView::InitConfig();
  {
    GlobalView view;
    EXPECT_STREQ(view.configName(), "Office");
    EXPECT_EQ(view.cacheSize(), 1);
  }
  // Without LINKBOOT the default name is used as well.
  writeNode("NodeCfg", {});
  hvx::win32::setLibraryMissing("linkboot.dll", true);
  GlobalView::InitConfig();
  GlobalView view;
  EXPECT_STREQ(view.configName(), "Office");
}

}  // namespace
