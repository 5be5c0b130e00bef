// A conversation allocated from a test's client to its scripted partner.
#pragma once

#include <gtest/gtest.h>

#include <future>

#include "client.h"
#include "hvxtest.h"
#include "partner.h"

namespace apptest {

class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeNode(partner.port());
    ASSERT_EQ(client.start(), AP_OK);
    auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
    ALLOCATE a = client.allocate("MXHOST");
    ASSERT_EQ(a.primary_rc, AP_OK) << std::hex << a.secondary_rc;
    ASSERT_TRUE(accepted.get());
  }
  void TearDown() override { client.end(AP_TP_HARD); }

  // Receives one whole logical record with fill LL in pieces of at most maxLen bytes; the
  // what-received of each piece goes to whats.
  std::vector<std::uint8_t> receiveRecord(std::uint16_t maxLen, std::vector<std::uint16_t>& whats,
                                          std::uint8_t status = AP_STATUS_WITH_DATA) {
    std::vector<std::uint8_t> all, piece;
    for (int i = 0; i < 200; ++i) {
      RECEIVE_AND_WAIT r = client.receive(piece, maxLen, true, AP_FILL_LL, status);
      EXPECT_EQ(r.primary_rc, AP_OK) << std::hex << r.secondary_rc;
      if (r.primary_rc != AP_OK) break;
      whats.push_back(r.what_rcvd);
      all.insert(all.end(), piece.begin(), piece.end());
      if (r.what_rcvd != AP_DATA_INCOMPLETE) break;
    }
    return all;
  }

  hvx::test::TempRoot root;
  TestPartner partner;
  Client client;
  appcwire::WireAttach attach;
  // A verb that blocks past this fails instead of hanging the test.
  Watchdog watchdog{std::chrono::seconds(30), [this] { partner.abort(); }};
};

inline std::vector<std::uint8_t> concat(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace apptest
