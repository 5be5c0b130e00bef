// Half-duplex conversations through wappc32 against the scripted partner: logical records of
// every size the client sends, records longer than the receive buffer, where the turn goes,
// deallocation and the loss of the partner.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "fixture.h"

namespace {

using apptest::chunkedRecords;
using apptest::concat;
using apptest::ConversationTest;
using apptest::pattern;
using apptest::record;

using Records = ConversationTest;

TEST_F(Records, EverySizeTravelsBothWaysAndArrivesInPieces) {
  // Datastreams of these sizes, framed the way the client frames them.
  for (std::size_t size : {std::size_t(100), std::size_t(4094), std::size_t(32766), std::size_t(40000)}) {
    SCOPED_TRACE(testing::Message() << size);
    std::vector<std::uint8_t> data = pattern(size, static_cast<std::uint8_t>(size));
    auto records = chunkedRecords(data);
    for (const auto& r : records) {
      if (r.size() - 2 < 4094) {
        EXPECT_EQ(client.send(r).primary_rc, AP_OK);  // one record in one SEND_DATA
      } else {                                        // the LL alone, then the data
        EXPECT_EQ(client.send({r.begin(), r.begin() + 2}).primary_rc, AP_OK);
        EXPECT_EQ(client.send({r.begin() + 2, r.end()}).primary_rc, AP_OK);
      }
    }
    EXPECT_EQ(client.flush().primary_rc, AP_OK);
    EXPECT_EQ(client.prepareToReceive().primary_rc, AP_OK);
    bool ok = false;
    std::vector<std::uint8_t> wire = partner.readUntilTurn(ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(wire, concat(records));
    if (size == 100) {
      EXPECT_EQ(appcwire::getBe16(wire.data()), 102);
    }
    if (size == 40000) {
      EXPECT_EQ(appcwire::getBe16(wire.data()), 0x7FFF);
      EXPECT_EQ(appcwire::getBe16(wire.data() + 0x7FFF), 7237);
    }

    // The partner answers with the same records and the turn; the client reads each record,
    // LL first, in pieces of at most 4098 bytes.
    partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN, wire);
    std::vector<std::uint8_t> back;
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::vector<std::uint16_t> whats;
      std::vector<std::uint8_t> got = receiveRecord(4098, whats);
      EXPECT_EQ(got, records[i]);
      std::size_t pieces = (records[i].size() + 4097) / 4098;
      ASSERT_EQ(whats.size(), pieces);
      for (std::size_t p = 0; p + 1 < pieces; ++p) EXPECT_EQ(whats[p], AP_DATA_INCOMPLETE);
      bool last = i + 1 == records.size();
      EXPECT_EQ(whats.back(), last ? AP_DATA_COMPLETE_SEND : AP_DATA_COMPLETE);
    }
    // The turn came folded into the last record: the client may send at once.
  }
}

TEST_F(Records, ReceiveBufferSmallerThanTheLengthField) {
  client.prepareToReceive();
  bool ok;
  partner.readUntilTurn(ok);
  partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN, record({'a', 'b', 'c'}));
  std::vector<std::uint8_t> piece;
  RECEIVE_AND_WAIT r = client.receive(piece, 0);  // room for nothing: nothing taken
  EXPECT_EQ(r.primary_rc, AP_OK);
  EXPECT_EQ(r.what_rcvd, AP_DATA_INCOMPLETE);
  EXPECT_EQ(r.dlen, 0);
  r = client.receive(piece, 1);
  EXPECT_EQ(r.what_rcvd, AP_DATA_INCOMPLETE);
  EXPECT_EQ(piece, (std::vector<std::uint8_t>{0x00}));
  r = client.receive(piece, 100);
  EXPECT_EQ(r.what_rcvd, AP_DATA_COMPLETE_SEND);
  EXPECT_EQ(piece, (std::vector<std::uint8_t>{0x05, 'a', 'b', 'c'}));
}

