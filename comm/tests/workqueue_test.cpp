// The work queue against fake datastreams over a scripted conversation: matching by
// correlation ID, chained replies, orders without a reply, failures, restart, threaded mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <hvxtest.h>

#include "fakes.h"

using namespace commtest;
using Q = PiCoSystemWorkQueue;

namespace {

struct Exchange {
  FakeRequest request;
  FakeReply reply;
  PiCoSingleWorkOrder order{&request, &reply};
  explicit Exchange(std::uint32_t id) { order.setCorrelationID(id); }
};

class WorkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conversation = new ScriptedConversation;
    ASSERT_EQ(queue.startConnected(conversation), Q::RC_OK);
  }
  TestQueue queue;
  ScriptedConversation* conversation = nullptr;  // owned by the queue
};

// Runs f on its own thread; a call that does not return within 20 s ends the test program
// with a message instead of hanging it.
template <class F>
auto bounded(F f) {
  using R = decltype(f());
  auto done = std::make_shared<std::promise<R>>();
  auto result = done->get_future();
  std::thread([done, f]() mutable { done->set_value(f()); }).detach();
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "a queue call did not return within 20 s\n");
    std::abort();
  }
  return result.get();
}

}  // namespace

TEST_F(WorkQueueTest, RepliesOutOfOrderWithAnUnknownIdBetweenReachTheirOrders) {
  Exchange a(1), b(2), c(3);
  for (Exchange* e : {&a, &b, &c}) ASSERT_EQ(queue.enq(e->order), Q::RC_OK);
  Bytes expected;
  for (Exchange* e : {&a, &b, &c}) {
    Bytes wire = e->request.wire();
    expected.insert(expected.end(), wire.begin(), wire.end());
  }
  EXPECT_EQ(conversation->clientSent(), expected);

  for (const Bytes& m :
       {message(3, {0x30, 0x31}), message(99, Bytes(37, 0xEE)), message(1, {0x10}), message(2, {0x20, 0x21, 0x22})}) {
    conversation->hostSends(m);
  }
  EXPECT_EQ(queue.deqWait(b.order), Q::RC_OK);
  EXPECT_EQ(conversation->pendingHostBytes(), 0u);
  EXPECT_EQ(queue.query(a.order), Q::RC_COMPLETED);
  EXPECT_EQ(queue.query(a.order), Q::RC_COMPLETED) << "query leaves the order filed";
  EXPECT_EQ(queue.deqQuery(c.order), Q::RC_OK);
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_OK);
  EXPECT_EQ(a.reply.bodies, (std::vector<Bytes>{{0x10}}));
  EXPECT_EQ(b.reply.bodies, (std::vector<Bytes>{{0x20, 0x21, 0x22}}));
  EXPECT_EQ(c.reply.bodies, (std::vector<Bytes>{{0x30, 0x31}}));
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_UNKNOWN_ORDER) << "removed by the first deq";
}

TEST_F(WorkQueueTest, ChainedReplyKeepsItsOrderOutstandingUntilTheLastMessage) {
  Exchange a(7), b(8);
  ASSERT_EQ(queue.enq(a.order), Q::RC_OK);
  ASSERT_EQ(queue.enq(b.order), Q::RC_OK);
  conversation->hostSends(message(7, {0x01, 0xA1}));
  conversation->hostSends(message(8, {0x00}));
  conversation->hostSends(message(7, {0x00, 0xA2}));
  ASSERT_EQ(queue.deqWait(b.order), Q::RC_OK);
  EXPECT_EQ(queue.deqQuery(a.order), Q::RC_IN_PROGRESS) << "first part in, more announced";
  ASSERT_EQ(queue.deqWait(a.order), Q::RC_OK);
  EXPECT_EQ(a.reply.bodies, (std::vector<Bytes>{{0x01, 0xA1}, {0x00, 0xA2}}));
}

TEST_F(WorkQueueTest, OrderWithoutReplyCompletesOnSendAndNeverReads) {
  FakeRequest request;
  PiCoSingleWorkOrder order(&request, nullptr);
  order.setCorrelationID(5);
  ASSERT_EQ(queue.enq(order), Q::RC_OK);
  EXPECT_EQ(queue.query(order), Q::RC_COMPLETED);
  // Nothing is scripted: a read would fail the call.
  EXPECT_EQ(queue.deqWait(order), Q::RC_OK);
  EXPECT_EQ(conversation->clientSent(), request.wire());
}

