// LINKBOOT: the node's state, start and stop, and its active configuration, kept in the node
// configuration under the workstation root.
#include "linkboot.h"

#include <algorithm>
#include <cstring>

#include "snanode.h"

using hvx::sna::NodeConfig;
using hvx::sna::NodeResult;
using hvx::sna::NodeState;

extern "C" int Product_Status(void) {
  int answer = 1;
  NodeResult rc = hvx::sna::updateNodeConfig([&](NodeConfig& c) {
    switch (c.state) {
      case NodeState::ACTIVE: answer = 0; return false;
      case NodeState::STOPPED: answer = 1; return false;
      case NodeState::PENDING:
        // Each query counts one down; the last one finds the node active.
        if (c.pendingQueries > 0) --c.pendingQueries;
        if (c.pendingQueries == 0) {
          c.state = NodeState::ACTIVE;
          answer = 0;
        } else {
          answer = 2;
        }
        return true;
    }
    return false;
  });
  return rc == NodeResult::OK ? answer : 1;
}

extern "C" int Start_Product(int /*options*/) {
  bool failed = false;
  NodeResult rc = hvx::sna::updateNodeConfig([&](NodeConfig& c) {
    if (c.state == NodeState::ACTIVE) return false;
    if (c.startFails) {
      failed = true;
      return false;
    }
    c.state = NodeState::ACTIVE;
    c.pendingQueries = 0;
    return true;
  });
  return rc == NodeResult::OK && !failed ? 0 : 2;
}

extern "C" int Stop_Product(int /*options*/) {
  NodeResult rc = hvx::sna::updateNodeConfig([](NodeConfig& c) {
    c.state = NodeState::STOPPED;
    c.pendingQueries = 0;
    return true;
  });
  return rc == NodeResult::OK ? 0 : 2;
}

extern "C" int Get_Active_Configuration(char* name, std::uint32_t size) {
  if (!name || size == 0) return 0;
  name[0] = '\0';
  NodeConfig c;
  if (hvx::sna::readNodeConfig(c) != NodeResult::OK) return 0;
  if (c.activeConfiguration.size() >= size) return 0;
  std::memcpy(name, c.activeConfiguration.data(), c.activeConfiguration.size());
  name[c.activeConfiguration.size()] = '\0';
  return 0;
}