TEST_F(Records, MalformedLengthsAreRefused) {
  // The client's own: an LL below 2 or with the top bit, and a turn with a record half sent.
  EXPECT_EQ(client.send({0x00, 0x01}).secondary_rc, AP_BAD_LL);
  EXPECT_EQ(client.send({0x80, 0x05, 1, 2, 3}).secondary_rc, AP_BAD_LL);
  EXPECT_EQ(client.send({0x00, 0x06, 1, 2}).primary_rc, AP_OK);
  PREPARE_TO_RECEIVE p = client.prepareToReceive();
  EXPECT_EQ(p.primary_rc, AP_STATE_CHECK);
  EXPECT_EQ(p.secondary_rc, AP_RECORD_INCOMPLETE);
  EXPECT_EQ(client.send({3, 4}).primary_rc, AP_OK);  // completes the record
  EXPECT_EQ(client.prepareToReceive().primary_rc, AP_OK);
  bool ok;
  EXPECT_EQ(partner.readUntilTurn(ok), (std::vector<std::uint8_t>{0, 6, 1, 2, 3, 4}));

  // The partner's: an LL of 1 ends the conversation as a protocol violation.
  partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN, {0x00, 0x01});
  std::vector<std::uint8_t> piece;
  RECEIVE_AND_WAIT r = client.receive(piece, 100);
  EXPECT_EQ(r.primary_rc, AP_CONV_FAILURE_NO_RETRY);
  EXPECT_EQ(r.secondary_rc, AP_BAD_LL);
  EXPECT_EQ(client.flush().secondary_rc, AP_BAD_CONV_ID);
}

using Turns = ConversationTest;

TEST_F(Turns, FoldedOrSeparateSendIndication) {
  struct Case {
    bool partnerFolds;    // the turn rides on the frame with the record's last byte
    std::uint8_t status;  // the receiver's rtn_status
    std::uint16_t first;  // what the record's receive answers
    bool separateSend;    // then a receive of its own answers AP_SEND
  } cases[] = {
      {true, AP_STATUS_WITH_DATA, AP_DATA_COMPLETE_SEND, false},
      {true, AP_STATUS_SEPARATE, AP_DATA_COMPLETE, true},
      {false, AP_STATUS_WITH_DATA, AP_DATA_COMPLETE, true},
      {false, AP_STATUS_SEPARATE, AP_DATA_COMPLETE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.partnerFolds << " " << int(c.status));
    ASSERT_EQ(client.send(record(pattern(20))).primary_rc, AP_OK);
    std::vector<std::uint8_t> piece;
    // A receive in send state passes the turn itself.
    auto reply = std::async(std::launch::async, [&] {
      bool ok;
      std::vector<std::uint8_t> got = partner.readUntilTurn(ok);
      if (c.partnerFolds) {
        partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN, record({9, 9}));
      } else {
        partner.send(appcwire::WIRE_DATA, 0, record({9, 9}));
        partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN);
      }
      return ok && got == record(pattern(20));
    });
    RECEIVE_AND_WAIT r = client.receive(piece, 100, true, AP_FILL_LL, c.status);
    ASSERT_TRUE(reply.get());
    EXPECT_EQ(r.primary_rc, AP_OK);
    EXPECT_EQ(r.what_rcvd, c.first);
    EXPECT_EQ(piece, record({9, 9}));
    if (c.separateSend) {
      // Still in receive state: sending is refused until the turn is taken.
      EXPECT_EQ(client.send(record({1})).secondary_rc, AP_NOT_SEND_STATE);
      r = client.receive(piece, 0, true, AP_FILL_BUFFER, c.status);
      EXPECT_EQ(r.primary_rc, AP_OK);
      EXPECT_EQ(r.what_rcvd, AP_SEND);
    }
  }
}

