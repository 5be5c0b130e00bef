// Requests on open files: open modes, data round trips, share modes, byte locks, close flags.
#include <gtest/gtest.h>

#include "fixture.h"

namespace hostfs_test {
namespace {

class FileTest : public HostFsTest {};

TEST_F(FileTest, CreateWriteReadBackAndClose) {
  server().setReadChunk(1000);
  Client c(server());
  Reply open = c.one(openReq(1, u"NEW.DAT", 4, 3, 3, 0, 0x20));
  ASSERT_EQ(open.replyId, 0x8002);
  ASSERT_EQ(open.templateLength, 69);
  ASSERT_EQ(open.body.size(), 69u);
  EXPECT_EQ(open.u16(16), 4);  // created
  EXPECT_EQ(open.u32(42), 0u);
  EXPECT_EQ(open.u32(46), 0x20u);
  EXPECT_EQ(open.u16(66), 100);
  std::uint32_t h = open.u32(2);
  std::uint32_t stampAtOpen = open.u32(62);

  std::string data;
  for (int i = 0; i < 2500; ++i) data.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(c.write(h, 0, data.substr(0, 1200)), 0);
  EXPECT_EQ(c.write(h, 1200, data.substr(1200)), 0);

  auto replies = c.send(readReq(h, 0, 4096));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies[0].chained());
  EXPECT_TRUE(replies[1].chained());
  EXPECT_FALSE(replies[2].chained());
  std::string back;
  for (const auto& r : replies) {
    EXPECT_EQ(r.replyId, 0x8003);
    EXPECT_EQ(r.correlation, 7u);
    back.append(r.body.begin() + 10, r.body.end());
  }
  EXPECT_EQ(back, data);
  EXPECT_EQ(c.read(h, 2400, 50), data.substr(2400, 50));

  // At the end of the file: one read message without data.
  auto eof = c.send(readReq(h, 2500, 100));
  ASSERT_EQ(eof.size(), 1u);
  EXPECT_EQ(eof[0].replyId, 0x8003);
  EXPECT_EQ(eof[0].body.size(), 10u);
  EXPECT_FALSE(eof[0].chained());

