// Logical-record framing of the connection, and the conversation's byte stream over records.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "picotransport.h"
#include "pipiconnection.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What a recording transport saw and what it will deliver.
struct Wire {
  std::vector<Bytes> sends;   // one entry per sendData
  std::deque<Bytes> records;  // records to deliver (data only, LL already stripped)
  int receiveCalls = 0;
  int failSendAt = -1;  // index of the sendData that fails
};

class RecordingTransport : public PiCoTransport {
 public:
  explicit RecordingTransport(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
  int connect(const PiCoConnectParms&) override { return 0; }
  int disconnect() override { return 0; }
  int flush() override { return 0; }
  int receiveImmediate(unsigned char* b, std::uint32_t m, std::uint32_t& o) override { return receiveAndWait(b, m, o); }
  int sendData(const unsigned char* data, std::uint32_t length) override {
    if (static_cast<int>(wire_->sends.size()) == wire_->failSendAt) return 12;
    wire_->sends.emplace_back(data, data + length);
    return 0;
  }
  int receiveAndWait(unsigned char* buffer, std::uint32_t maximum, std::uint32_t& out) override {
    ++wire_->receiveCalls;
    out = 0;
    if (wire_->records.empty()) return 0;  // the partner turned around: nothing more comes
    Bytes& r = wire_->records.front();
    out = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, r.size()));
    std::copy(r.begin(), r.begin() + out, buffer);
    r.erase(r.begin(), r.begin() + out);
    if (r.empty()) wire_->records.pop_front();
    return 0;
  }
  std::uint32_t isAlive() override { return 1; }
  int confirm() override { return 0; }

 private:
  std::shared_ptr<Wire> wire_;
};

std::unique_ptr<PiPiAppcConnection> connected(std::shared_ptr<Wire> wire) {
  auto connection = std::make_unique<PiPiAppcConnection>(std::make_unique<RecordingTransport>(wire));
  PiCoConversationBase base;
  EXPECT_EQ(connection->connect("HOSTA", base, nullptr, nullptr), 0);
  return connection;
}

class AttachedConversation : public PiCoConversation {
 public:
  using PiCoConversation::attachConnection;
};

std::uint32_t ll(const Bytes& b) { return static_cast<std::uint32_t>(b[0]) << 8 | b[1]; }

}  // namespace