TEST_F(WorkQueueTest, AlternateReplyTakesTheMessageOfItsFunctionOnce) {
  FakeRequest request;
  FakeReply normal, alternate;
  PiBbWorkOrderAlternate order(&request, &normal, &alternate, 0x8002);
  order.setCorrelationID(4);
  alternate.setCorrelationID(4);
  ASSERT_EQ(queue.enq(order), Q::RC_OK);
  conversation->hostSends(message(4, {0x00, 0x42}, 0x8002));
  EXPECT_EQ(queue.deqWait(order), Q::RC_OK);
  EXPECT_EQ(alternate.bodies, (std::vector<Bytes>{{0x00, 0x42}}));
  EXPECT_TRUE(normal.bodies.empty());
  EXPECT_EQ(order.getReceiveDataStream(), &alternate);
  EXPECT_EQ(order.checkAlternateDS(0x8002), nullptr) << "the switch happens once";
}

TEST_F(WorkQueueTest, ShortReplyBodyRestIsDroppedAndTheNextHeaderIsReadInPlace) {
  Exchange a(1), b(2);
  a.reply.shortBy = 3;
  ASSERT_EQ(queue.enq(a.order), Q::RC_OK);
  ASSERT_EQ(queue.enq(b.order), Q::RC_OK);
  conversation->hostSends(message(1, {0x00, 1, 2, 3, 4, 5}));
  conversation->hostSends(message(2, {0x00, 9}));
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_OK);
  EXPECT_EQ(a.reply.bodies, (std::vector<Bytes>{{0x00, 1, 2}}));
  EXPECT_EQ(queue.deqWait(b.order), Q::RC_OK);
  EXPECT_EQ(b.reply.bodies, (std::vector<Bytes>{{0x00, 9}}));
}

TEST_F(WorkQueueTest, ReplyThatHandsOutNoBitStreamsFailsItsOrderOnly) {
  Exchange a(1), b(2);
  a.reply.nullList = true;
  ASSERT_EQ(queue.enq(a.order), Q::RC_OK);
  ASSERT_EQ(queue.enq(b.order), Q::RC_OK);
  conversation->hostSends(message(1, {0x00, 1, 2}));
  conversation->hostSends(message(2, {0x00, 7}));
  EXPECT_EQ(bounded([&] { return queue.deqWait(a.order); }), Q::RC_CONVERSATION_FAILED);
  EXPECT_EQ(queue.deqWait(b.order), Q::RC_OK);
  EXPECT_EQ(b.reply.bodies, (std::vector<Bytes>{{0x00, 7}}));
}

// Faults of the reply stream: each completes every filed order with the code deqWait returns.
TEST_F(WorkQueueTest, BrokenReplyStreamCompletesEveryOrderWithTheMappedCode) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConversation&)> script;
  };
  const Case cases[] = {
      {"header read fails", [](ScriptedConversation& c) { c.failPeeks = 1; }},
      {"line drops mid-header",
       [](ScriptedConversation& c) {
         c.hostSends({0, 0, 0, 30, 0, 0});
       }},
      {"total below 20", [](ScriptedConversation& c) { c.hostSends(rawHeader(12, 1)); }},
      {"huge unknown message ends early",
       [](ScriptedConversation& c) {
         c.hostSends(rawHeader(0xFFFFFFF0u, 42));
         c.hostSends(Bytes(10000, 0));
       }},
      {"unknown message body fails",
       [](ScriptedConversation& c) {
         c.hostSends(message(42, Bytes(100, 1)));
         c.failReceiveAfter = 50;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* conv = new ScriptedConversation;
    TestQueue q;
    ASSERT_EQ(q.startConnected(conv), Q::RC_OK);
    Exchange a(1), b(2);
    ASSERT_EQ(q.enq(a.order), Q::RC_OK);
    ASSERT_EQ(q.enq(b.order), Q::RC_OK);
    k.script(*conv);
    EXPECT_EQ(bounded([&] { return q.deqWait(a.order); }), Q::RC_CONVERSATION_FAILED);
    EXPECT_EQ(q.query(b.order), Q::RC_COMPLETED);
    EXPECT_EQ(b.order.getError(), Q::RC_CONVERSATION_FAILED);
    EXPECT_EQ(q.deqQuery(b.order), Q::RC_CONVERSATION_FAILED) << "the order is handed back with its failure";
    EXPECT_EQ(q.query(b.order), Q::RC_UNKNOWN_ORDER);
    EXPECT_LE(conv->largestReceive, Q::kDiscardChunk) << "an unwanted body is read in bounded pieces";
  }
}

// The line drops while two orders wait for replies: the failure completes both, and each
// reports it from deqWait, whichever deqWait ran the failing step and in either thread mode.
// In mode 1 the receiver thread meets the failure before any deqWait is called.
TEST(WorkQueueLineDrop, EveryOrderTheFailureCompletedReportsItFromDeqWait) {
  for (std::uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode == 0 ? "thread mode 0" : "thread mode 1");
    hvx::test::TempRoot root;  // the mode-1 event and mutex live there
    TestQueue q(mode);
    auto* conv = new ScriptedConversation;
    conv->blocking = mode == 1;
    ASSERT_EQ(q.startConnected(conv), Q::RC_OK);
    Exchange a(1), b(2);
    ASSERT_EQ(q.enq(a.order), Q::RC_OK);
    ASSERT_EQ(q.enq(b.order), Q::RC_OK);
    conv->interruptReceive();  // the line drops: every header read fails from now on
    if (mode == 1) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while ((q.query(a.order) != Q::RC_COMPLETED || q.query(b.order) != Q::RC_COMPLETED) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_EQ(q.query(b.order), Q::RC_COMPLETED) << "the receiver thread completed the orders";
    }
    EXPECT_EQ(bounded([&] { return q.deqWait(a.order); }), Q::RC_CONVERSATION_FAILED);
    EXPECT_EQ(bounded([&] { return q.deqWait(b.order); }), Q::RC_CONVERSATION_FAILED) << "its reply never came";
    EXPECT_EQ(q.query(b.order), Q::RC_UNKNOWN_ORDER) << "deqWait removed the order";
  }
}

