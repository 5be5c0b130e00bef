// Connection requests and the handling of requests the host cannot take.
#include <gtest/gtest.h>

#include "fixture.h"

namespace hostfs_test {
namespace {

class ConnectionTest : public HostFsTest {};

Bytes exsatReq(const Bytes& list, std::uint32_t corr = 1) {
  return Req(0x0016, corr).u16(0).u16(0).u16(2).u32(0xFFFFFFFF).item(0x0A, list).bytes();
}

TEST_F(ConnectionTest, ExsatOffersTheConfiguredCcsids) {
  Client c(server());
  Reply r = c.one(exsatReq(ccsids({0xF200}), 1));
  EXPECT_EQ(r.replyId, 0x8009);
  EXPECT_EQ(r.correlation, 1u);
  EXPECT_EQ(r.templateLength, 10);
  ASSERT_EQ(r.body.size(), 18u);
  EXPECT_EQ(r.u32(6), 0xFFFFFFFFu);
  EXPECT_EQ(r.u32(10), 8u);  // item LL
  EXPECT_EQ(r.u16(14), 0x000A);
  EXPECT_EQ(r.u16(16), 0xF200);

  server().setExsatCcsids({37, 0xF200});
  r = c.one(exsatReq(ccsids({0xF200}), 2));
  ASSERT_EQ(r.body.size(), 20u);
  EXPECT_EQ(r.u32(10), 10u);
  EXPECT_EQ(r.u16(16), 37);
  EXPECT_EQ(r.u16(18), 0xF200);

  // No CCSID configured: the reply ends after its template.
  server().setExsatCcsids({});
  r = c.one(exsatReq(ccsids({0xF200}), 3));
  EXPECT_EQ(r.replyId, 0x8009);
  EXPECT_EQ(r.body.size(), 10u);
}

TEST_F(ConnectionTest, NoopAnswersTheGenericReplyWithCodeZero) {
  Client c(server());
  Reply r = c.one(Req(0x0019, 0x01020304).u16(0).u16(1).bytes());
  EXPECT_EQ(r.replyId, 0x8001);
  EXPECT_EQ(r.correlation, 0x01020304u);
  EXPECT_EQ(r.templateLength, 4);
  EXPECT_EQ(r.code(), 0);
}

TEST_F(ConnectionTest, RequestsTheHostCannotTakeGetTheGenericReplyWithAnErrorCode) {
  struct Case {
    const char* what;
    Bytes request;
    std::uint16_t code;
  };
  Bytes lyingTotal = Req(0x0019, 5).u16(0).u16(1).bytes();
  lyingTotal[3] += 4;
  Bytes otherServer = Req(0x0019, 5).u16(0).u16(1).bytes();
  otherServer[6] = 0xE0, otherServer[7] = 0x09;
  Bytes itemPastEnd = Req(0x000C, 5).u16(0).u16(0xF200).u32(1).bytes();
  itemPastEnd.insert(itemPastEnd.end(), {0, 0, 0, 40, 0, 2, 0, 'A'});
  itemPastEnd[3] = static_cast<std::uint8_t>(itemPastEnd.size());
  Bytes templatePastEnd = Req(0x0019, 5).u16(0).u16(1).templateLength(40).bytes();
  std::vector<Case> cases = {
      {"unknown function", Req(0x0033, 5).u16(0).bytes(), 31},
      {"total length that is not the message", lyingTotal, 24},
      {"another server", otherServer, 24},
      {"item running past the message", itemPastEnd, 24},
      {"template longer than the message", templatePastEnd, 24},
      {"open with a short template", Req(0x0002, 5).u16(0).u16(0xF200).u32(1).bytes(), 24},
      {"open with an unknown open mode", openReq(1, u"A", 3), 24},
      {"name of odd length", Req(0x000C, 5).u16(0).u16(0xF200).u32(1).item(2, {0, 'A', 0}).bytes(), 24},
      {"read on a handle never given", readReq(0x12345678, 0, 10), 6},
  };
  Client c(server());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Reply r = c.one(k.request);
    EXPECT_EQ(r.replyId, 0x8001);
    EXPECT_EQ(r.code(), k.code);
  }
  // The conversation goes on working after every one of them.
  EXPECT_EQ(c.one(Req(0x0019, 9).u16(0).u16(1).bytes()).code(), 0);
}

TEST_F(ConnectionTest, IoctlIsAnsweredFromTheScript) {
  ASSERT_TRUE(server().configureFault("ioctl 7 data 0A0B0C"));
  ASSERT_TRUE(server().configureFault("ioctl 8 code 12"));
  EXPECT_FALSE(server().configureFault("ioctl 9 data XYZ"));
  EXPECT_FALSE(server().configureFault("drop-line 3"));  // the transport's, not ours
  Client c(server());
  Reply r = c.one(Req(0x002A).u16(0).u32(7).raw({1, 2, 3, 4}).bytes());
  EXPECT_EQ(r.replyId, 0x8015);
  EXPECT_EQ(r.body, (Bytes{0, 0, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(c.one(Req(0x002A).u16(0).u32(8).bytes()).code(), 12);
  EXPECT_EQ(c.one(Req(0x002A).u16(0).u32(99).bytes()).code(), 31);
  // Answering with more than asked.
  ASSERT_TRUE(server().configureFault("ioctl-excess 5"));
  r = c.one(Req(0x002A).u16(0).u32(7).bytes());
  EXPECT_EQ(r.body.size(), 2u + 3u + 5u);
}

TEST_F(ConnectionTest, QuerySpaceAnswersFromTheFileSystem) {
  Client c(server());
  Reply r = c.one(Req(0x0015).u16(0).u32(0).bytes());
  EXPECT_EQ(r.replyId, 0x8007);
  EXPECT_GT(r.u32(2), 0u);
  EXPECT_GT(r.u32(6), 0u);
  EXPECT_LE(r.u32(10), r.u32(6));
}

TEST_F(ConnectionTest, DescribeNamesTheRequestAndItsKeyFields) {
  std::string d = hvxhost::fs::FsConversation::describe(writeReq(0x00010001, 512, "hello", true, true, 42));
  EXPECT_NE(d.find("corr=42"), std::string::npos) << d;
  EXPECT_NE(d.find("WriteFile"), std::string::npos) << d;
  EXPECT_NE(d.find("offset=512"), std::string::npos) << d;
  EXPECT_NE(d.find("length=5"), std::string::npos) << d;
  d = hvxhost::fs::FsConversation::describe(openReq(1, u"DIR/F.TXT", 8));
  EXPECT_NE(d.find("name=\"DIR/F.TXT\""), std::string::npos) << d;
  EXPECT_NE(hvxhost::fs::FsConversation::describe(Bytes{1, 2, 3}).find("short"), std::string::npos);
}

}  // namespace
}  // namespace hostfs_test
