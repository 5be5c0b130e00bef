// LINKBOOT: node state, start, stop and the active configuration, as the node file says.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "hvxtest.h"
#include "linkboot.h"
#include "snanode.h"

namespace {

using hvx::sna::NodeConfig;
using hvx::sna::NodeState;

void writeText(const std::string& text) {
  std::ofstream(hvx::sna::nodeConfigPath(), std::ios::binary | std::ios::trunc) << text;
}

NodeState stateNow() {
  NodeConfig c;
  hvx::sna::readNodeConfig(c);
  return c.state;
}

TEST(Linkboot, StartStopAndStatus) {
  hvx::test::TempRoot root;
  EXPECT_EQ(Product_Status(), 1);  // no configuration: not started
  writeText("state=stopped\npartner=MXHOST;NET.MXHOST;4000;1 host\n");
  EXPECT_EQ(Product_Status(), 1);
  EXPECT_EQ(Start_Product(0), 0);
  EXPECT_EQ(Product_Status(), 0);
  EXPECT_EQ(Start_Product(0), 0);  // already active
  EXPECT_EQ(Stop_Product(0), 0);
  EXPECT_EQ(Product_Status(), 1);
  NodeConfig c;
  ASSERT_EQ(hvx::sna::readNodeConfig(c), hvx::sna::NodeResult::OK);
  EXPECT_EQ(c.partners.size(), 1u);  // start and stop keep the partners
}

TEST(Linkboot, ScriptedStartFailureAndPendingNode) {
  hvx::test::TempRoot root;
  writeText("state=stopped\nstart=fail\n");
  EXPECT_EQ(Start_Product(0), 2);
  EXPECT_EQ(stateNow(), NodeState::STOPPED);

  writeText("state=pending\npending=3\n");
  EXPECT_EQ(Product_Status(), 2);
  EXPECT_EQ(Product_Status(), 2);
  EXPECT_EQ(Product_Status(), 0);  // the third query finds it active
  EXPECT_EQ(Product_Status(), 0);

  writeText("state=garbage\n");
  EXPECT_EQ(Product_Status(), 1);
  EXPECT_EQ(Start_Product(0), 2);
}

TEST(Linkboot, ActiveConfigurationName) {
  hvx::test::TempRoot root;
  char name[260];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(Get_Active_Configuration(name, sizeof name), 0);
  EXPECT_STREQ(name, "");  // no node configuration
  writeText("state=active\nconfiguration=HVXCFG01\n");
  Get_Active_Configuration(name, sizeof name);
  EXPECT_STREQ(name, "HVXCFG01");
  // Exactly fitting, one too long for the caller's room, and a file that is itself unreadable.
  std::memset(name, 'x', sizeof name);
  Get_Active_Configuration(name, 9);
  EXPECT_STREQ(name, "HVXCFG01");
  std::memset(name, 'x', sizeof name);
  Get_Active_Configuration(name, 8);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(name[1], 'x');  // nothing written past the room given
  writeText("state=active\nconfiguration=" + std::string(259, 'C') + "\n");
  Get_Active_Configuration(name, sizeof name);
  EXPECT_EQ(std::strlen(name), 259u);
  writeText("state=active\nconfiguration=" + std::string(260, 'C') + "\n");
  Get_Active_Configuration(name, sizeof name);
  EXPECT_STREQ(name, "");
}

}  // namespace