  Reply close = c.one(closeReq(h, 0x0B));
  EXPECT_EQ(close.replyId, 0x8004);
  EXPECT_EQ(close.code(), 0);
  EXPECT_NE(close.u32(4), stampAtOpen) << "writes move the version stamp";
  EXPECT_EQ(get("NEW.DAT"), data);
  // The handle is gone.
  EXPECT_EQ(c.one(readReq(h, 0, 10)).code(), 6);
}

TEST_F(FileTest, OpenModesOnExistingAndMissingFiles) {
  struct Case {
    std::uint16_t mode;
    bool exists;
    std::uint16_t replyId;
    std::uint16_t actionOrCode;
    const char* contentAfter;  // nullptr: no file
  };
  const Case cases[] = {
      {1, true, 0x8002, 1, "old content"}, {1, false, 0x8002, 4, "\0\0\0\0"},   {2, true, 0x8002, 2, "\0\0\0\0"},
      {2, false, 0x8002, 4, "\0\0\0\0"},   {4, true, 0x8001, 4, "old content"}, {4, false, 0x8002, 4, "\0\0\0\0"},
      {8, true, 0x8002, 1, "old content"}, {8, false, 0x8001, 2, nullptr},      {16, true, 0x8002, 2, "\0\0\0\0"},
      {16, false, 0x8001, 2, nullptr},
  };
  Client c(server());
  int n = 0;
  for (const Case& k : cases) {
    std::string file = "F" + std::to_string(n++) + ".TXT";
    SCOPED_TRACE("mode " + std::to_string(k.mode) + (k.exists ? " existing" : " missing"));
    if (k.exists) put(file, "old content");
    Reply r = c.one(openReq(1, std::u16string(file.begin(), file.end()), k.mode, 3, 0, 4));
    EXPECT_EQ(r.replyId, k.replyId);
    if (r.replyId == 0x8002) {
      EXPECT_EQ(r.u16(16), k.actionOrCode);
      c.close(r.u32(2));
    } else {
      EXPECT_EQ(r.code(), k.actionOrCode);
    }
    if (k.contentAfter) {
      std::string expect = k.contentAfter[0] ? std::string(k.contentAfter) : std::string(4, '\0');
      EXPECT_EQ(get(file), expect);
    } else {
      EXPECT_FALSE(std::filesystem::exists(tree_ / file));
    }
  }
  // A directory is not a file, and a missing folder on the way is a path error.
  std::filesystem::create_directories(tree_ / "DIR");
  EXPECT_EQ(c.one(openReq(1, u"DIR", 8)).code(), 5);
  EXPECT_EQ(c.one(openReq(1, u"NODIR/X.TXT", 1)).code(), 3);
}

TEST_F(FileTest, ShareModesAreEnforcedBetweenConversations) {
  struct Case {
    std::uint16_t access1, share1, access2, share2;
    bool conflict;
  };
  // access 1 read, 2 write, 3 both; share 0 deny none, 1 deny read, 2 deny write, 3 deny both
  const Case cases[] = {
      {1, 0, 1, 0, false}, {1, 0, 3, 0, false}, {1, 2, 1, 2, false}, {1, 2, 2, 0, true},  {2, 0, 1, 2, true},
      {1, 1, 1, 0, true},  {3, 3, 1, 0, true},  {1, 0, 1, 3, true},  {2, 1, 2, 1, false}, {4, 0, 1, 1, true},
  };
  put("SHARED.TXT", "x");
  Client a(server()), b(server());
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "first " << k.access1 << "/" << k.share1 << ", second " << k.access2 << "/"
                                    << k.share2);
    Reply first = a.one(openReq(1, u"shared.txt", 8, k.access1, k.share1));
    ASSERT_EQ(first.replyId, 0x8002);
    Reply second = b.one(openReq(1, u"SHARED.TXT", 8, k.access2, k.share2));
    if (k.conflict) {
      EXPECT_EQ(second.replyId, 0x8001);
      EXPECT_EQ(second.code(), 32);
    } else {
      EXPECT_EQ(second.replyId, 0x8002);
      b.close(second.u32(2));
    }
    a.close(first.u32(2));
  }
  // An open file cannot be deleted or moved; once closed it can.
  std::uint32_t h = a.open(1, u"SHARED.TXT", 8, 1, 0);
  EXPECT_EQ(b.one(nameReq(0x000C, 2, 1, u"SHARED.TXT")).code(), 32);
  EXPECT_EQ(b.one(copyMoveReq(0x000F, 1, u"SHARED.TXT", 1, u"OTHER.TXT", 0)).code(), 32);
  a.close(h);
  EXPECT_EQ(b.one(nameReq(0x000C, 2, 1, u"SHARED.TXT")).code(), 0);
}

TEST_F(FileTest, ByteLocksConflictAcrossConversations) {
  put("LOCK.DAT", std::string(100, 'x'));
  Client a(server()), b(server());
  std::uint32_t ha = a.open(1, u"LOCK.DAT", 8, 3, 0);
  std::uint32_t hb = b.open(1, u"LOCK.DAT", 8, 3, 0);

  Reply lock = a.one(lockReq(ha, 1, 10, 20));  // exclusive 10..29
  EXPECT_EQ(lock.replyId, 0x800A);
  EXPECT_EQ(lock.code(), 0);
  EXPECT_EQ(lock.u32(4), 100u) << "the lock reply carries the file size";
  EXPECT_EQ(b.one(lockReq(hb, 0, 25, 10)).code(), 33);
  EXPECT_EQ(b.one(lockReq(hb, 0, 30, 10)).code(), 0) << "adjacent ranges do not overlap";
  EXPECT_EQ(b.one(lockReq(hb, 0, 35, 10)).code(), 0) << "shared locks overlap";
  EXPECT_EQ(a.one(lockReq(ha, 1, 38, 1)).code(), 33) << "exclusive over shared";

  // The owner reads and writes its range; the other conversation may do neither there.
  EXPECT_EQ(a.write(ha, 12, "AB"), 0);
  EXPECT_EQ(b.one(readReq(hb, 15, 4)).code(), 33);
  EXPECT_EQ(b.write(hb, 20, "CD"), 33);
  EXPECT_EQ(b.write(hb, 50, "EF"), 0);
  EXPECT_EQ(a.write(ha, 36, "GH"), 33) << "a shared lock of another handle keeps writes out";

  EXPECT_EQ(a.one(unlockReq(ha, 10, 5)).code(), 33) << "only a whole lock is unlocked";
  EXPECT_EQ(a.one(unlockReq(ha, 10, 20)).code(), 0);
  EXPECT_EQ(b.write(hb, 20, "CD"), 0);
  // Closing drops the handle's locks.
  b.close(hb);
  EXPECT_EQ(a.one(lockReq(ha, 1, 30, 20)).code(), 0);
  a.close(ha);
  EXPECT_EQ(get("LOCK.DAT").substr(10, 12), "xxABxxxxxxCD");
}

