// The host-system list: from the SNA node with continuation, from the configuration service,
// the remembered credentials kept, and nothing lost when a query fails.
#include <algorithm>

#include "cfgtestenv.h"

namespace {

using ConfigSystems = ConfigTest;

const char* kOfficeStore = R"(CONFIGURATION Office {
  SHARED_FOLDERS { EXTENSION_LIST { EXTENSION = txt } }
  PARTNER_LU { PARTNER_LU_ALIAS = CFGA FQ_PLU_NAME = NETC.CFGA DESCRIPTION = "1 from the service" }
}
CONFIGURATION NodeCfg { SHARED_FOLDERS { } PARTNER_LU { PARTNER_LU_ALIAS = NOTME FQ_PLU_NAME = NET.NOTME DESCRIPTION = 1 } }
)";

std::vector<hvx::sna::PartnerLu> threePartners() {
  return {
      {"HOSTA", "NETA.HOSTA", 7001, "1 first host"},
      {"PRINT", "NETA.PRINT", 7002, "2 printer"},
      {"HOSTCCCC", "NETWORK1.HOSTC", 7003, "1"},
  };
}

TEST_F(ConfigSystems, FromTheNodeWithContinuationKeepingRememberedCredentials) {
  writeStore(kOfficeStore);
  writeNode("NodeCfg", {threePartners()[0]});
  GlobalView::InitConfig();
  ASSERT_EQ(registryList(), std::vector<std::string>{"HOSTA=NETA.HOSTA::"});
  remember("NETA.HOSTA", "USER1", "SECRET1");

  writeNode("NodeCfg", threePartners());
  GlobalView::InitConfig();
  GlobalView view;
  // Blanks are stripped, descriptions not starting with '1' are left out, and the configuration
  // service's partner LUs are not read.
  EXPECT_EQ(systemsOf(view.systems()), (std::vector<std::string>{"HOSTA=NETA.HOSTA", "HOSTCCCC=NETWORK1.HOSTC"}));
  EXPECT_EQ(registryList(), (std::vector<std::string>{"HOSTA=NETA.HOSTA:USER1:SECRET1", "HOSTCCCC=NETWORK1.HOSTC::"}));
  EXPECT_EQ(view.isMx770SharedFoldersEnabled("hostcccc"), 1);
  EXPECT_EQ(view.isMx770SharedFoldersEnabled("PRINT"), 0);
  EXPECT_TRUE(loggedCodes().empty());

  // A node without partner LUs answers an empty list, which is written.
  writeNode("NodeCfg", {});
  GlobalView::InitConfig();
  EXPECT_TRUE(registryList().empty());
}

TEST_F(ConfigSystems, FromTheConfigurationService) {
  writeNode("", {});
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { }
  PARTNER_LU { PARTNER_LU_ALIAS = "  HOSTA  " FQ_PLU_NAME = " NETA.HOSTA " DESCRIPTION = "1 a" }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTB FQ_PLU_NAME = NETA.HOSTB DESCRIPTION = "2 b" }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTC FQ_PLU_NAME = NETA.HOSTC }
  PARTNER_LU { FQ_PLU_NAME = NETA.NOALIAS DESCRIPTION = 1 }
  PARTNER_LU { PARTNER_LU_ALIAS = NODOT FQ_PLU_NAME = NETAHOST DESCRIPTION = 1 }
  PARTNER_LU { PARTNER_LU_ALIAS = EMPTY DESCRIPTION = 1 }
  PARTNER_LU { PARTNER_LU_ALIAS = HALF FQ_PLU_NAME = "NETA." DESCRIPTION = 1 }
  PARTNER_LU { PARTNER_LU_ALIAS = LONG FQ_PLU_NAME = NETWORKID.LONGNAME123 DESCRIPTION = 1 }
})");
  GlobalView::InitConfig();
  GlobalView view;
  EXPECT_EQ(systemsOf(view.systems()), (std::vector<std::string>{"HOSTA=NETA.HOSTA", "=NETA.NOALIAS"}));
  EXPECT_EQ(registryList(), (std::vector<std::string>{"=NETA.NOALIAS::", "HOSTA=NETA.HOSTA::"}));
  EXPECT_EQ(loggedCodes(), (std::vector<std::string>(4, "c024")));

  // The next load keeps what the registry remembered for a system still listed and drops the
  // systems no longer there.
  remember("NETA.HOSTA", "USER1", "SECRET1");
  writeStore(R"(CONFIGURATION Office {
  SHARED_FOLDERS { }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTD FQ_PLU_NAME = NETA.HOSTD DESCRIPTION = 1 }
  PARTNER_LU { PARTNER_LU_ALIAS = HOSTA FQ_PLU_NAME = NETA.HOSTA DESCRIPTION = 1 }
})");
  GlobalView::InitConfig();
  EXPECT_EQ(registryList(), (std::vector<std::string>{"HOSTA=NETA.HOSTA:USER1:SECRET1", "HOSTD=NETA.HOSTD::"}));
}

TEST_F(ConfigSystems, AFailedQueryLosesNothing) {
  writeStore(kOfficeStore);
  writeNode("NodeCfg", threePartners());
  GlobalView::InitConfig();
  remember("NETA.HOSTA", "USER1", "SECRET1");
  const std::vector<std::string> registry = {"HOSTA=NETA.HOSTA:USER1:SECRET1", "HOSTCCCC=NETWORK1.HOSTC::"};
  ASSERT_EQ(registryList(), registry);

  struct Case {
    const char* name;
    const char* missing;  // a library made missing
    std::string code;
  } cases[] = {
      {"no node-operator library", "winndc32.dll", "c022"},
      {"no common service verbs", "wincsv32.dll", "c022"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hvx::win32::setLibraryMissing(c.missing, true);
    auto before = loggedCodes().size();
    GlobalView::InitConfig();
    hvx::win32::setLibraryMissing(c.missing, false);
    GlobalView view;
    EXPECT_EQ(systemsOf(view.systems()), (std::vector<std::string>{"HOSTA=NETA.HOSTA", "HOSTCCCC=NETWORK1.HOSTC"}));
    EXPECT_EQ(registryList(), registry);
    auto codes = loggedCodes();
    EXPECT_EQ(std::vector<std::string>(codes.begin() + static_cast<long>(before), codes.end()),
              std::vector<std::string>{c.code});
  }

  // The configuration service failing between the reload's open and the query: the view that
  // asks keeps its systems and the registry keeps its list.
  writeNode("", {});
  GlobalView copy;
  writeStore("CONFIGURATION Office {");
  copy.fillInSystemNames();
  EXPECT_EQ(systemsOf(copy.systems()), (std::vector<std::string>{"HOSTA=NETA.HOSTA", "HOSTCCCC=NETWORK1.HOSTC"}));
  EXPECT_EQ(registryList(), registry);
  EXPECT_EQ(loggedCodes().back(), "c023");
}

}  // namespace
