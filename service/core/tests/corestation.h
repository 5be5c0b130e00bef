// A fresh workstation for the client core's tests: the simulated host in-process, the SNA node
// and the configuration pointing the enabled system "MXHOST" at it, and the user's sign-on
// data remembered; the host's request log read back as the requests' function names.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hvxhost.h>
#include <hvxtest.h>

#include "connectionmanager.h"
#include "hostsession.h"

namespace coretest {

class CoreStation {
 public:
  // faults: the host's fault script; users: its user table.
  explicit CoreStation(const std::string& faults = "", const std::string& users = "ALICE SECRET1\n");
  ~CoreStation();

  bool started() const { return started_; }
  std::string error;
  hvxhost::Host& host() { return *host_; }
  const std::filesystem::path& served() const { return served_; }

  static constexpr const char* kSystem = "MXHOST";

  // A new session for the system (not connected).
  static std::unique_ptr<HostSession> newSession(const char* name = kSystem);
  // The function names of the requests the host received, in order ("Exsat", "CreateWDH", ...).
  std::vector<std::string> requests() const;
  // The names received after the first `from` requests.
  std::vector<std::string> requestsSince(std::size_t from) const;
  // The request log's lines.
  std::vector<std::string> logLines() const;

 private:
  hvx::test::TempRoot root_;
  std::filesystem::path served_;
  std::filesystem::path log_;
  std::unique_ptr<hvxhost::Host> host_;
  bool started_ = false;
};

// One connected session to a fresh station, with folders made on the host.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { start(""); }
  // A new station with this fault script (the old one and its session go first).
  void start(const std::string& faults);
  // What the served root holds at every start.
  virtual void prepare(const std::filesystem::path& served) {}
  // Requests that await no reply travel with the next exchange.
  void flush() { EXPECT_EQ(session->noop(), CLIENT_OK); }
  std::unique_ptr<CoreStation> station;
  std::unique_ptr<HostSession> session;
};

// A manager whose id counter a test may place.
class TestManager : public ConnectionManager {
 public:
  void placeHandleCounter(std::uint32_t last) { lastHandleId = last; }
};

// Every handle-1 and host entry of the session with its count, for count checks.
std::uint32_t heldReferences(const HostSession& session);

}  // namespace coretest
