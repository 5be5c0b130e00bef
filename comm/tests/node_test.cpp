// Node start in tqmPI_Connect: a missing node library, a stopped node, a failing start and a
// node that is still starting.
#include <gtest/gtest.h>

#include <snanode.h>
#include <windows.h>
#include <xelvlog_reader.h>

#include "hostfixture.h"
#include "pipiconnection.h"

using namespace commtest;

namespace {
void setNode(hvx::sna::NodeState state, unsigned pending, bool startFails) {
  ASSERT_EQ(hvx::sna::updateNodeConfig([&](hvx::sna::NodeConfig& c) {
              c.state = state;
              c.pendingQueries = pending;
              c.startFails = startFails;
              return true;
            }),
            hvx::sna::NodeResult::OK);
}

int connect(PiPiConnection*& connection) {
  PiCoConversationBase base;
  connection = nullptr;
  return tqmPI_Connect(HostWorkstation::kSystem, &base, "ALICE", "SECRET1", &connection);
}
}  // namespace

// First in this program: the node library has not been bound yet.
TEST(NodeStart, MissingNodeLibraryGivesSixAndIsLookedForAgain) {
  HostWorkstation station("ALICE SECRET1\n");
  ASSERT_TRUE(station.started()) << station.error;
  PiPiConnection* connection = nullptr;
  hvx::win32::setLibraryMissing("linkboot.dll", true);
  EXPECT_EQ(connect(connection), 6);
  EXPECT_EQ(connection, nullptr);
  hvx::win32::setLibraryMissing("linkboot.dll", false);
  EXPECT_EQ(connect(connection), 0);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(tqmPI_Disconnect(connection), 0);
}

TEST(NodeStart, NodeStateDecidesWhetherTheConnectionIsMade) {
  struct Case {
    const char* name;
    hvx::sna::NodeState state;
    unsigned pending;
    bool startFails;
    int rc;
  };
  const Case cases[] = {
      {"active", hvx::sna::NodeState::ACTIVE, 0, false, 0},
      {"stopped, start succeeds", hvx::sna::NodeState::STOPPED, 0, false, 0},
      {"stopped, start fails", hvx::sna::NodeState::STOPPED, 0, true, 12},
      {"still starting for a few queries", hvx::sna::NodeState::PENDING, 3, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HostWorkstation station("ALICE SECRET1\n");
    ASSERT_TRUE(station.started()) << station.error;
    setNode(k.state, k.pending, k.startFails);
    PiPiConnection* connection = nullptr;
    EXPECT_EQ(connect(connection), k.rc);
    EXPECT_EQ(connection != nullptr, k.rc == 0);
    tqmPI_Disconnect(connection);
    std::vector<std::vector<std::string>> logged;
    for (const auto& m : xelvlog::readMessageLog()) {
      if (m.component == 129 && m.unit == "pipiintf" && m.message == 520) logged.push_back(m.inserts);
    }
    if (k.rc == 0) {
      EXPECT_TRUE(logged.empty());
    } else {
      EXPECT_EQ(logged, (std::vector<std::vector<std::string>>{{"   c", "0", "0"}}));
    }
  }
}
