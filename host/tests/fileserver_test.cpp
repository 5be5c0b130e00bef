// The file-server transaction program over raw frames: attach security, datastreams
// reassembled across records, answers by correlation ID with the turn passed back, refused
// lengths, and every transport fault of the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "hostfixture.h"
#include "winappc.h"

namespace {

using hosttest::Bytes;
using hosttest::RawClient;

const char* kUsers = "ALICE SECRET\nNUM 1234\nEXP PW expired\n";

class FileServer : public hosttest::HostTest {
 protected:
  void open(RawClient& client) {
    ASSERT_TRUE(client.connect(host->port()));
    ASSERT_EQ(client.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), 0);
  }
  // One turn: send the datastreams (each framed as the client frames it), take the answers.
  std::vector<Bytes> exchange(RawClient& client, const std::vector<Bytes>& requests,
                              RawClient::End expected = RawClient::End::TURN) {
    for (std::size_t i = 0; i < requests.size(); ++i) client.sendDatastream(requests[i], i + 1 == requests.size());
    std::vector<Bytes> records;
    EXPECT_EQ(client.receive(records), expected);
    return RawClient::datastreams(records);
  }
};

TEST_F(FileServer, AttachChecks) {
  startHost(kUsers);
  struct Case {
    Bytes tp;
    const char* mode;
    bool security;
    const char* user;
    const char* password;
    long sense;
  } cases[] = {
      {hosttest::kFileServerTp, "XFSMODE", true, "ALICE", "SECRET", 0},
      {hosttest::kFileServerTp, "XFSMODE", true, "NUM", "1234", 0},  // no "Q" rule here
      {hosttest::kFileServerTp, "XFSMODE", true, "NUM", "Q1234", AP_SECURITY_NOT_VALID},
      {hosttest::kFileServerTp, "XFSMODE", true, "ALICE", "WRONG", AP_SECURITY_NOT_VALID},
      {hosttest::kFileServerTp, "XFSMODE", true, "NOBODY", "SECRET", AP_SECURITY_NOT_VALID},
      {hosttest::kFileServerTp, "XFSMODE", true, "EXP", "PW", AP_SECURITY_NOT_VALID},
      {hosttest::kFileServerTp, "XFSMODE", false, "", "", AP_SECURITY_NOT_VALID},
      {hosttest::kFileServerTp, "OTHER", true, "ALICE", "SECRET", AP_MODE_NOT_RECOGNIZED},
      {{0x30, 0xF0, 0xF2, 0xC9}, "XFSMODE", true, "ALICE", "SECRET", AP_TP_NAME_NOT_RECOGNIZED},
      {hosttest::kSignOnTp, "XFSMODE", false, "", "", 0},
  };
  for (const Case& c : cases) {
    RawClient client;
    ASSERT_TRUE(client.connect(host->port()));
    EXPECT_EQ(client.attach(c.tp, c.user, c.password, c.security, c.mode), c.sense) << c.user << " " << c.mode;
  }
  std::string log = logText();
  EXPECT_NE(log.find("attach refused: file server security not valid for user=ALICE"), std::string::npos);
  EXPECT_EQ(log.find("SECRET"), std::string::npos);
  EXPECT_EQ(log.find("WRONG"), std::string::npos);
}

TEST_F(FileServer, ExsatAndNoopAcrossRecordsAnsweredInOneTurn) {
  startHost(kUsers, "", {61952, 13488});
  RawClient client;
  open(client);

  // Exsat cut into three records, Noop and a request without reply behind it in a fourth.
  Bytes ex = hosttest::exsat(1, {61952});
  Bytes tail = hosttest::deleteWdhNoReply(2, 5);
  Bytes nop = hosttest::noop(3);
  tail.insert(tail.end(), nop.begin(), nop.end());
  client.sendRecords({Bytes(ex.begin(), ex.begin() + 3), Bytes(ex.begin() + 3, ex.begin() + 21),
                      Bytes(ex.begin() + 21, ex.end()), tail},
                     true);
  std::vector<Bytes> records;
  ASSERT_EQ(client.receive(records), RawClient::End::TURN);
  std::vector<Bytes> replies = RawClient::datastreams(records);
  ASSERT_EQ(replies.size(), 2u);  // nothing for the request that asked for no reply

  hosttest::Header h = hosttest::header(replies[0]);
  EXPECT_EQ(h.correlation, 1u);
  EXPECT_EQ(h.replyId, 0x8009);
  EXPECT_EQ(h.serverId, 0xE002);
  EXPECT_EQ(h.total, replies[0].size());
  ASSERT_EQ(replies[0].size(), 20u + 16 + 4);
  EXPECT_EQ(hosttest::be16(replies[0], 20 + 14), 0x000A);
  EXPECT_EQ(hosttest::be16(replies[0], 20 + 16), 61952);
  EXPECT_EQ(hosttest::be16(replies[0], 20 + 18), 13488);

  h = hosttest::header(replies[1]);
  EXPECT_EQ(h.correlation, 3u);
  EXPECT_EQ(h.replyId, 0x8001);
  EXPECT_EQ(hosttest::be16(replies[1], 22), 0);

  // The conversation goes on: the next turn works the same, also for a datastream of 40000
  // bytes that arrives as a record of 0x7FFF and one of 7237.
  Bytes big = hosttest::noop(5);
  big.resize(40000, 0xAB);
  appcwire::putBe32(big.data(), 40000);
  replies = exchange(client, {hosttest::noop(4), big});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(hosttest::header(replies[0]).correlation, 4u);
  EXPECT_EQ(hosttest::header(replies[1]).correlation, 5u);
  EXPECT_EQ(host->messagesReceived(), 5u);

  std::string log = logText();
  EXPECT_NE(log.find("#1 corr=1 fid=0x0016"), std::string::npos);
  EXPECT_NE(log.find("#3 corr=3 fid=0x0019"), std::string::npos);
}