TEST_F(FileTest, TwoConversationsSeeOneFile) {
  Client a(server()), b(server());
  Reply oa = a.one(openReq(1, u"ONE.TXT", 1, 3, 0));
  ASSERT_EQ(oa.replyId, 0x8002);
  std::uint32_t ha = oa.u32(2);
  Reply ob = b.one(openReq(1, u"one.txt", 1, 3, 0));
  ASSERT_EQ(ob.replyId, 0x8002);
  EXPECT_EQ(ob.u16(16), 1) << "the second open finds the file the first created";
  EXPECT_EQ(Bytes(ob.body.begin() + 6, ob.body.begin() + 14), Bytes(oa.body.begin() + 6, oa.body.begin() + 14))
      << "one file identity";
  std::uint32_t hb = ob.u32(2);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(b.write(hb, 0, "written by b"), 0);
  EXPECT_EQ(a.read(ha, 0, 100), "written by b");
  EXPECT_EQ(a.one(closeReq(hb)).code(), 6) << "a handle belongs to its conversation";
  std::uint32_t stampB = b.one(closeReq(hb)).u32(4);
  Reply reopened = a.one(openReq(1, u"ONE.TXT", 8, 1, 0));
  EXPECT_EQ(reopened.u32(62), stampB) << "the stamp stays while nobody changes the file";
  EXPECT_EQ(reopened.u32(42), 12u);
  a.close(reopened.u32(2));
  a.close(ha);
}

TEST_F(FileTest, WritesWithoutReplyAndFailingWrites) {
  ASSERT_TRUE(server().configureFault("fail-write 2 code 11"));
  ASSERT_TRUE(server().configureFault("fail-write 4"));
  EXPECT_FALSE(server().configureFault("fail-write x"));
  Client c(server());
  std::uint32_t h = c.open(1, u"W.TXT", 1, 3, 3);
  EXPECT_TRUE(c.send(writeReq(h, 0, "one", false, false)).empty()) << "no reply asked, none sent";
  Reply second = c.one(writeReq(h, 3, "two"));
  EXPECT_EQ(second.replyId, 0x800B);
  EXPECT_EQ(second.code(), 11);
  Reply third = c.one(writeReq(h, 3, "two"));
  EXPECT_EQ(third.code(), 0);
  EXPECT_EQ(third.u32(4), 3u);
  // A failure without a reply is told at the next commit.
  EXPECT_TRUE(c.send(writeReq(h, 6, "three", false, false)).empty());
  EXPECT_EQ(c.one(Req(0x0006).u16(0).u32(h).bytes()).code(), 5);
  EXPECT_EQ(c.one(Req(0x0006).u16(0).u32(h).bytes()).code(), 0);
  // So is a damaged write that asked for none, at the close.
  Bytes damaged = writeReq(h, 6, "four", false, false);
  damaged[20 + 18 + 3] += 9;  // the data item claims more than the message holds
  EXPECT_TRUE(c.send(damaged).empty());
  EXPECT_EQ(c.close(h), 24);
  EXPECT_EQ(get("W.TXT"), "onetwo");

  // Writing through a read-only handle is refused.
  h = c.open(1, u"W.TXT", 8, 1, 0);
  EXPECT_EQ(c.write(h, 0, "x"), 5);
  c.close(h);
}