TEST(RecordFraming, DatastreamsBecomeOneRecordOrARunOfFullRecords) {
  struct Case {
    std::uint32_t length;
    std::vector<std::uint32_t> sendSizes;  // bytes per sendData
    std::vector<std::uint32_t> lengths;    // LL of each record, in order
  };
  const Case cases[] = {
      {100, {102}, {102}},
      {4093, {4095}, {4095}},
      {4094, {2, 4094}, {4096}},
      {32765, {2, 32765}, {0x7FFF}},
      {40000, {2, 32765, 2, 7235}, {0x7FFF, 7237}},
      {65530, {2, 32765, 2, 32765}, {0x7FFF, 0x7FFF}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    auto wire = std::make_shared<Wire>();
    auto connection = connected(wire);
    Bytes data(k.length);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(connection->sendRecord(data.data(), k.length), 0);
    Bytes stream;
    std::vector<std::uint32_t> sizes;
    for (const Bytes& s : wire->sends) {
      sizes.push_back(static_cast<std::uint32_t>(s.size()));
      stream.insert(stream.end(), s.begin(), s.end());
    }
    EXPECT_EQ(sizes, k.sendSizes);
    // Walk the records: each LL counts itself, and their data is the datastream.
    Bytes joined;
    std::vector<std::uint32_t> lengths;
    for (std::size_t at = 0; at + 2 <= stream.size();) {
      std::uint32_t n = ll(Bytes(stream.begin() + at, stream.begin() + at + 2));
      lengths.push_back(n);
      joined.insert(joined.end(), stream.begin() + at + 2, stream.begin() + at + n);
      at += n;
    }
    EXPECT_EQ(lengths, k.lengths);
    EXPECT_EQ(joined, data);
  }
}

TEST(RecordFraming, FirstFailedSendEndsTheRecordRun) {
  auto wire = std::make_shared<Wire>();
  wire->failSendAt = 1;
  auto connection = connected(wire);
  Bytes data(40000, 1);
  EXPECT_EQ(connection->sendRecord(data.data(), 40000), 12);
  EXPECT_EQ(wire->sends.size(), 1u);
}

TEST(ConversationStream, RecordsAreHandedOutAsOneByteStream) {
  auto wire = std::make_shared<Wire>();
  Bytes first(60);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<unsigned char>(i);
  wire->records.push_back(first);
  wire->records.push_back({100, 101, 102});
  AttachedConversation conversation;
  conversation.attachConnection(connected(wire).release());

  PiBbBitStream header;
  header.allocateBuffer(20);
  ASSERT_EQ(conversation.peek(header), 0);
  EXPECT_EQ(header.getDataLength(), 20u);
  EXPECT_EQ(header.getBufferAddress()[19], 19);
  EXPECT_EQ(wire->receiveCalls, 1);

  // 40 bytes are left of the first record: a read of 30 is served from them without a second
  // receive.
  PiBbBitStream a, b;
  a.allocateBuffer(30);
  b.allocateBuffer(12);
  PiBbBitStreamList list{&a};
  ASSERT_EQ(conversation.receive(list), 0);
  EXPECT_EQ(wire->receiveCalls, 1);
  EXPECT_EQ(a.getBufferAddress()[0], 20);
  // The next read crosses into the second record.
  PiBbBitStreamList across{&b};
  ASSERT_EQ(conversation.receive(across), 0);
  EXPECT_EQ(b.getDataLength(), 12u);
  EXPECT_EQ(b.getBufferAddress()[9], 59);
  EXPECT_EQ(b.getBufferAddress()[10], 100);
  EXPECT_EQ(b.getBufferAddress()[11], 101);

  // Bytes still owed but nothing more arrives: a failure, not a loop.
  PiBbBitStream c;
  c.allocateBuffer(5);
  PiBbBitStreamList owed{&c};
  EXPECT_EQ(conversation.receive(owed), 12);
}

TEST(ConversationStream, SendJoinsTheBitStreamsIntoOneRecord) {
  auto wire = std::make_shared<Wire>();
  AttachedConversation conversation;
  conversation.attachConnection(connected(wire).release());
  unsigned char h[20] = {0, 0, 0, 24};
  unsigned char body[4] = {9, 8, 7, 6};
  PiBbBitStream a, b;
  a.setBufferAddress(h, 20);
  a.setDataLength(20);
  b.setBufferAddress(body, 4);
  b.setDataLength(4);
  PiBbBitStreamList list{&a, &b};
  ASSERT_EQ(conversation.send(list), 0);
  ASSERT_EQ(wire->sends.size(), 1u);
  EXPECT_EQ(wire->sends[0].size(), 26u);
  EXPECT_EQ(ll(wire->sends[0]), 26u);
  EXPECT_EQ(wire->sends[0][25], 6);
}

TEST(ConversationStream, WithoutAConnectionEveryTransferFails) {
  PiCoConversation conversation;
  PiBbBitStream header;
  header.allocateBuffer(20);
  PiBbBitStreamList list{&header};
  EXPECT_EQ(conversation.send(list), 12);
  EXPECT_EQ(conversation.flush(), 12);
  EXPECT_EQ(conversation.peek(header), 12);
  EXPECT_EQ(conversation.receive(list), 12);
  EXPECT_EQ(conversation.conversationAlive(), 0u);
  EXPECT_EQ(conversation.disconnect(), 0);
  EXPECT_EQ(conversation.isFullDuplex(), 0u);
  conversation.setFullDuplex(1);
  EXPECT_EQ(conversation.isFullDuplex(), 1u);
  EXPECT_EQ(tqmPI_Disconnect(nullptr), 0);
}