TEST_F(Turns, ImmediateReceiveAndTheClientsTurnaround) {
  std::vector<std::uint8_t> piece;
  // In send state an immediate receive is refused; after the turn there is nothing yet.
  EXPECT_EQ(client.receive(piece, 100, false).secondary_rc, AP_NOT_RECEIVE_STATE);
  ASSERT_EQ(client.send(record({1, 2, 3})).primary_rc, AP_OK);
  ASSERT_EQ(client.prepareToReceive().primary_rc, AP_OK);
  EXPECT_EQ(client.receive(piece, 100, false).primary_rc, AP_UNSUCCESSFUL);
  EXPECT_EQ(client.prepareToReceive().secondary_rc, AP_NOT_SEND_STATE);
  bool ok;
  // The data and the turn go in one frame when nothing was flushed before.
  apptest::Frame f = partner.read();
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.flags, appcwire::WIRE_TURN);
  EXPECT_EQ(f.payload, record({1, 2, 3}));

  partner.send(appcwire::WIRE_DATA, appcwire::WIRE_TURN, record({7}));
  RECEIVE_AND_WAIT r{};
  ASSERT_TRUE(hvx::test::waitUntil(
      [&] {
        r = client.receive(piece, 100, false);
        return r.primary_rc != AP_UNSUCCESSFUL;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(r.primary_rc, AP_OK);
  EXPECT_EQ(r.what_rcvd, AP_DATA_COMPLETE_SEND);
  EXPECT_EQ(piece, record({7}));
  // Back in send state: an empty turn from the client reaches the partner as the turn alone.
  ASSERT_EQ(client.prepareToReceive().primary_rc, AP_OK);
  std::vector<std::uint8_t> none = partner.readUntilTurn(ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(none.empty());
}

TEST_F(Turns, ConfirmationNeedsTheConfirmSyncLevel) {
  EXPECT_EQ(client.confirm().secondary_rc, AP_BAD_SYNC_LEVEL);  // allocated with sync level none

  ASSERT_EQ(client.start(), AP_OK);
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ASSERT_EQ(client.allocate("MXHOST", {}, {}, {}, false, AP_SYNC_CONFIRM).primary_rc, AP_OK);
  ASSERT_TRUE(accepted.get());
  EXPECT_EQ(attach.syncLevel, AP_SYNC_CONFIRM);
  struct Case {
    std::uint8_t answer, flags;
    std::uint16_t primary;
  } cases[] = {{appcwire::WIRE_CONFIRMED, 0, AP_OK},
               {appcwire::WIRE_DEALLOCATE, appcwire::WIRE_ABEND, AP_DEALLOC_ABEND}};
  for (const Case& c : cases) {
    ASSERT_EQ(client.send(record({4, 2})).primary_rc, AP_OK);
    auto answered = std::async(std::launch::async, [&] {
      apptest::Frame f = partner.read();
      partner.send(c.answer, c.flags);
      return f.ok && f.type == appcwire::WIRE_DATA && f.flags == appcwire::WIRE_CONFIRM && f.payload == record({4, 2});
    });
    CONFIRM v = client.confirm();
    ASSERT_TRUE(answered.get());
    EXPECT_EQ(v.primary_rc, c.primary);
  }
  EXPECT_EQ(client.flush().secondary_rc, AP_BAD_CONV_ID);  // ended by the abnormal answer
}

using Ends = ConversationTest;

TEST_F(Ends, PartnerDeallocation) {
  struct Case {
    std::uint8_t flags;
    std::uint16_t primary;
  } cases[] = {{0, AP_DEALLOC_NORMAL}, {appcwire::WIRE_ABEND, AP_DEALLOC_ABEND}};
  for (const Case& c : cases) {
    client.prepareToReceive();
    bool ok;
    partner.readUntilTurn(ok);
    partner.send(appcwire::WIRE_DATA, 0, record({5, 5}));
    partner.send(appcwire::WIRE_DEALLOCATE, c.flags);
    std::vector<std::uint8_t> piece;
    RECEIVE_AND_WAIT r = client.receive(piece, 100);
    EXPECT_EQ(r.primary_rc, AP_OK);  // the data before the end still arrives
    EXPECT_EQ(piece, record({5, 5}));
    r = client.receive(piece, 100);
    EXPECT_EQ(r.primary_rc, c.primary);
    // The conversation is gone; the program may allocate again.
    EXPECT_EQ(client.flush().secondary_rc, AP_BAD_CONV_ID);
    appcwire::WireAttach attach;
    auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
    ASSERT_EQ(client.allocate("MXHOST").primary_rc, AP_OK);
    ASSERT_TRUE(accepted.get());
  }
}

TEST_F(Ends, PartnerLoss) {
  // Lost while the client waits for a record (part of it came).
  client.prepareToReceive();
  bool ok;
  partner.readUntilTurn(ok);
  partner.send(appcwire::WIRE_DATA, 0, {0x00, 0x10, 1, 2});
  partner.closeConnection();
  std::vector<std::uint8_t> piece;
  RECEIVE_AND_WAIT r = client.receive(piece, 100);
  EXPECT_EQ(r.primary_rc, AP_CONV_FAILURE_NO_RETRY);
  EXPECT_EQ(client.receive(piece, 100).secondary_rc, AP_BAD_CONV_ID);

  // Lost while the client holds the turn: its next send finds out.
  appcwire::WireAttach attach;
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ASSERT_EQ(client.allocate("MXHOST").primary_rc, AP_OK);
  ASSERT_TRUE(accepted.get());
  partner.closeConnection();
  std::uint16_t primary = AP_OK;
  ASSERT_TRUE(hvx::test::waitUntil(
      [&] {
        primary = client.send(record({1})).primary_rc;
        if (primary == AP_OK) primary = client.flush().primary_rc;
        return primary != AP_OK;
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(primary, AP_CONV_FAILURE_NO_RETRY);
}

// A partner that holds the turn and never answers: the receive fails after the node's
// receive time-out as if the line had dropped, and the partner sees the line go.
TEST_F(Ends, APartnerThatNeverAnswersFailsTheReceiveAfterTheNodesTimeOut) {
  client.end(AP_TP_HARD);
  hvx::sna::NodeConfig node;
  node.state = hvx::sna::NodeState::ACTIVE;
  node.partners.push_back({"MXHOST", "HVXNET.MXHOST", partner.port(), "1 test host"});
  node.receiveTimeoutSeconds = 1;
  ASSERT_EQ(hvx::sna::writeNodeConfig(node), hvx::sna::NodeResult::OK);
  hvx::sna::NodeConfig read;
  ASSERT_EQ(hvx::sna::readNodeConfig(read), hvx::sna::NodeResult::OK);
  EXPECT_EQ(read.receiveTimeoutSeconds, 1u) << "the setting reads back";

  ASSERT_EQ(client.start(), AP_OK);
  appcwire::WireAttach attach;
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ASSERT_EQ(client.allocate("MXHOST").primary_rc, AP_OK);
  ASSERT_TRUE(accepted.get());
  ASSERT_EQ(client.send(record({1, 2})).primary_rc, AP_OK);
  std::vector<std::uint8_t> piece;
  // Silent, and then half a record with nothing after it.
  for (bool halfRecord : {false, true}) {
    SCOPED_TRACE(halfRecord ? "half a record" : "silent");
    if (halfRecord) {
      accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
      ASSERT_EQ(client.allocate("MXHOST").primary_rc, AP_OK);
      ASSERT_TRUE(accepted.get());
      client.prepareToReceive();
      bool ok;
      partner.readUntilTurn(ok);
      partner.sendRaw({0x00, 0x00});  // part of a frame header
    }
    auto started = std::chrono::steady_clock::now();
    RECEIVE_AND_WAIT r = client.receive(piece, 100);
    EXPECT_EQ(r.primary_rc, AP_CONV_FAILURE_NO_RETRY);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    if (!halfRecord) {
      bool ok = true;
      partner.readUntilTurn(ok);  // the client's record and its turn
      EXPECT_FALSE(partner.read(5000).ok) << "the line is gone on the partner's side too";
    }
  }
  EXPECT_EQ(hvx::sna::formatNodeConfig(hvx::sna::NodeConfig{}).find("receive-timeout"), std::string::npos)
      << "the default is not written";
  std::string error;
  EXPECT_EQ(hvx::sna::parseNodeConfig("receive-timeout=0\n", read, &error), hvx::sna::NodeResult::CORRUPT);
}

TEST_F(Ends, ClientEndsTheProgram) {
  // Soft end in send state: buffered data, then a normal deallocation.
  ASSERT_EQ(client.send(record({1, 2})).primary_rc, AP_OK);
  EXPECT_EQ(client.end(AP_TP_SOFT), AP_OK);
  apptest::Frame f = partner.read();
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.payload, record({1, 2}));
  f = partner.read();
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.type, appcwire::WIRE_DEALLOCATE);
  EXPECT_EQ(f.flags, 0);
  EXPECT_FALSE(partner.read(1000).ok);  // and the connection closes

  // In receive state, with another thread blocked in a receive: that receive is woken and the
  // partner sees an abnormal end.
  ASSERT_EQ(client.start(), AP_OK);
  appcwire::WireAttach attach;
  auto accepted = std::async(std::launch::async, [&] { return partner.accept(attach); });
  ASSERT_EQ(client.allocate("MXHOST").primary_rc, AP_OK);
  ASSERT_TRUE(accepted.get());
  auto blocked = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> piece;
    return client.receive(piece, 100).primary_rc;
  });
  bool ok;
  partner.readUntilTurn(ok);
  ASSERT_TRUE(ok);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(client.end(AP_TP_SOFT), AP_OK);
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(blocked.get(), AP_OK);
  f = partner.read();
  EXPECT_TRUE(!f.ok || (f.type == appcwire::WIRE_DEALLOCATE && f.flags == appcwire::WIRE_ABEND));
}

}  // namespace
