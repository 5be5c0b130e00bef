// An in-process host on a free loopback port, in a fresh workstation root, for one test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "hvxhost.h"
#include "hvxtest.h"
#include "rawclient.h"

namespace hosttest {

class HostTest : public ::testing::Test {
 protected:
  void startHost(const std::string& users, const std::string& faults = "", std::vector<std::uint16_t> ccsids = {}) {
    hvxhost::HostOptions o;
    o.root = root.path() / "served";
    o.usersText = users;
    o.faultsText = faults;
    o.logFile = root.path() / "requests.log";
    o.exsatCcsids = std::move(ccsids);
    o.attachTimeoutSeconds = attachTimeoutSeconds;
    o.signOnTimeoutSeconds = signOnTimeoutSeconds;
    host = std::make_unique<hvxhost::Host>(o);
    std::string error;
    ASSERT_TRUE(host->start(&error)) << error;
  }
  std::string logText() const {
    std::ifstream in(root.path() / "requests.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void TearDown() override {
    if (host) host->stop();
  }

  hvx::test::TempRoot root;
  std::unique_ptr<hvxhost::Host> host;
  std::uint32_t attachTimeoutSeconds = 10;
  std::uint32_t signOnTimeoutSeconds = 10;
};

}  // namespace hosttest
