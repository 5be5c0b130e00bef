// Replies received the way the work queue receives them: generic codes, each reply's fields,
// chained list entries, the read scatter across message and buffer boundaries, Exsat lists.
#include "bsdriver.h"
#include "pibs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

using bstest::Bytes;
using bstest::hex;
using bstest::message;

namespace {

void expectCleanFeed(const bstest::Feed& f, std::size_t streamLength) {
  EXPECT_FALSE(f.overrun);
  EXPECT_FALSE(f.underrun);
  EXPECT_FALSE(f.stalled);
  EXPECT_EQ(f.consumed, streamLength);
}

struct GenericCase {
  const char* name;
  std::uint16_t code;
  std::uint16_t rc;
};

class GenericReply : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericReply, CodeBecomesRc) {
  const GenericCase& c = GetParam();
  Bytes body;
  bstest::be16(body, 0);
  bstest::be16(body, c.code);
  Bytes m = message(BSReplyGeneric, body);

  PiBsRCReply rcReply;
  expectCleanFeed(bstest::feedStream(rcReply, m), m.size());
  EXPECT_EQ(rcReply.getRC(), c.rc);
  EXPECT_EQ(rcReply.isComplete(), 1u);

  // Every reply class takes the generic reply the same way.
  PiBsAttr attr;
  PiBsFileOpenReply open(attr);
  bstest::feedStream(open, m);
  EXPECT_EQ(open.rc, c.rc);
  PiBsReadFileReply read;
  bstest::feedStream(read, m);
  EXPECT_EQ(read.rc, c.rc == 0 ? 22 : c.rc) << "a read without data reports 22";
  EXPECT_EQ(read.bytesReceived, 0u);
}

