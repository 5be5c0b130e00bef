// Hostile host input: short bodies, lying lengths, totals below 20 or huge, surplus read data,
// oversized control data. Each gives an error code, leaves the fields alone, touches nothing
// out of bounds (run under the sanitizers), and the next message is read from the right place.
#include "bsdriver.h"
#include "pibs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using bstest::Bytes;
using bstest::hex;
using bstest::message;

namespace {

// A reply under test with a check of the fields it must have left untouched.
struct Subject {
  std::function<PiBbDataStream&()> reply;
  std::function<std::uint16_t()> rc;
  std::function<bool()> untouched;
};

struct HostileCase {
  const char* name;
  std::function<Subject()> make;
  Bytes stream;      // the hostile message
  std::uint16_t rc;  // the code it must give
};

Subject closeReply() {
  auto r = std::make_shared<PiBsCloseFileReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; }, [r] { return r->versionStamp == 0; }};
}
Subject lockReply() {
  auto r = std::make_shared<PiBsLockReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; }, [r] { return r->fileSize == 0xFFFFFFFF; }};
}
Subject writeReply() {
  auto r = std::make_shared<PiBsWriteReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; }, [r] { return r->replyValue == 0; }};
}
Subject spaceReply() {
  auto r = std::make_shared<PiBsQuerySpaceReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; },
          [r] { return r->unitSize == 0 && r->totalUnits == 0 && r->freeUnits == 0; }};
}
Subject wdhReply() {
  auto r = std::make_shared<PiBsWDHandleReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; }, [r] { return r->wdh == 0; }};
}
Subject openReply() {
  struct Both {
    PiBsAttr attr;
    PiBsFileOpenReply reply{attr};
  };
  auto b = std::make_shared<Both>();
  return {[b]() -> PiBbDataStream& { return b->reply; }, [b] { return b->reply.rc; },
          [b] { return b->reply.fileHandle == 0 && b->attr.size == 0 && b->attr.createTime[0] == 0; }};
}
Subject exsatReply() {
  auto r = std::make_shared<PiBsExsatReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; },
          [r] { return r->exchangeLimit == 0xFFFFFFFF && r->ccsidList.empty(); }};
}
Subject listReply() {
  struct Both {
    PiBbBitStreamList out;
    PiBsListFileAttributesReply reply{out};
    ~Both() {
      for (PiBbBitStream* bs : out) delete bs;
    }
  };
  auto b = std::make_shared<Both>();
  return {[b]() -> PiBbDataStream& { return b->reply; }, [b] { return b->reply.rc; }, [b] { return b->out.empty(); }};
}
Subject rcReply() {
  auto r = std::make_shared<PiBsRCReply>();
  return {[r]() -> PiBbDataStream& { return *r; }, [r] { return r->rc; }, [] { return true; }};
}
// A read reply whose caller gave one 100-byte buffer inside a guarded region.
Subject readReply() {
  struct Read {
    Bytes memory = Bytes(100 + 16, 0xEE);
    PiBbBitStream caller;
    PiBbBitStreamList callers{&caller};
    PiBsReadFileReply reply;
    Read() {
      caller.setBufferAddress(memory.data() + 8, 100);
      reply.setListOfDataAddresses(&callers);
    }
    bool guardsIntact() const {
      for (int i = 0; i < 8; ++i)
        if (memory[i] != 0xEE || memory[108 + i] != 0xEE) return false;
      return caller.getDataLength() <= 100;
    }
  };
  auto r = std::make_shared<Read>();
  return {[r]() -> PiBbDataStream& { return r->reply; }, [r] { return r->reply.rc; },
          [r] { return r->guardsIntact(); }};
}

Bytes readData(std::size_t n, std::uint16_t chain = 0) {
  Bytes b;
  bstest::be16(b, chain);
  b.resize(10, 0);
  b.resize(10 + n, 0x42);
  return b;
}