// An order whose request a failed send pass left unsent, and which awaits no reply, is also
// completed by the failure; it was never sent, so deqWait reports the failure for it too.
TEST_F(WorkQueueTest, AnOrderLeftUnsentReportsTheFailureThatCompletedIt) {
  Exchange waiting(1);
  ASSERT_EQ(queue.enq(waiting.order), Q::RC_OK);
  FakeRequest broken({1, 2}, false);  // cannot build its header: every send of it fails
  FakeReply brokenReply;
  PiCoSingleWorkOrder failed(&broken, &brokenReply);
  failed.setCorrelationID(2);
  ASSERT_EQ(queue.enq(failed), Q::RC_SEND_FAILED);
  failed.setError(0);  // as deqWait does before it sends the order again
  FakeRequest request;
  PiCoSingleWorkOrder unsent(&request, nullptr);
  unsent.setCorrelationID(3);
  ASSERT_EQ(queue.enq(unsent), Q::RC_SEND_FAILED) << "the pass ended at the order before it";
  ASSERT_EQ(request.isComplete(), 0u);
  conversation->interruptReceive();
  EXPECT_EQ(bounded([&] { return queue.deqWait(waiting.order); }), Q::RC_CONVERSATION_FAILED);
  EXPECT_EQ(bounded([&] { return queue.deqWait(unsent); }), Q::RC_CONVERSATION_FAILED);
}

TEST_F(WorkQueueTest, BodyReadFailureFailsTheOrderAndItsReply) {
  Exchange a(1);
  ASSERT_EQ(queue.enq(a.order), Q::RC_OK);
  conversation->hostSends(message(1, Bytes(40, 0)));
  conversation->failReceiveAfter = 30;  // the header and 10 bytes of the body arrive
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_CONVERSATION_FAILED);
  EXPECT_EQ(a.order.getError(), Q::RC_CONVERSATION_FAILED);
  EXPECT_EQ(a.reply.getError(), Q::RC_CONVERSATION_FAILED);
}

TEST_F(WorkQueueTest, SendFailuresAreReportedAndNeverRetriedForever) {
  struct Case {
    const char* name;
    bool canBuild;
    int failSends;
    int failFlushes;
  };
  for (const Case& k : {Case{"send fails", true, 1, 0}, Case{"flush fails", true, 0, 1},
                        Case{"request cannot build its header", false, 0, 0}}) {
    SCOPED_TRACE(k.name);
    auto* conv = new ScriptedConversation;
    conv->failSends = k.failSends;
    conv->failFlushes = k.failFlushes;
    TestQueue q;
    ASSERT_EQ(q.startConnected(conv), Q::RC_OK);
    FakeRequest request({1, 2}, k.canBuild);
    FakeReply reply;
    PiCoSingleWorkOrder order(&request, &reply);
    order.setCorrelationID(1);
    EXPECT_EQ(bounded([&] { return q.enq(order); }), Q::RC_SEND_FAILED);
    EXPECT_EQ(order.getError(), Q::RC_SEND_FAILED);
    EXPECT_EQ(request.getError(), Q::RC_SEND_FAILED);
  }
}

TEST_F(WorkQueueTest, SendPassVisitsTenOrdersAndDeqWaitSendsAnOrderLeftBehind) {
  // Ten orders whose sends failed stay pending and fill the first pass.
  std::vector<std::unique_ptr<Exchange>> failed;
  for (std::uint32_t id = 1; id <= 10; ++id) {
    failed.push_back(std::make_unique<Exchange>(id));
    conversation->failSends = 1;
    ASSERT_EQ(queue.enq(failed.back()->order), Q::RC_SEND_FAILED);
  }
  Exchange late(11);
  ASSERT_EQ(queue.enq(late.order), Q::RC_OK);
  EXPECT_EQ(late.request.isComplete(), 0u) << "the pass ended before the eleventh order";
  conversation->onFlush = [](ScriptedConversation& c, const Bytes&) { c.hostSends(message(11, {0x00, 0x0B})); };
  EXPECT_EQ(bounded([&] { return queue.deqWait(late.order); }), Q::RC_OK);
  EXPECT_EQ(late.reply.bodies, (std::vector<Bytes>{{0x00, 0x0B}}));
}

