// The whole stack against the simulated host: sign-on, a work queue on the file-server
// conversation, real requests and replies, and a host that drops the line.
#include <gtest/gtest.h>

#include <fstream>

#include <pibs.h>

#include "hostfixture.h"
#include "picosystemworkqueue.h"
#include "pisysecurity.h"

using namespace commtest;
using Q = PiCoSystemWorkQueue;

namespace {

PiSySecurity signedOn() {
  PiSySecurity security;
  security.setUserId(PiNlString("ALICE"));
  security.setPassword(PiNlString("SECRET1"));
  EXPECT_EQ(security.verifySignOnData(PiNlString(HostWorkstation::kSystem)), 0u);
  return security;
}

unsigned exchange(PiCoSystemWorkQueue& queue, PiBbDataStream& request, PiBbDataStream* reply) {
  PiCoSingleWorkOrder order(&request, reply);
  order.setCorrelationID(queue.getCorrelationID());
  unsigned rc = queue.enq(order);
  if (rc == 0) rc = queue.deqWait(order);
  return rc;
}

}  // namespace

TEST(EndToEnd, QueueExchangesRealRequestsWithTheHost) {
  HostWorkstation station("ALICE SECRET1\n");
  ASSERT_TRUE(station.started()) << station.error;
  std::ofstream(station.served() / "one.txt") << "one";
  std::ofstream(station.served() / "two.txt") << "two!";
  std::filesystem::create_directory(station.served() / "sub");

  PiSySecurity security = signedOn();
  PiCoSystemWorkQueue queue(0);
  PiSySecurity unverified;
  EXPECT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), unverified), Q::RC_NOT_VERIFIED);
  ASSERT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), security), Q::RC_OK);
  EXPECT_EQ(queue.isFullDuplex(), 0u);

  PiBsExsat exsat;
  exsat.ccsidList = {0xF200};
  PiBsExsatReply exsatReply;
  ASSERT_EQ(exsat.makeSendable(), 0u);
  ASSERT_EQ(exchange(queue, exsat, &exsatReply), 0u);
  EXPECT_EQ(exsatReply.getRC(), 0u);

  PiBsListFileAttributesDataStream list;
  list.pathName = PiBsString(u"/");
  list.fileName = PiBsString(u"*");
  list.setCCSID(0xF200);
  PiBbBitStreamList entries;
  PiBsListFileAttributesReply reply(entries);
  ASSERT_EQ(list.makeSendable(), 0u);
  ASSERT_EQ(exchange(queue, list, &reply), 0u);
  EXPECT_EQ(entries.size(), 3u) << "one chained message per entry";
  for (PiBbBitStream* e : entries) delete e;
  EXPECT_GE(station.host().messagesReceived(), 2u);
  EXPECT_EQ(queue.stop(), Q::RC_OK);

  // The same security object starts the queue again on a new conversation.
  ASSERT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), security), Q::RC_OK);
  PiBsExsat again;
  again.ccsidList = {0xF200};
  PiBsExsatReply againReply;
  ASSERT_EQ(again.makeSendable(), 0u);
  EXPECT_EQ(exchange(queue, again, &againReply), 0u);
}

TEST(EndToEnd, HostDroppingTheLineFailsTheOrderWithoutHanging) {
  HostWorkstation station("ALICE SECRET1\n");
  ASSERT_TRUE(station.started()) << station.error;
  PiSySecurity security = signedOn();
  PiCoSystemWorkQueue queue(0);
  ASSERT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), security), Q::RC_OK);
  station.host().stop();
  PiBsExsat exsat;
  exsat.ccsidList = {0xF200};
  PiBsExsatReply reply;
  ASSERT_EQ(exsat.makeSendable(), 0u);
  unsigned rc = exchange(queue, exsat, &reply);
  EXPECT_TRUE(rc == Q::RC_SEND_FAILED || rc == Q::RC_CONVERSATION_FAILED) << rc;
  EXPECT_EQ(queue.stop(), Q::RC_OK);
}

TEST(EndToEnd, ThreadedQueueReceivesOnItsOwnThread) {
  HostWorkstation station("ALICE SECRET1\n");
  ASSERT_TRUE(station.started()) << station.error;
  PiSySecurity security = signedOn();
  PiCoSystemWorkQueue queue(1);
  ASSERT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), security), Q::RC_OK);
  // Each exchange races the receiver thread against the send; enough of them show a receiver
  // that passes the turn before the request went out.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    PiBsExsat exsat;
    exsat.ccsidList = {0xF200};
    PiBsExsatReply reply;
    ASSERT_EQ(exsat.makeSendable(), 0u);
    EXPECT_EQ(exchange(queue, exsat, &reply), 0u);
    EXPECT_EQ(reply.getRC(), 0u);
  }
  EXPECT_EQ(queue.stop(), Q::RC_OK);
}

// The host misbehaves at its second file-server message; the first exchange is sound.
TEST(EndToEnd, HostFaultsOnTheSecondMessage) {
  struct Case {
    const char* fault;
    bool exchanged;      // deqWait answers 0
    unsigned replyCode;  // the reply's code when exchanged
  };
  const Case cases[] = {
      {"unknown-id 2", true, 0},    {"split 2 5", true, 0},
      {"answer 2 code 5", true, 5}, {"wrong-reply-id 2", true, 0x800A},
      {"short-length 2", false, 0}, {"drop-header 2", false, 0},
      {"drop 2", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fault);
    HostWorkstation station("ALICE SECRET1\n", std::string(k.fault) + "\n");
    ASSERT_TRUE(station.started()) << station.error;
    PiSySecurity security = signedOn();
    PiCoSystemWorkQueue queue(0);
    ASSERT_EQ(queue.start(PiNlString(HostWorkstation::kSystem), security), Q::RC_OK);
    for (int message = 1; message <= 2; ++message) {
      PiBsExsat exsat;
      exsat.ccsidList = {0xF200};
      PiBsExsatReply reply;
      ASSERT_EQ(exsat.makeSendable(), 0u);
      unsigned rc = exchange(queue, exsat, &reply);
      if (message == 1 || k.exchanged) {
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(reply.getRC(), message == 1 ? 0u : k.replyCode);
      } else {
        EXPECT_NE(rc, 0u);
      }
    }
    EXPECT_EQ(queue.stop(), Q::RC_OK);
  }
}