TEST_F(FileTest, ChangeFileSizeAndReadsPastTheRequestedLength) {
  put("S.TXT", "0123456789");
  Client c(server());
  std::uint32_t h = c.open(1, u"S.TXT", 8, 3, 0);
  EXPECT_EQ(c.one(Req(0x0005).u16(0).u32(h).u32(4).u16(3).bytes()).code(), 0);
  EXPECT_TRUE(c.send(Req(0x0005).u16(0x0101).u32(h).u32(6).u16(1).bytes()).empty());
  EXPECT_EQ(c.read(h, 0, 100), std::string("0123\0\0", 6));
  ASSERT_TRUE(server().configureFault("read-excess 3"));
  EXPECT_EQ(c.read(h, 0, 2).size(), 5u) << "the fault sends more than was asked";
  c.close(h);
}

TEST_F(FileTest, AHugeReadOfAHugeFileIsAnsweredInPart) {
  Client c(server());
  Reply open = c.one(openReq(1, u"SPARSE.DAT", 4, 3, 0, 0xF0000000));  // a sparse file of 3.75 GB
  ASSERT_EQ(open.replyId, 0x8002);
  EXPECT_EQ(open.u32(42), 0xF0000000u);
  std::size_t data = 0, messages = 0;
  for (const Reply& r : c.send(readReq(open.u32(2), 0, 0xFFFFFFFF))) {
    ASSERT_EQ(r.replyId, 0x8003);
    data += r.body.size() - 10;
    ++messages;
  }
  EXPECT_GT(data, 0u);
  EXPECT_LE(data, 16u << 20) << "never more than a client's read at once";
  EXPECT_EQ(messages, (data + 32767) / 32768);
  c.close(open.u32(2));
}

TEST_F(FileTest, CloseHonoursItsFlags) {
  put("C.TXT", "abc");
  Client c(server());
  std::uint32_t h = c.open(1, u"C.TXT", 8, 3, 0);
  // Set read-only, a modification time and the access pattern; no version asked.
  Reply close = c.one(closeReq(h, 0x03 | 0x10, 2, 0x30000000));
  EXPECT_EQ(close.code(), 0);
  EXPECT_EQ(close.u32(4), 0u) << "no version stamp unless asked";
  EXPECT_EQ(c.one(openReq(1, u"C.TXT", 8, 3, 0)).code(), 5) << "read-only now";
  Reply ro = c.one(openReq(1, u"C.TXT", 8, 1, 0));
  ASSERT_EQ(ro.replyId, 0x8002);
  EXPECT_EQ(ro.u32(46) & 1, 1u);
  EXPECT_EQ(ro.u32(26), 0x30000000u);
  EXPECT_EQ(ro.body[68], 2) << "the access pattern seen at the last close";
  EXPECT_NE(ro.u32(62), 0u);
  EXPECT_EQ(c.one(nameReq(0x000C, 2, 1, u"C.TXT")).code(), 5) << "a read-only file is not deleted";
  // Attributes change through the open handle as well as by name.
  EXPECT_EQ(c.one(changeAttrReq(1, u"", ro.u32(2), 0x30500000, 2, 0x00, 0)).code(), 0);
  EXPECT_EQ(c.one(listReq(1, u"C.TXT")).u32(10), 0x30500000u);
  c.close(ro.u32(2));
  EXPECT_EQ(c.one(nameReq(0x000C, 2, 1, u"C.TXT")).code(), 0) << "no longer read-only";
  EXPECT_EQ(c.one(changeAttrReq(1, u"C.TXT", 0, 0, 2, 0, 0)).code(), 2);
}

}  // namespace
}  // namespace hostfs_test
