// What one peer can take from the host: conversations that have not signed on cannot lock
// others out, idle ones are closed after their time-out, signed-on conversations have a limit,
// and a client that never passes the turn cannot make the host hold its replies without end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hostfixture.h"
#include "winappc.h"

namespace {

using hosttest::Bytes;
using hosttest::RawClient;

const char* kUsers = "ALICE SECRET\n";

class Limits : public hosttest::HostTest {
 protected:
  // A client that signs on to the file server and gets a Noop answered, or says why not.
  ::testing::AssertionResult serves() {
    RawClient client;
    if (!client.connect(host->port())) return ::testing::AssertionFailure() << "no connection";
    long sense = client.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true);
    if (sense != 0) return ::testing::AssertionFailure() << "attach answered " << sense;
    client.sendDatastream(hosttest::noop(5), true);
    std::vector<Bytes> records;
    if (client.receive(records) != RawClient::End::TURN) return ::testing::AssertionFailure() << "no answer";
    return ::testing::AssertionSuccess();
  }
};

// Before the change 64 such connections blocked every other client until they went away.
TEST_F(Limits, ConversationsThatHaveNotSignedOnLockNobodyOut) {
  attachTimeoutSeconds = 60;  // the allowance alone keeps the host open, well before any time-out
  signOnTimeoutSeconds = 60;
  startHost(kUsers);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 70; ++i) {  // one byte of an attach each
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(c->connect(host->port()));
    c->sendBytes({0x01}, false);
    idle.push_back(std::move(c));
  }
  for (int i = 0; i < 70; ++i) {  // sign-on attaches that never send their request
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(c->connect(host->port()));
    ASSERT_EQ(c->attach(hosttest::kSignOnTp), 0);
    idle.push_back(std::move(c));
  }
  EXPECT_TRUE(serves());
  EXPECT_NE(logText().find("have not signed on; the oldest is closed"), std::string::npos);
}

TEST_F(Limits, IdleConversationsAreClosedAfterTheirTimeOut) {
  attachTimeoutSeconds = 1;
  signOnTimeoutSeconds = 1;
  startHost(kUsers);
  RawClient oneByte, signOn, silent;
  ASSERT_TRUE(oneByte.connect(host->port()));
  oneByte.sendBytes({0x01}, false);
  ASSERT_TRUE(silent.connect(host->port()));
  ASSERT_TRUE(signOn.connect(host->port()));
  ASSERT_EQ(signOn.attach(hosttest::kSignOnTp), 0);
  for (RawClient* c : {&oneByte, &silent, &signOn}) {
    std::vector<Bytes> records;
    EXPECT_EQ(c->receive(records, 5000), RawClient::End::LOST) << "closed within the time-out, not left open";
  }
  std::string log = logText();
  EXPECT_NE(log.find("no valid attach within 1 s"), std::string::npos) << log;
  EXPECT_NE(log.find("signon: no request record within 1 s"), std::string::npos) << log;
  EXPECT_TRUE(serves());
}

TEST_F(Limits, SignedOnConversationsHaveALimit) {
  startHost(kUsers);
  std::vector<std::unique_ptr<RawClient>> open;
  for (std::size_t i = 0; i < hvxhost::kMaxSignedOnConversations; ++i) {
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(c->connect(host->port()));
    ASSERT_EQ(c->attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), 0) << i;
    open.push_back(std::move(c));
  }
  RawClient extra;
  ASSERT_TRUE(extra.connect(host->port()));
  EXPECT_EQ(extra.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), AP_ALLOCATION_FAILURE_RETRY);
  open.pop_back();  // one ends: its place is free again
  EXPECT_TRUE(hvx::test::waitUntil([&] { return static_cast<bool>(serves()); }));
}

// Before the change every reply stayed in memory until the client passed the turn.
TEST_F(Limits, RepliesHeldBackWithoutTheTurnAreBounded) {
  startHost(kUsers, "ioctl 5 data 00\nioctl-excess 65536\n");  // every answer about 64 KB
  RawClient client;
  ASSERT_TRUE(client.connect(host->port()));
  ASSERT_EQ(client.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), 0);
  for (std::uint32_t i = 0; i < 100; ++i) client.sendDatastream(hosttest::ioctl(i + 1, 5), i == 99);
  std::vector<Bytes> records;
  ASSERT_EQ(client.receive(records), RawClient::End::TURN);
  EXPECT_EQ(RawClient::datastreams(records).size(), 100u) << "a few MB are answered as ever";

  for (std::uint32_t i = 0; i < 1000; ++i) client.sendDatastream(hosttest::ioctl(i + 1, 5), false);
  EXPECT_EQ(client.receive(records, 10000), RawClient::End::ABENDED);
  EXPECT_NE(logText().find("held back without the turn"), std::string::npos);
  EXPECT_TRUE(serves());
}

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Frames that each end inside a record: the host keeps less than a record and a frame between
// them (before the change everything received stayed in the buffer).
TEST_F(Limits, FramesEndingInsideRecordsDoNotGrowTheReceiveBuffer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's quarantine keeps freed buffers resident";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's quarantine keeps freed buffers resident";
#endif
#endif
  startHost(kUsers);
  RawClient client;
  ASSERT_TRUE(client.connect(host->port()));
  ASSERT_EQ(client.attach(hosttest::kFileServerTp, "ALICE", "SECRET", true), 0);
  // Writes that ask for no reply (to a handle nobody has), their records cut into frames of an
  // odd size so that every frame ends inside a record.
  Bytes stream;
  for (std::uint32_t i = 0; i < 40; ++i) {
    Bytes ds = hosttest::writeNoReply(i, 0x7777, 30000);
    for (std::size_t at = 0; at < ds.size(); at += 32765) {
      Bytes r = hosttest::record(Bytes(ds.begin() + static_cast<std::ptrdiff_t>(at),
                                       ds.begin() + static_cast<std::ptrdiff_t>(std::min(ds.size(), at + 32765))));
      stream.insert(stream.end(), r.begin(), r.end());
    }
  }
  const std::size_t total = stream.size() * 40;  // about 48 MB
  long before = residentKb();
  for (std::size_t at = 0; at < total; at += 65001) {
    Bytes frame;
    for (std::size_t i = at; i < std::min(total, at + 65001); ++i) frame.push_back(stream[i % stream.size()]);
    client.sendBytes(frame, false);
  }
  client.sendDatastream(hosttest::noop(9), true);
  std::vector<Bytes> answer;
  ASSERT_EQ(client.receive(answer, 30000), RawClient::End::TURN);
  EXPECT_LT(residentKb() - before, 24 * 1024) << "kB grown while 48 MB passed";
}

}  // namespace
