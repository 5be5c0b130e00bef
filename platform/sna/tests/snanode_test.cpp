// The node configuration file: round trip, partner lookup, and what makes a file corrupt.
#include <gtest/gtest.h>

#include <fstream>

#include "hvxtest.h"
#include "snanode.h"

namespace {

using hvx::sna::NodeConfig;
using hvx::sna::NodeResult;
using hvx::sna::NodeState;

void writeText(const std::string& text) {
  std::ofstream(hvx::sna::nodeConfigPath(), std::ios::binary | std::ios::trunc) << text;
}

TEST(SnaNode, WriteReadRoundTripAndLookup) {
  hvx::test::TempRoot root;
  NodeConfig c;
  c.state = NodeState::PENDING;
  c.pendingQueries = 3;
  c.activeConfiguration = "HVXCFG01";
  c.partners.push_back({"mxhost1", "hvxnet.mxhost1", 40001, "1 MX/770 host"});
  c.partners.push_back({"OTHER", "HVXNET.OTHER", 40002, "2 not for us"});
  ASSERT_EQ(hvx::sna::writeNodeConfig(c), NodeResult::OK);

  NodeConfig r;
  std::string error;
  ASSERT_EQ(hvx::sna::readNodeConfig(r, &error), NodeResult::OK) << error;
  EXPECT_EQ(r.state, NodeState::PENDING);
  EXPECT_EQ(r.pendingQueries, 3u);
  EXPECT_EQ(r.activeConfiguration, "HVXCFG01");
  ASSERT_EQ(r.partners.size(), 2u);
  EXPECT_EQ(r.partners[0].alias, "MXHOST1");
  EXPECT_EQ(r.partners[0].fqName, "HVXNET.MXHOST1");
  EXPECT_EQ(r.partners[0].description, "1 MX/770 host");

  // A name with a dot is a fully qualified name, any other an alias; case does not matter.
  ASSERT_NE(r.findPartner("hvxnet.other"), nullptr);
  EXPECT_EQ(r.findPartner("hvxnet.other")->port, 40002);
  ASSERT_NE(r.findPartner("MxHost1"), nullptr);
  EXPECT_EQ(r.findPartner("MxHost1")->port, 40001);
  EXPECT_EQ(r.findPartner("HVXNET"), nullptr);     // an alias, and there is none of that name
  EXPECT_EQ(r.findPartner("MXHOST1.X"), nullptr);  // a name, not the alias
}

TEST(SnaNode, MissingFileIsAStoppedNode) {
  hvx::test::TempRoot root;
  NodeConfig r;
  r.state = NodeState::ACTIVE;
  EXPECT_EQ(hvx::sna::readNodeConfig(r), NodeResult::MISSING);
  EXPECT_EQ(r.state, NodeState::STOPPED);
  EXPECT_TRUE(r.partners.empty());
}

TEST(SnaNode, CorruptFilesAreRefusedWithTheLine) {
  hvx::test::TempRoot root;
  const char* bad[] = {
      "state=running\n",
      "colour=blue\n",
      "state=active\nno equals sign\n",
      "partner=A;NET.LU;0;1 x\n",
      "partner=A;NET.LU;70000;1 x\n",
      "partner=A;NETLU;4000;1 x\n",  // no dot
      "partner=A;NET.LU.X;4000;1 x\n",
      "partner=A;NET.LONGLUNAME;4000;1 x\n",  // LU name over 8 characters
      "partner=TOOLONGAL;NET.LU;4000;1\n",
      "partner=A;NET.LU;4000\n",  // three fields
      "partner=A;NET.LU;4000;12345678901234567\n",
      "partner=A;NET.LU;4000;1\npartner=a;NET.LU2;4001;1\n",  // duplicate alias
      "pending=1001\n",
      "pending=-1\n",
  };
  for (const char* text : bad) {
    writeText(text);
    NodeConfig r;
    std::string error;
    EXPECT_EQ(hvx::sna::readNodeConfig(r, &error), NodeResult::CORRUPT) << text;
    EXPECT_NE(error.find("line "), std::string::npos) << text;
  }
  writeText("# comment\n\n  state = active  \r\npartner=A;NET.LU;4000;\n");
  NodeConfig ok;
  EXPECT_EQ(hvx::sna::readNodeConfig(ok), NodeResult::OK);
  EXPECT_EQ(ok.state, NodeState::ACTIVE);

  NodeConfig invalid;
  invalid.partners.push_back({"A", "NOTQUALIFIED", 4000, ""});
  EXPECT_EQ(hvx::sna::writeNodeConfig(invalid), NodeResult::CORRUPT);
}

TEST(SnaNode, UpdateKeepsCorruptFilesAndChangesValidOnes) {
  hvx::test::TempRoot root;
  writeText("state=bogus\n");
  bool called = false;
  EXPECT_EQ(hvx::sna::updateNodeConfig([&](NodeConfig&) { return called = true; }), NodeResult::CORRUPT);
  EXPECT_FALSE(called);

  writeText("state=stopped\n");
  EXPECT_EQ(hvx::sna::updateNodeConfig([](NodeConfig& c) {
              c.state = NodeState::ACTIVE;
              return true;
            }),
            NodeResult::OK);
  NodeConfig r;
  ASSERT_EQ(hvx::sna::readNodeConfig(r), NodeResult::OK);
  EXPECT_EQ(r.state, NodeState::ACTIVE);
}

}  // namespace
