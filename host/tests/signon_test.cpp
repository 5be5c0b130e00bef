// The sign-on transaction program: each scripted and checked result, as the client's reply
// walk reads it, and malformed verify records.
#include <gtest/gtest.h>

#include "hostfixture.h"

namespace {

using hosttest::Bytes;
using hosttest::RawClient;

// The reply walk as the client does it: items from byte 6 while the running count (from 1)
// is below L - 4, never past the bytes received.
int replyCode(const Bytes& r) {
  if (r.size() < 6) return -1;
  std::size_t limit = hosttest::be16(r, 2);
  int code = 0;
  std::size_t count = 1, pos = 6;
  while (count + 4 < limit && pos + 2 <= r.size()) {
    std::size_t len = r[pos];
    if (len == 0 || pos + len > r.size()) break;
    std::uint8_t id = r[pos + 1];
    if (id == 0 && len >= 3) code = r[pos + 2];
    if (id == 7 && len >= 3) code = 256 + r[pos + 2];
    if (id == 6)
      for (std::size_t i = pos + 2; i < pos + len; ++i)
        if (r[i]) return 19;
    count += len;
    pos += len;
  }
  return code;
}

const char* kUsers =
    "ALICE SECRET\nNUM 1234\nWARN PW signon=warning\nEXP PW expired\nCODE9 PW signon=code:9\n"
    "BAD6 PW signon=baditem6\nZERO PW signon=zeroitem\nTRUNC PW signon=truncated\n"
    "NOREP PW signon=noreply\nGONE PW signon=drop\nWRONG PW signon=wrongpw\nWHO PW signon=unknown\n";

using SignOn = hosttest::HostTest;

TEST_F(SignOn, EveryResult) {
  startHost(kUsers);
  struct Case {
    const char* user;
    const char* password;
    RawClient::End end;
    int code;  // -1: no reply record
  } cases[] = {
      {"ALICE", "SECRET", RawClient::End::DEALLOCATED, 0},
      {"ALICE", "SECRETS", RawClient::End::DEALLOCATED, 2},
      {"NOBODY", "X", RawClient::End::DEALLOCATED, 1},
      {"NUM", "Q1234", RawClient::End::DEALLOCATED, 0},  // the short-numeric rule
      {"WARN", "ANY", RawClient::End::DEALLOCATED, 21},
      {"EXP", "PW", RawClient::End::DEALLOCATED, 257},
      {"EXP", "NOTPW", RawClient::End::DEALLOCATED, 2},  // the password is checked first
      {"CODE9", "PW", RawClient::End::DEALLOCATED, 9},
      {"BAD6", "PW", RawClient::End::DEALLOCATED, 19},
      {"ZERO", "PW", RawClient::End::DEALLOCATED, 0},  // the walk stops at the empty item
      {"TRUNC", "PW", RawClient::End::DEALLOCATED, 0},
      {"WRONG", "PW", RawClient::End::DEALLOCATED, 2},
      {"WHO", "PW", RawClient::End::DEALLOCATED, 1},
      {"NOREP", "PW", RawClient::End::DEALLOCATED, -1},
      {"GONE", "PW", RawClient::End::LOST, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    RawClient client;
    ASSERT_TRUE(client.connect(host->port()));
    ASSERT_EQ(client.attach(hosttest::kSignOnTp), 0);
    client.sendRecords({hosttest::verifyRecord(c.user, c.password)}, true);
    std::vector<Bytes> records;
    EXPECT_EQ(client.receive(records), c.end);
    if (c.code < 0) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(replyCode(records[0]), c.code);
    if (std::string(c.user) == "TRUNC")
      EXPECT_GT(hosttest::be16(records[0], 2) + 2u, records[0].size());
    else
      EXPECT_EQ(hosttest::be16(records[0], 2) + 2u, records[0].size());
  }
  std::string log = logText();
  EXPECT_NE(log.find("signon user=ALICE result=ok"), std::string::npos);
  EXPECT_NE(log.find("signon user=ALICE result=wrongpw"), std::string::npos);
  EXPECT_EQ(log.find("SECRET"), std::string::npos);  // passwords never reach the log
}

TEST_F(SignOn, MalformedRequestsEndTheConversation) {
  startHost(kUsers);
  Bytes good = hosttest::verifyRecord("ALICE", "SECRET");
  Bytes shortRecord(good.begin(), good.end() - 1);
  Bytes badItem = good;
  badItem[7] = 3;
  Bytes changePassword = good;
  changePassword[5] = 1;
  Bytes badLength = good;
  badLength[3] = 29;
  for (const Bytes& request : {shortRecord, badItem, changePassword, badLength}) {
    RawClient client;
    ASSERT_TRUE(client.connect(host->port()));
    ASSERT_EQ(client.attach(hosttest::kSignOnTp), 0);
    client.sendRecords({request}, true);
    std::vector<Bytes> records;
    EXPECT_EQ(client.receive(records), RawClient::End::ABENDED);
    EXPECT_TRUE(records.empty());
  }
  // Two records before the turn are not a sign-on either.
  RawClient client;
  ASSERT_TRUE(client.connect(host->port()));
  ASSERT_EQ(client.attach(hosttest::kSignOnTp), 0);
  client.sendRecords({good, good}, true);
  std::vector<Bytes> records;
  EXPECT_EQ(client.receive(records), RawClient::End::ABENDED);
  EXPECT_NE(logText().find("signon: malformed request"), std::string::npos);
}

}  // namespace
