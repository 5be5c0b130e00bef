// Bit streams (owned and borrowed buffers) and the 20-byte header.
#include "bsdriver.h"
#include "pibs.h"

#include <gtest/gtest.h>

using bstest::Bytes;
using bstest::hex;

namespace {

TEST(BitStream, OwnedBufferRules) {
  PiBbBitStream bs;
  EXPECT_EQ(bs.getBufferAddress(), nullptr);
  ASSERT_EQ(bs.allocateBuffer(16), 1u);
  unsigned char* owned = bs.getBufferAddress();
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(bs.getBufferLength(), 16u);
  EXPECT_EQ(bs.getDataLength(), 0u);

  EXPECT_EQ(bs.allocateBuffer(0), 0u) << "a zero length changes nothing";
  EXPECT_EQ(bs.getBufferAddress(), owned);
  EXPECT_EQ(bs.getBufferLength(), 16u);

  EXPECT_EQ(bs.setDataLength(17), 0u);
  EXPECT_EQ(bs.getDataLength(), 0u);
  EXPECT_EQ(bs.setDataLength(16), 1u);
  EXPECT_EQ(bs.getDataLength(), 16u);

  ASSERT_EQ(bs.allocateBuffer(4), 1u) << "an owned buffer is replaced";
  EXPECT_EQ(bs.getBufferLength(), 4u);
  EXPECT_EQ(bs.getDataLength(), 0u);
}

TEST(BitStream, BorrowedBufferIsNeverFreedOrReplaced) {
  // Under the sanitizer a free of the stack buffer would be reported.
  unsigned char mine[8] = {};
  {
    PiBbBitStream bs;
    bs.allocateBuffer(32);
    EXPECT_EQ(bs.setBufferAddress(mine, sizeof mine), 1u);
    EXPECT_EQ(bs.getBufferAddress(), mine);
    EXPECT_EQ(bs.getBufferLength(), 8u);
    EXPECT_EQ(bs.allocateBuffer(64), 0u) << "a borrowed buffer stays attached";
    EXPECT_EQ(bs.getBufferAddress(), mine);
    EXPECT_EQ(bs.getBufferLength(), 8u);
  }
  PiBbBitStream none;
  EXPECT_EQ(none.setBufferAddress(nullptr, 100), 1u);
  EXPECT_EQ(none.getBufferLength(), 0u) << "no memory, no length";
  EXPECT_EQ(none.setDataLength(1), 0u);
}

// Exposes the protected header operations.
class HeaderOnly : public PiBbDataStream {
 public:
  std::uint32_t isComplete() override { return 1; }
  PiBbBitStreamList* getReceiveBitStreams(const PiBbBitStream&) override { return nullptr; }
  PiBbBitStreamList* getSendBitStreams() override { return nullptr; }
  using PiBbDataStream::getHeader;
  using PiBbDataStream::setHeader;
};

Bytes bytesOf(const PiBbBitStream& bs) {
  return Bytes(bs.getBufferAddress(), bs.getBufferAddress() + bs.getDataLength());
}

TEST(Header, WritesTheRecordBigEndian) {
  HeaderOnly d;
  PiBbBitStream out;
  ASSERT_EQ(d.getHeader(out), 1u);
  EXPECT_EQ(bytesOf(out), hex("00000014 0000 0000 00000000 00000000 0000 0000"));

  d.setDataLength(0x01020304);
  d.setClientServerID(0xE002);
  d.setCorrelationID(0x11121314);
  d.setTemplateLength(0x2122);
  d.setFunctionID(0x3132);
  d.setError(7);
  ASSERT_EQ(d.getHeader(out), 1u);
  EXPECT_EQ(bytesOf(out), hex("01020318 0000 E002 00000000 11121314 2122 3132"));

  unsigned char borrowed[20];
  PiBbBitStream b;
  b.setBufferAddress(borrowed, 20);
  EXPECT_EQ(d.getHeader(b), 0u) << "no header into a borrowed buffer";

  d.setDataLength(0xFFFFFFF0);
  EXPECT_EQ(d.getHeader(out), 0u) << "a total length past 32 bits is refused";
}

TEST(Header, ParsesOnlyExactly20Bytes) {
  Bytes raw = hex("00000038 0102 E002 03040506 0A0B0C0D 0024 8002");
  HeaderOnly d;

  PiBbBitStream wrong;
  wrong.allocateBuffer(21);
  std::copy(raw.begin(), raw.end(), wrong.getBufferAddress());
  EXPECT_EQ(d.setHeader(wrong), 0u);
  EXPECT_EQ(d.getFunctionID(), 0u) << "record unchanged";

  PiBbBitStream in;
  in.allocateBuffer(20);
  std::copy(raw.begin(), raw.end(), in.getBufferAddress());  // data length stays 0
  ASSERT_EQ(d.setHeader(in), 1u);
  EXPECT_EQ(d.getDataLength(), 36u);
  EXPECT_EQ(d.getCorrelationID(), 0x0A0B0C0Du);
  EXPECT_EQ(d.getTemplateLength(), 0x24u);
  EXPECT_EQ(d.getFunctionID(), 0x8002u);

  // Round trip through the writer keeps every field, header ID and instance included.
  PiBbBitStream back;
  ASSERT_EQ(d.getHeader(back), 1u);
  EXPECT_EQ(bytesOf(back), raw);
}

TEST(Header, TotalBelow20IsAnEmptyBody) {
  struct Case {
    const char* total;
    std::uint32_t dataLength;
  };
  const Case cases[] = {{"00000014", 0}, {"00000013", 0}, {"00000000", 0}, {"FFFFFFFF", 0xFFFFFFEB}};
  for (const Case& c : cases) {
    HeaderOnly d;
    Bytes raw = bstest::cat({hex(c.total), Bytes(16, 0)});
    PiBbBitStream in;
    in.allocateBuffer(20);
    std::copy(raw.begin(), raw.end(), in.getBufferAddress());
    ASSERT_EQ(d.setHeader(in), 1u);
    EXPECT_EQ(d.getDataLength(), c.dataLength) << c.total;
  }
}

TEST(RequestSending, RefusedUntilSendableAndSentOnce) {
  PiBsNoopDataStream never;
  EXPECT_EQ(never.getSendBitStreams(), nullptr) << "never made sendable: no bare header";
  EXPECT_EQ(never.getError(), 1u);
  EXPECT_EQ(never.isComplete(), 0u);

  PiBsIOCTLDataStream bad;
  bad.length = 5;  // no data behind it
  EXPECT_EQ(bad.makeSendable(), 0x8007u);
  bad.data = reinterpret_cast<const unsigned char*>("12345");
  EXPECT_EQ(bad.makeSendable(), 0x8007u) << "a second call returns the first result";
  EXPECT_EQ(bad.getSendBitStreams(), nullptr);
  EXPECT_EQ(bad.getError(), 1u);

  PiBsQuerySpaceDataStream q;
  ASSERT_EQ(q.makeSendable(), 0u);
  q.option = 5;
  EXPECT_EQ(q.makeSendable(), 0u);
  q.setCorrelationID(0x01020304);
  PiBbBitStreamList* list = q.getSendBitStreams();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u) << "header, then template";
  EXPECT_EQ(bytesOf(*list->front()), hex("0000001A 0000 E002 00000000 01020304 0006 0015"));
  EXPECT_EQ(bytesOf(*list->back()), hex("0000 00000000")) << "built once, before the later field change";
}

TEST(RequestSending, DeleteDirectoryTemplateLengthComesWithMakeSendable) {
  PiBsDeleteDirectoryDataStream d;
  EXPECT_EQ(d.getTemplateLength(), 0u);
  ASSERT_EQ(d.makeSendable(), 0u);
  EXPECT_EQ(d.getTemplateLength(), 10u);
}

}  // namespace