const HostileCase cases[] = {
    {"CloseBodyShort", closeReply, message(BSReplyClose, hex("0000 0000 0102")), 0x800A},
    {"CloseCodeAbove34", closeReply, message(BSReplyClose, hex("0000 0023 01020304")), 0x800A},
    {"LockZeroCodeWithoutSize", lockReply, message(BSReplyLock, hex("0000 0000")), 0x800A},
    {"LockBodyOneByte", lockReply, message(BSReplyLock, hex("00")), 0x800A},
    {"LockCodeAllOnes", lockReply, message(BSReplyLock, hex("0000 FFFF 00001000")), 0x800A},
    {"LockCodeWithoutSize", lockReply, message(BSReplyLock, hex("0000 0005")), 5},
    {"WriteZeroCodeWithoutValue", writeReply, message(BSReplyWrite, hex("0000 0000 0000")), 0x800A},
    {"WriteCode35", writeReply, message(BSReplyWrite, hex("0000 0023 00000001")), 0x800A},
    {"QuerySpaceShort", spaceReply, message(BSReplyQuerySpace, hex("0000 01020304 11121314 212223")), 0x800A},
    {"WDHShort", wdhReply, message(BSReplyWDHandle, hex("0000 0A0B0C")), 0x800A},
    {"OpenOneByteShort", openReply, message(BSReplyOpen, Bytes(68, 0x11)), 0x800A},
    {"ExsatShort", exsatReply, message(BSReplyExsat, hex("0000 0001 0000 FFFFFF")), 0x800A},
    {"ListOneByte", listReply, message(BSReplyList, hex("01")), 0x800A},
    {"GenericThreeBytes", rcReply, message(BSReplyGeneric, hex("0000 00")), 0x800A},
    {"TotalBelow20", rcReply, bstest::messageWithTotal(5, BSReplyGeneric, {}), 0x8007},
    {"TotalExactly20", rcReply, bstest::messageWithTotal(20, BSReplyGeneric, {}), 0x8007},
    {"TotalZeroForOpen", openReply, bstest::messageWithTotal(0, BSReplyOpen, {}), 0x8007},
    {"BodyAboveLimitIsDrained", closeReply, message(BSReplyClose, Bytes(PiBbDataStream::maxBodyLength + 1, 0)), 0x8007},
    {"HugeTotalThenLineDrops", closeReply,
     bstest::messageWithTotal(0xFFFFFFFF, BSReplyClose, hex("0000 0000 01020304")), 0x8009},
    {"ReadSurplusData", readReply, message(BSReplyRead, readData(150)), 0x800A},
    {"ReadSurplusChainedData", readReply, message(BSReplyRead, readData(40000, 1)), 0x800A},
    {"ReadBodyUnderTemplate", readReply, message(BSReplyRead, hex("0000 0000 00")), 0x800A},
    {"ReadEmptyBody", readReply, message(BSReplyRead, {}), 0x8007},
    {"ReadGenericTwoBytes", readReply, message(BSReplyGeneric, hex("0000")), 0x800A},
    {"ReadForeignID", readReply, message(BSReplyOpen, Bytes(69, 0)), 0x800A},
    {"ReadHugeTotalThenLineDrops", readReply, bstest::messageWithTotal(0xFFFFFFF0, BSReplyRead, readData(30)), 0x8009},
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, ErrorCodeFieldsUntouchedFramingKept) {
  const HostileCase& c = GetParam();
  Subject s = c.make();
  bstest::Feed f = bstest::feedStream(s.reply(), c.stream);
  EXPECT_FALSE(f.stalled);
  EXPECT_FALSE(f.overrun) << "asked for bytes of the next message";
  EXPECT_FALSE(f.underrun) << "left body bytes behind";
  EXPECT_EQ(f.consumed, c.stream.size());
  EXPECT_EQ(s.rc(), c.rc);
  EXPECT_TRUE(s.untouched());
  EXPECT_EQ(s.reply().isComplete(), 1u);

  // Unless the line dropped, the next message starts right after this one.
  if (c.rc != 0x8009) {
    Bytes next = message(BSReplyGeneric, hex("0000 0005"));
    Bytes both = bstest::cat({c.stream, next});
    Subject again = c.make();
    bstest::Feed g = bstest::feedStream(again.reply(), both);
    EXPECT_EQ(g.consumed, both.size());
    EXPECT_EQ(g.discarded, 1u);
    PiBsRCReply fresh;
    bstest::feedStream(fresh, Bytes(both.begin() + static_cast<long>(f.consumed), both.end()));
    EXPECT_EQ(fresh.rc, 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(Input, Hostile, ::testing::ValuesIn(cases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(HostileExsat, CCSIDListStaysInsideItsLengthAndTheBody) {
  struct Case {
    const char* body;
    std::size_t count;
  };
  const Case lists[] = {
      {"0000 0000 0000 FFFFFFFF 00000100 000A F200 34B0", 2},  // LL beyond the body
      {"0000 0000 0000 FFFFFFFF 00000004 000A F200 34B0", 0},  // LL below its head
      {"0000 0000 0000 FFFFFFFF 00000007 000A F200 34B0", 0},  // half a CCSID
      {"0000 0000 0000 FFFFFFFF 0000000A 000A F200 34", 1},    // body ends inside a CCSID
      {"0000 0000 0000 FFFFFFFF 000000", 0},                   // item head cut short
  };
  for (const Case& c : lists) {
    PiBsExsatReply r;
    bstest::feedStream(r, message(BSReplyExsat, hex(c.body)));
    EXPECT_EQ(r.rc, 0u) << c.body;
    EXPECT_EQ(r.ccsidList.size(), c.count) << c.body;
  }
}

TEST(HostileIOCTL, OversizedDataIsRefused) {
  PiBsIOCTLReply r;
  bstest::feedStream(r, message(BSReplyIOCTL, Bytes(2 + 5000, 0x33)));
  ASSERT_EQ(r.dataSize, 5000u);
  Bytes out(4096, 0);
  EXPECT_EQ(r.getData(out.data(), static_cast<std::uint32_t>(out.size())), 0u);
  EXPECT_EQ(out[0], 0u);
}

}  // namespace