TEST(WorkQueue, StateErrorsAndRestartAfterStop) {
  TestQueue queue;
  Exchange a(1);
  EXPECT_EQ(queue.getCorrelationID(), 1u);
  EXPECT_EQ(queue.getCorrelationID(), 2u);
  EXPECT_EQ(queue.enq(a.order), Q::RC_NOT_STARTED);
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_NOT_STARTED);
  EXPECT_EQ(queue.stop(), Q::RC_NOT_STARTED);
  EXPECT_EQ(queue.isFullDuplex(), 0u);

  auto* first = new ScriptedConversation;
  ASSERT_EQ(queue.startConnected(first), Q::RC_OK);
  auto extra = std::make_unique<ScriptedConversation>();
  EXPECT_EQ(queue.startConnected(extra.get()), Q::RC_ALREADY_STARTED) << "the caller keeps a refused conversation";
  EXPECT_EQ(queue.deqWait(a.order), Q::RC_UNKNOWN_ORDER) << "never filed";
  ASSERT_EQ(queue.enq(a.order), Q::RC_OK);
  EXPECT_EQ(queue.deqQuery(a.order), Q::RC_IN_PROGRESS);
  EXPECT_EQ(queue.stop(), Q::RC_OK);
  EXPECT_EQ(queue.isStarted(), 0u);

  auto* second = new ScriptedConversation;
  ASSERT_EQ(queue.startConnected(second), Q::RC_OK);
  EXPECT_EQ(queue.query(a.order), Q::RC_UNKNOWN_ORDER) << "stop forgot the order";
  Exchange b(2);
  ASSERT_EQ(queue.enq(b.order), Q::RC_OK);
  second->hostSends(message(2, {0x00}));
  EXPECT_EQ(queue.deqWait(b.order), Q::RC_OK);
  Exchange c(3);
  ASSERT_EQ(queue.enq(c.order), Q::RC_OK);
  EXPECT_EQ(queue.deqAbort(c.order), Q::RC_OK);
  EXPECT_EQ(queue.deqAbort(c.order), Q::RC_UNKNOWN_ORDER);
}

TEST(WorkQueueThreaded, ReceiverThreadDeliversRepliesAndStopsWhileBlocked) {
  hvx::test::TempRoot root;  // the queue's event and mutex live there
  TestQueue queue(1);
  auto* conversation = new ScriptedConversation;
  conversation->blocking = true;
  // The host answers each request after a short delay, from its own thread.
  std::vector<std::thread> host;
  std::mutex hostLock;
  conversation->onFlush = [&](ScriptedConversation& c, const Bytes& turn) {
    std::uint32_t id = static_cast<std::uint32_t>(turn[12]) << 24 | turn[13] << 16 | turn[14] << 8 | turn[15];
    std::lock_guard<std::mutex> lock(hostLock);
    host.emplace_back([&c, id] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.hostSends(message(id, {0x00, static_cast<unsigned char>(id)}));
    });
  };
  ASSERT_EQ(queue.startConnected(conversation), Q::RC_OK);
  EXPECT_EQ(queue.isThreadQueue(), 1u);

  std::vector<std::unique_ptr<Exchange>> exchanges;
  for (std::uint32_t id = 1; id <= 4; ++id) exchanges.push_back(std::make_unique<Exchange>(id));
  auto caller = [&](int first) {
    for (int i = first; i < 4; i += 2) {
      if (queue.enq(exchanges[i]->order) != Q::RC_OK) return false;
      if (queue.deqWait(exchanges[i]->order) != Q::RC_OK) return false;
    }
    return true;
  };
  auto one = std::async(std::launch::async, caller, 0);
  auto two = std::async(std::launch::async, caller, 1);
  EXPECT_TRUE(bounded([&] { return one.get(); }));
  EXPECT_TRUE(bounded([&] { return two.get(); }));
  for (std::uint32_t id = 1; id <= 4; ++id) {
    EXPECT_EQ(exchanges[id - 1]->reply.bodies, (std::vector<Bytes>{{0x00, static_cast<unsigned char>(id)}}));
  }

  // An order the host never answers keeps the receiver in a read; stop still returns.
  conversation->onFlush = nullptr;
  Exchange silent(9);
  ASSERT_EQ(queue.enq(silent.order), Q::RC_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(bounded([&] { return queue.stop(); }), Q::RC_OK);
  for (auto& t : host) t.join();
}