TEST_F(FileServer, RefusedLengthsAndIncompleteTurns) {
  startHost(kUsers);
  Bytes small = hosttest::noop(1);
  small[3] = 12;  // total length 12
  Bytes huge = hosttest::noop(1);
  appcwire::putBe32(huge.data(), 2 * 1024 * 1024);
  Bytes half = hosttest::noop(1);
  half.resize(14);
  for (const Bytes& request : {small, huge, half}) {
    RawClient client;
    open(client);
    client.sendRecords({request}, true);
    std::vector<Bytes> records;
    EXPECT_EQ(client.receive(records), RawClient::End::ABENDED);
    EXPECT_TRUE(records.empty());
  }
  std::string log = logText();
  EXPECT_NE(log.find("refused a datastream of total length 12"), std::string::npos);
  EXPECT_NE(log.find("refused a datastream of total length 2097152"), std::string::npos);
  EXPECT_NE(log.find("turn with a datastream incomplete"), std::string::npos);
}

TEST_F(FileServer, TransportFaultsAtTheChosenMessage) {
  struct Case {
    const char* script;
    RawClient::End end;
    // checks on the records and datastreams of message 2's turn
    std::function<void(const std::vector<Bytes>&, const std::vector<Bytes>&)> check;
  } cases[] = {
      {"drop 2", RawClient::End::LOST, [](auto& records, auto&) { EXPECT_TRUE(records.empty()); }},
      {"drop-header 2", RawClient::End::LOST,
       [](auto& records, auto&) {
         ASSERT_EQ(records.size(), 1u);
         EXPECT_EQ(records[0].size(), 10u);
       }},
      {"unknown-id 2", RawClient::End::TURN,
       [](auto&, auto& ds) {
         ASSERT_EQ(ds.size(), 2u);
         EXPECT_EQ(hosttest::header(ds[0]).correlation, ~2u);
         EXPECT_EQ(hosttest::header(ds[1]).correlation, 2u);
       }},
      {"split 2 5", RawClient::End::TURN,
       [](auto& records, auto& ds) {
         EXPECT_EQ(records.size(), 5u);  // 24 bytes in records of at most 5
         ASSERT_EQ(ds.size(), 1u);
         EXPECT_EQ(hosttest::header(ds[0]).replyId, 0x8001);
       }},
      {"short-length 2", RawClient::End::TURN,
       [](auto& records, auto&) {
         ASSERT_EQ(records.size(), 1u);
         EXPECT_EQ(appcwire::getBe32(records[0].data()), 12u);
       }},
      {"wrong-reply-id 2 0x8005", RawClient::End::TURN,
       [](auto&, auto& ds) {
         ASSERT_EQ(ds.size(), 1u);
         EXPECT_EQ(hosttest::header(ds[0]).replyId, 0x8005);
         EXPECT_EQ(hosttest::header(ds[0]).correlation, 2u);
       }},
      {"answer 2 code 22", RawClient::End::TURN,
       [](auto&, auto& ds) {
         ASSERT_EQ(ds.size(), 1u);
         EXPECT_EQ(hosttest::header(ds[0]).replyId, 0x8001);
         EXPECT_EQ(hosttest::be16(ds[0], 22), 22);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    startHost(kUsers, c.script);
    RawClient client;
    open(client);
    std::vector<Bytes> first = exchange(client, {hosttest::noop(1)});  // message 1 is untouched
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(hosttest::be16(first[0], 22), 0);
    client.sendDatastream(hosttest::noop(2), true);
    std::vector<Bytes> records;
    EXPECT_EQ(client.receive(records), c.end);
    c.check(records, RawClient::datastreams(records));
    if (c.end == RawClient::End::TURN) {  // and the fault fired once
      std::vector<Bytes> third = exchange(client, {hosttest::noop(3)});
      ASSERT_EQ(third.size(), 1u);
      EXPECT_EQ(hosttest::header(third[0]).total, 24u);
    }
    host->stop();
  }
}

TEST_F(FileServer, ScriptLinesOfTheFileServerAndBadLines) {
  startHost(kUsers, "# comment\nfail-write 3 code 5\nsplit 1\n");
  host->stop();
  hvxhost::HostOptions o;
  o.root = root.path() / "served";
  o.faultsText = "explode 3\n";
  hvxhost::Host bad(o);
  std::string error;
  EXPECT_FALSE(bad.start(&error));
  EXPECT_NE(error.find("explode 3"), std::string::npos);
  o.faultsText = "split 0\n";
  hvxhost::Host bad2(o);
  EXPECT_FALSE(bad2.start(&error));
}

TEST_F(FileServer, ADamagedStoreIsToldOnTheRequestLog) {
  std::filesystem::create_directories(root.path() / "served.store");
  { std::ofstream(root.path() / "served.store" / "hostfs.store") << "torn\n"; }
  startHost(kUsers);
  std::string log = logText();
  EXPECT_NE(log.find("hostfs.store is damaged"), std::string::npos) << log;
  EXPECT_NE(log.find("hostfs.store.damaged"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(root.path() / "served.store" / "hostfs.store.damaged"));
}

}  // namespace