INSTANTIATE_TEST_SUITE_P(Codes, GenericReply,
                         ::testing::Values(GenericCase{"Zero", 0, 0}, GenericCase{"Five", 5, 5},
                                           GenericCase{"Highest", 34, 34}, GenericCase{"AboveHighest", 35, 0x800A},
                                           GenericCase{"AllOnes", 0xFFFF, 0x800A}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Replies, FieldsOfEachClass) {
  {
    PiBsCloseFileReply r;
    bstest::feedStream(r, message(BSReplyClose, hex("0000 0000 01020304")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.versionStamp, 0x01020304u);
  }
  {
    PiBsCloseFileReply r;
    bstest::feedStream(r, message(BSReplyClose, hex("0000 0007 01020304")));
    EXPECT_EQ(r.rc, 7u) << "the close reply's own code";
  }
  {
    PiBsLockReply r;
    bstest::feedStream(r, message(BSReplyLock, hex("0000 0000 00001000")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.fileSize, 4096u);
  }
  {
    PiBsLockReply r;
    bstest::feedStream(r, message(BSReplyLock, hex("0000 0021 00001000")));
    EXPECT_EQ(r.rc, 33u);
    EXPECT_EQ(r.fileSize, 0xFFFFFFFFu) << "no size with a nonzero code";
  }
  {
    PiBsWriteReply r;
    bstest::feedStream(r, message(BSReplyWrite, hex("0000 0000 0A0B0C0D")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.replyValue, 0x0A0B0C0Du);
  }
  {
    PiBsWriteReply r;
    bstest::feedStream(r, message(BSReplyWrite, hex("0000 0023 0A0B0C0D")));
    EXPECT_EQ(r.rc, 0x800Au) << "codes above 34 are malformed here too";
    EXPECT_EQ(r.replyValue, 0u);
  }
  {
    PiBsQuerySpaceReply r;
    bstest::feedStream(r, message(BSReplyQuerySpace, hex("0000 01020304 11121314 21222324")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.unitSize, 0x01020304u);
    EXPECT_EQ(r.totalUnits, 0x11121314u);
    EXPECT_EQ(r.freeUnits, 0x21222324u);
  }
  {
    PiBsWDHandleReply r;
    bstest::feedStream(r, message(BSReplyWDHandle, hex("0000 0A0B0C0D")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.wdh, 0x0A0B0C0Du);
  }
}

TEST(Replies, OpenReplyFillsReplyAndAttributes) {
  Bytes body =
      hex("0000 01020304 1112131415161718 2122 0004"
          "31323334 35363738 41424344 45464748 51525354 55565758"
          "61626364 71727374 8182 9192 000A0000 A1A2A3A4 B1B2B3B4 C1C2 D1");
  ASSERT_EQ(body.size(), 69u);
  PiBsAttr attr;
  PiBsFileOpenReply r(attr);
  bstest::feedStream(r, message(BSReplyOpen, body));
  EXPECT_EQ(r.rc, 0u);
  unsigned char handleBytes[4];
  std::memcpy(handleBytes, &r.fileHandle, 4);
  EXPECT_EQ(Bytes(handleBytes, handleBytes + 4), hex("01020304")) << "the handle stays as received";
  EXPECT_EQ(Bytes(r.fileId, r.fileId + 8), hex("1112131415161718"));
  EXPECT_EQ(r.dataCCSID, 0x2122u);
  EXPECT_EQ(r.action, 4u);
  EXPECT_EQ(attr.createTime[0], 0x31323334u);
  EXPECT_EQ(attr.createTime[1], 0x35363738u);
  EXPECT_EQ(attr.modifyTime[0], 0x41424344u);
  EXPECT_EQ(attr.modifyTime[1], 0x45464748u);
  EXPECT_EQ(attr.accessTime[0], 0x51525354u);
  EXPECT_EQ(attr.accessTime[1], 0x55565758u);
  EXPECT_EQ(attr.size, 0x61626364u);
  EXPECT_EQ(attr.fixedAttributes, 0x71727374u);
  EXPECT_EQ(attr.extraWord1, 0x8182u);
  EXPECT_EQ(attr.extraWord2, 0x9192u);
  EXPECT_EQ(attr.extraHalvedLong, 327680u);
  EXPECT_EQ(attr.extraLong, 0xA1A2A3A4u);
  EXPECT_EQ(attr.versionStamp, 0xB1B2B3B4u);
  EXPECT_EQ(attr.closeParameter, 0xC1C2u);
  EXPECT_EQ(attr.accessPattern, 0xD1u);
}

TEST(Replies, ForeignReplyIDIsMalformedInEveryClass) {
  using Make = std::function<std::unique_ptr<PiBsReply>()>;
  static PiBsAttr attr;
  static PiBbBitStreamList entries;
  const std::pair<const char*, Make> classes[] = {
      {"RC", [] { return std::make_unique<PiBsRCReply>(); }},
      {"Close", [] { return std::make_unique<PiBsCloseFileReply>(); }},
      {"Lock", [] { return std::make_unique<PiBsLockReply>(); }},
      {"Write", [] { return std::make_unique<PiBsWriteReply>(); }},
      {"QuerySpace", [] { return std::make_unique<PiBsQuerySpaceReply>(); }},
      {"WDH", [] { return std::make_unique<PiBsWDHandleReply>(); }},
      {"Open", [] { return std::make_unique<PiBsFileOpenReply>(attr); }},
      {"IOCTL", [] { return std::make_unique<PiBsIOCTLReply>(); }},
      {"List", [] { return std::make_unique<PiBsListFileAttributesReply>(entries); }},
      {"Exsat", [] { return std::make_unique<PiBsExsatReply>(); }},
  };
  Bytes m = message(0x8013, Bytes(80, 0));
  for (const auto& [name, make] : classes) {
    std::unique_ptr<PiBsReply> r = make();
    expectCleanFeed(bstest::feedStream(*r, m), m.size());
    EXPECT_EQ(r->rc, 0x800Au) << name;
    EXPECT_EQ(r->isComplete(), 1u) << name;
  }
  EXPECT_TRUE(entries.empty());
}

TEST(Replies, ChainedListEntriesGoToTheCaller) {
  PiBbBitStreamList out;
  PiBsListFileAttributesReply r(out);
  Bytes stream =
      bstest::cat({message(BSReplyList, hex("0001 AAAA"), 0x003D), message(BSReplyList, hex("0001 BBBBBB"), 0x003E),
                   message(BSReplyList, hex("0000 CC"), 0x003F), message(BSReplyList, hex("0000 DD"), 0x0040)});
  bstest::Feed f = bstest::feedStream(r, stream);
  expectCleanFeed(f, stream.size());
  EXPECT_EQ(f.messages, 3u);
  EXPECT_EQ(f.discarded, 1u) << "complete after the entry that announces no more";
  EXPECT_EQ(r.rc, 0u);
  ASSERT_EQ(out.size(), 3u);
  const char* want[] = {"003D AAAA", "003E BBBBBB", "003F CC"};
  int i = 0;
  for (PiBbBitStream* bs : out) {
    EXPECT_EQ(Bytes(bs->getBufferAddress(), bs->getBufferAddress() + bs->getDataLength()), hex(want[i++]));
    delete bs;
  }
}

TEST(Replies, ExsatCCSIDList) {
  {
    PiBsExsatReply r;
    bstest::feedStream(r, message(BSReplyExsat, hex("0000 0102 0000 0A0B0C0D")));
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.exchangeLevel, 0x0102u);
    EXPECT_EQ(r.exchangeLimit, 0x0A0B0C0Du);
    EXPECT_TRUE(r.ccsidList.empty());
    EXPECT_EQ(r.getNextCCSID(), 0u);
  }
  {
    PiBsExsatReply r;
    bstest::feedStream(r, message(BSReplyExsat, hex("0000 0000 0000 FFFFFFFF 0000000A 000A F200 34B0")));
    ASSERT_EQ(r.ccsidList.size(), 2u);
    EXPECT_EQ(r.getNextCCSID(), 0xF200u);
    EXPECT_EQ(r.getNextCCSID(), 0x34B0u);
    EXPECT_EQ(r.getNextCCSID(), 0u);
  }
  {
    PiBsExsatReply r;
    bstest::feedStream(r, message(BSReplyExsat, hex("0000 0000 0000 FFFFFFFF 0000000A 000B F200 34B0")));
    EXPECT_TRUE(r.ccsidList.empty()) << "another code point adds nothing";
  }
}

TEST(Replies, IOCTLDataGoesOutOnceWithinCapacity) {
  PiBsIOCTLReply r;
  bstest::feedStream(r, message(BSReplyIOCTL, hex("0000 0102030405")));
  EXPECT_EQ(r.rc, 0u);
  ASSERT_EQ(r.dataSize, 5u);
  unsigned char out[8] = {};
  EXPECT_EQ(r.getData(out, 4), 0u) << "larger than the caller's capacity";
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(r.getData(nullptr, 8), 0u);
  EXPECT_EQ(r.getData(out, 5), 1u);
  EXPECT_EQ(Bytes(out, out + 6), hex("0102030405 00"));
  out[0] = 0;
  EXPECT_EQ(r.getData(out, 5), 1u) << "the body is gone: nothing happens";
  EXPECT_EQ(out[0], 0u);

  PiBsIOCTLReply empty;
  bstest::feedStream(empty, message(BSReplyIOCTL, hex("0000")));
  EXPECT_EQ(empty.dataSize, 0u);
}

TEST(Replies, TransportFailureIsCommFailure) {
  Bytes m = message(BSReplyClose, hex("0000 0000 01020304"));
  PiBsCloseFileReply r;
  bstest::Feed f = bstest::feedStream(r, m, 24);
  EXPECT_EQ(r.rc, 0x8009u);
  EXPECT_EQ(r.versionStamp, 0u);
  EXPECT_FALSE(f.stalled);

  unsigned char buf[64];
  PiBbBitStream bs;
  bs.setBufferAddress(buf, sizeof buf);
  PiBbBitStreamList callers{&bs};
  PiBsReadFileReply read;
  read.setListOfDataAddresses(&callers);
  Bytes data = message(BSReplyRead, Bytes(10 + 64, 0x5A));
  f = bstest::feedStream(read, data, 40);
  EXPECT_EQ(read.rc, 0x8009u);
  EXPECT_FALSE(f.stalled);
}

// ---- the read scatter ----

// The caller's side of a read: bit streams borrowing buffers of the given sizes, filled with
// a byte that shows which bytes the read did not touch.
struct CallerBuffers {
  std::vector<Bytes> memory;
  std::vector<std::unique_ptr<PiBbBitStream>> streams;
  PiBbBitStreamList list;
  CallerBuffers(const std::vector<std::uint32_t>& sizes, unsigned char fill) {
    for (std::uint32_t n : sizes) {
      memory.emplace_back(n, fill);
      streams.push_back(std::make_unique<PiBbBitStream>());
      streams.back()->setBufferAddress(memory.back().data(), n);
      list.push_back(streams.back().get());
    }
  }
};

// A read answered by chained messages carrying these data byte counts, into caller buffers
// of these sizes; the data is a counting pattern so misplaced bytes show.
struct ScatterCase {
  const char* name;
  std::vector<std::uint32_t> buffers;
  std::vector<std::uint32_t> messages;
};

class ReadScatter : public ::testing::TestWithParam<ScatterCase> {};

TEST_P(ReadScatter, DataLandInPlaceWithoutCopies) {
  const ScatterCase& c = GetParam();
  std::uint32_t capacity = std::accumulate(c.buffers.begin(), c.buffers.end(), 0u);
  std::uint32_t total = std::accumulate(c.messages.begin(), c.messages.end(), 0u);
  ASSERT_LE(total, capacity);

  CallerBuffers buffers(c.buffers, 0xEE);
  std::vector<Bytes>& memory = buffers.memory;
  std::vector<std::unique_ptr<PiBbBitStream>>& streams = buffers.streams;
  PiBbBitStreamList& callers = buffers.list;
  PiBsReadFileReply r;
  r.setListOfDataAddresses(&callers);

  std::uint32_t sent = 0;
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    bool last = i + 1 == c.messages.size();
    Bytes body = hex(last ? "0000 0000000000000000" : "0001 0000000000000000");
    for (std::uint32_t k = 0; k < c.messages[i]; ++k) body.push_back(static_cast<unsigned char>((sent + k) % 251));
    sent += c.messages[i];
    Bytes m = message(BSReplyRead, body);
    bstest::Feed f = bstest::feedStream(r, m);
    expectCleanFeed(f, m.size());
    ASSERT_EQ(f.messages, 1u) << "message " << i << " went to the same reply";
    EXPECT_EQ(r.isComplete(), last ? 1u : 0u) << "after message " << i;

    // After every message each buffer's data length counts what it holds so far.
    std::uint32_t before = 0;
    for (std::size_t b = 0; b < streams.size(); ++b) {
      std::uint32_t want = sent > before ? std::min(sent - before, c.buffers[b]) : 0;
      EXPECT_EQ(streams[b]->getDataLength(), want) << "buffer " << b << " after message " << i;
      before += c.buffers[b];
    }
  }
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.bytesReceived, total);
  std::uint32_t k = 0;
  for (const Bytes& mem : memory)
    for (unsigned char byte : mem) {
      unsigned char want = k < total ? static_cast<unsigned char>(k % 251) : 0xEE;
      ASSERT_EQ(byte, want) << "byte " << k;
      ++k;
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ReadScatter,
                         ::testing::Values(ScatterCase{"TwoBuffersTwoMessages", {4096, 4096}, {6000, 2192}},
                                           ScatterCase{"BoundaryOnBufferEdge", {1000, 1000}, {1000, 1000}},
                                           ScatterCase{"OneBufferCutThreeTimes", {10}, {3, 3, 3, 1}},
                                           ScatterCase{"MessagesSpanSeveralBuffers", {100, 1, 50, 300}, {1, 149, 300}},
                                           ScatterCase{"ShortRead", {4096, 4096}, {5000}},
                                           ScatterCase{
                                               "SixtyFourBlocks", std::vector<std::uint32_t>(64, 1024), {65536}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ReadReply, TheSplitBufferAfterTheFirstMessage) {
  Bytes one(4096), two(4096);
  PiBbBitStream a, b;
  a.setBufferAddress(one.data(), 4096);
  b.setBufferAddress(two.data(), 4096);
  PiBbBitStreamList callers{&a, &b};
  PiBsReadFileReply r;
  r.setListOfDataAddresses(&callers);
  bstest::feedStream(r, message(BSReplyRead, bstest::cat({hex("0001 0000000000000000"), Bytes(6000, 1)})));
  EXPECT_EQ(a.getDataLength(), 4096u);
  EXPECT_EQ(b.getDataLength(), 1904u);
  EXPECT_EQ(r.bytesReceived, 0u) << "counted when the last message is in";
  bstest::feedStream(r, message(BSReplyRead, bstest::cat({hex("0000 0000000000000000"), Bytes(2192, 2)})));
  EXPECT_EQ(b.getDataLength(), 4096u);
  EXPECT_EQ(r.bytesReceived, 8192u);
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.dataCCSID, 0xFFFFu);
}

// Receives one message whole, as the queue does, then sets the error word the way the
// transport reports a receive that failed after its bytes arrived.
void receiveWholeThenFail(PiBbDataStream& reply, const Bytes& m) {
  PiBbBitStream header;
  header.allocateBuffer(20);
  std::memcpy(header.getBufferAddress(), m.data(), 20);
  header.setDataLength(20);
  std::size_t pos = 20;
  for (int round = 0; round < 100 && !reply.isComplete(); ++round) {
    PiBbBitStreamList* list = reply.getReceiveBitStreams(header);
    if (!list) continue;
    for (PiBbBitStream* bs : *list) {
      std::size_t take = std::min<std::size_t>(bs->getBufferLength(), m.size() - pos);
      std::memcpy(bs->getBufferAddress(), m.data() + pos, take);
      bs->setDataLength(static_cast<std::uint32_t>(take));
      pos += take;
    }
    reply.setError(14);
  }
}

// A read whose message number failAt fails: either the line drops after cut data bytes of it,
// or (cut < 0) all its bytes arrive and the error word is set afterwards. The failed
// message credits nothing; what earlier messages delivered stays.
struct FailedReadCase {
  const char* name;
  std::vector<std::uint32_t> buffers;
  std::vector<std::uint32_t> messages;
  std::size_t failAt;
  long cut;
  std::vector<std::uint32_t> lengths;  // each caller bit stream's data length afterwards
};

class FailedRead : public ::testing::TestWithParam<FailedReadCase> {};

TEST_P(FailedRead, CreditsOnlyTheMessagesBeforeTheFailure) {
  const FailedReadCase& c = GetParam();
  CallerBuffers buffers(c.buffers, 0);
  std::vector<std::unique_ptr<PiBbBitStream>>& streams = buffers.streams;
  PiBbBitStreamList& callers = buffers.list;
  PiBsReadFileReply r;
  r.setListOfDataAddresses(&callers);
  for (std::size_t i = 0; i <= c.failAt; ++i) {
    bool last = i + 1 == c.messages.size();
    Bytes m = message(BSReplyRead, bstest::cat({hex(last ? "0000 0000000000000000" : "0001 0000000000000000"),
                                                Bytes(c.messages[i], static_cast<unsigned char>(i + 1))}));
    if (i < c.failAt)
      bstest::feedStream(r, m);
    else if (c.cut < 0)
      receiveWholeThenFail(r, m);
    else
      bstest::feedStream(r, m, 20 + 10 + static_cast<std::size_t>(c.cut));
  }
  EXPECT_EQ(r.rc, 0x8009u);
  EXPECT_EQ(r.isComplete(), 1u);
  EXPECT_EQ(r.bytesReceived, 0u);
  for (std::size_t b = 0; b < streams.size(); ++b)
    EXPECT_EQ(streams[b]->getDataLength(), c.lengths[b]) << "buffer " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRead,
    ::testing::Values(FailedReadCase{"OneMessageWithErrorSet", {100}, {100}, 0, -1, {0}},
                      FailedReadCase{"OneMessageLineDropsInside", {100}, {100}, 0, 30, {0}},
                      FailedReadCase{"SecondWholeBufferFails", {100, 100}, {100, 50}, 1, -1, {100, 0}},
                      FailedReadCase{"SecondInsideACutBufferFails", {150}, {100, 50}, 1, -1, {100}},
                      FailedReadCase{"SecondSpanningBuffersDrops", {60, 60, 60}, {80, 100}, 1, 50, {60, 20, 0}},
                      FailedReadCase{"ThirdFailsAfterTwoGood", {40, 40}, {30, 30, 20}, 2, -1, {40, 20}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ReadReply, NoDataIs22) {
  unsigned char buf[16];
  PiBbBitStream bs;
  bs.setBufferAddress(buf, sizeof buf);
  PiBbBitStreamList callers{&bs};
  PiBsReadFileReply r;
  r.setListOfDataAddresses(&callers);
  bstest::feedStream(r, message(BSReplyRead, hex("0000 0000000000000000")));
  EXPECT_EQ(r.rc, 22u);
  EXPECT_EQ(r.bytesReceived, 0u);
}

TEST(ReadReply, HostCodeInAChainEndsTheRead) {
  Bytes memory(64);
  PiBbBitStream bs;
  bs.setBufferAddress(memory.data(), 64);
  PiBbBitStreamList callers{&bs};
  PiBsReadFileReply r;
  r.setListOfDataAddresses(&callers);
  Bytes stream = bstest::cat({message(BSReplyRead, bstest::cat({hex("0001 0000000000000000"), Bytes(20, 7)})),
                              message(BSReplyGeneric, hex("0000 0005")),
                              message(BSReplyRead, bstest::cat({hex("0000 0000000000000000"), Bytes(20, 8)}))});
  bstest::Feed f = bstest::feedStream(r, stream);
  EXPECT_EQ(f.consumed, stream.size());
  EXPECT_EQ(f.messages, 2u);
  EXPECT_EQ(f.discarded, 1u);
  EXPECT_EQ(r.rc, 5u);
  EXPECT_EQ(r.bytesReceived, 0u) << "no count once the host answered with a code";
  EXPECT_EQ(bs.getDataLength(), 20u);
  EXPECT_EQ(memory[20], 0u);
}

}  // namespace
