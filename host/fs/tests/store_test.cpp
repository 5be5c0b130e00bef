// The host's store: what it keeps beyond the Linux file survives a restart of the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "fixture.h"

namespace hostfs_test {
namespace {

class StoreTest : public HostFsTest {};

TEST_F(StoreTest, AttributesTimesStampsAndEasSurviveARestart) {
  Bytes eas = eaList({{".TYPE", "Data"}}, true);
  Bytes all = {0xFF, 0xFF};
  Reply before;
  {
    Client c(server());
    Reply open = c.one(openReq(1, u"KEEP.DAT", 4, 3, 0, 0, 0x04, &eas));
    std::uint32_t h = open.u32(2);
    EXPECT_EQ(c.write(h, 0, "kept"), 0);
    EXPECT_EQ(c.one(closeReq(h, 0x0B, 4, 0x31000000)).code(), 0);
    ASSERT_EQ(c.one(changeAttrReq(1, u"KEEP.DAT", 0, 0, 2, 0x06, 0)).code(), 0);
    before = c.one(listReq(1, u"KEEP.DAT", 0xFFFF, 0, u"", 0, &all));
  }
  restart();
  Client c(server());
  Reply after = c.one(listReq(1, u"KEEP.DAT", 0xFFFF, 0, u"", 0, &all));
  EXPECT_EQ(after.body, before.body) << "times, attributes, stamp, access pattern and EAs as they were";
  EXPECT_EQ(after.u32(10), 0x31000000u);
  EXPECT_EQ(after.u32(30), 0x06u);
  EXPECT_EQ(after.body[52], 4);

  // The stamp counter goes on after the restart: a change gives a stamp never handed out.
  std::uint32_t h = c.open(1, u"KEEP.DAT", 8, 3, 0);
  c.write(h, 0, "more");
  std::uint32_t stamp = c.one(closeReq(h)).u32(4);
  EXPECT_GT(stamp, before.u32(46));
}

TEST_F(StoreTest, AChangeMadeBesideTheHostMovesTheVersionStamp) {
  put("SIDE.TXT", "one");
  std::uint32_t first = 0;
  {
    Client c(server());
    first = c.one(listReq(1, u"SIDE.TXT")).u32(46);
    EXPECT_EQ(c.one(listReq(1, u"SIDE.TXT")).u32(46), first);
  }
  put("SIDE.TXT", "changed");  // another size, whatever the clock's resolution
  restart();
  Client d(server());
  EXPECT_NE(d.one(listReq(1, u"SIDE.TXT")).u32(46), first);
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StoreTest, ADamagedStoreFileIsKeptAsideAndTheLinesThatParseLiveOn) {
  {
    Client c(server());
    c.close(c.open(1, u"GOOD.TXT", 4));
    ASSERT_EQ(c.one(changeAttrReq(1, u"GOOD.TXT", 0, 0, 2, 0x02, 0)).code(), 0);
  }
  EXPECT_TRUE(server().storeNotice().empty());
  server_.reset();
  const std::filesystem::path file = storeDir_ / "hostfs.store";
  { std::ofstream(file, std::ios::app) << "f zz 1 2\ngarbage line\nf 41 1 2 3\n"; }
  const std::string damaged = readAll(file);
  restart();
  EXPECT_NE(server().storeNotice().find("3 line(s)"), std::string::npos) << server().storeNotice();
  EXPECT_EQ(readAll(storeDir_ / "hostfs.store.damaged"), damaged) << "the damaged file is kept byte for byte";
  {
    Client c(server());
    EXPECT_EQ(c.one(listReq(1, u"GOOD.TXT")).u32(30), 0x02u);
  }
  // The fresh store holds the record that parsed, even with no change after the start.
  restart();
  EXPECT_TRUE(server().storeNotice().empty()) << server().storeNotice();
  Client c(server());
  EXPECT_EQ(c.one(listReq(1, u"GOOD.TXT")).u32(30), 0x02u);
}

TEST_F(StoreTest, AStoreFileThatIsNoStoreIsNeverOverwritten) {
  const std::filesystem::path file = storeDir_ / "hostfs.store";
  server_.reset();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hvxhostfs-store 9\nf 41 0 0 0 0 0 0 0 1 0 0 0 0\n", "hostfs.store.damaged"},
      {"not a store at all\n", "hostfs.store.1.damaged"},
      {"\x01\x02binary", "hostfs.store.2.damaged"},
  };
  char16_t n = u'0';
  for (const auto& [content, aside] : cases) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << content; }
    restart();
    EXPECT_NE(server().storeNotice().find(aside), std::string::npos) << server().storeNotice();
    {
      Client c(server());
      c.close(c.open(1, std::u16string(u"NEW") + n++, 4));  // the fresh store takes records again
    }
    server_.reset();
    EXPECT_EQ(readAll(storeDir_ / aside), content) << aside << ": an earlier damaged file is never replaced";
    EXPECT_EQ(readAll(file).rfind("hvxhostfs-store 1\n", 0), 0u) << "a fresh store was written";
  }
  restart();
  EXPECT_TRUE(server().storeNotice().empty()) << server().storeNotice();
}

TEST_F(StoreTest, ADamagedStoreThatCannotBeMovedAsideIsLeftAlone) {
  const std::filesystem::path file = storeDir_ / "hostfs.store";
  server_.reset();
  // Every name a damaged file may be kept under is taken by an earlier one.
  std::ofstream(storeDir_ / "hostfs.store.damaged") << "earlier";
  for (int i = 1; i < 1000; ++i) std::ofstream(storeDir_ / ("hostfs.store." + std::to_string(i) + ".damaged"));
  { std::ofstream(file, std::ios::trunc) << "not a store\n"; }
  restart();
  EXPECT_NE(server().storeNotice().find("cannot be moved aside"), std::string::npos) << server().storeNotice();
  {
    Client c(server());
    c.close(c.open(1, u"NEW.TXT", 4));
  }
  server_.reset();
  EXPECT_EQ(readAll(file), "not a store\n");
  EXPECT_EQ(readAll(storeDir_ / "hostfs.store.damaged"), "earlier");
}

// What a request acknowledged is on disk when it is answered: a copy of the store's files taken
// at that moment (as a kill -9 leaves them) holds it, and a line cut short by a kill is dropped.
TEST_F(StoreTest, EveryAnsweredChangeIsOnDiskBeforeTheHostEnds) {
  Client c(server());
  c.close(c.open(1, u"A.TXT", 4));
  ASSERT_EQ(c.one(changeAttrReq(1, u"A.TXT", 0, 0, 2, 0x02, 0)).code(), 0);
  ASSERT_EQ(c.one(nameReq(0x000D, 1, 1, u"DIR")).code(), 0);
  c.close(c.open(1, u"DIR/B.TXT", 4));
  ASSERT_EQ(c.one(copyMoveReq(0x000F, 1, u"DIR", 1, u"MOVED", 0)).code(), 0);
  ASSERT_EQ(c.one(changeAttrReq(1, u"MOVED/B.TXT", 0, 0, 2, 0x04, 0)).code(), 0);

  const std::filesystem::path killed = temp_.path() / "killed";
  std::filesystem::copy(storeDir_, killed);
  { std::ofstream(killed / "hostfs.journal", std::ios::app) << "f 41"; }  // a line half written
  hvxhost::fs::FileServer after(tree_, killed);
  EXPECT_TRUE(after.storeNotice().empty()) << after.storeNotice();
  Client d(after);
  EXPECT_EQ(d.one(listReq(1, u"A.TXT")).u32(30), 0x02u);
  EXPECT_EQ(d.one(listReq(1, u"MOVED/B.TXT")).u32(30), 0x04u);
}

// A change costs one journal line, not a rewrite of the store; the journal is folded into the
// snapshot before it outgrows the store, and at a clean end.
TEST_F(StoreTest, TheJournalStaysBoundedAndIsFoldedAtTheEnd) {
  for (int i = 0; i < 50; ++i) put("F" + std::to_string(i), "x");
  {
    Client c(server());
    for (int round = 0; round < 5000; ++round) {
      std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
      ASSERT_EQ(c.one(changeAttrReq(1, name, 0, 0x30000000u + static_cast<std::uint32_t>(round), 0, 0, 0)).code(), 0);
    }
    std::string journal = readAll(storeDir_ / "hostfs.journal");
    EXPECT_LT(std::count(journal.begin(), journal.end(), '\n'), 4200) << "folded into the snapshot on the way";
  }
  server_.reset();
  EXPECT_EQ(readAll(storeDir_ / "hostfs.journal"), "hvxhostfs-journal 1\n");
  restart();
  Client c(server());
  EXPECT_EQ(c.one(listReq(1, u"F9")).u32(10), 0x30000000u + 4999);
}

// A save that fails is the request's failure; a store that cannot be had at start is reported.
TEST_F(StoreTest, AChangeThatCannotBeSavedIsAnsweredAsAFailure) {
  put("A.TXT", "a");
  Client c(server());
  ASSERT_EQ(c.one(listReq(1, u"A.TXT")).replyId, 0x8005);
  std::filesystem::remove(storeDir_ / "hostfs.journal");
  std::filesystem::create_directory(storeDir_ / "hostfs.journal");  // the journal can no longer be written
  EXPECT_NE(c.one(changeAttrReq(1, u"A.TXT", 0, 0, 2, 0x02, 0)).code(), 0);
  EXPECT_EQ(c.one(listReq(1, u"A.TXT")).replyId, 0x8005) << "a request that changed nothing is answered";
  std::filesystem::remove(storeDir_ / "hostfs.journal");
  EXPECT_EQ(c.one(changeAttrReq(1, u"A.TXT", 0, 0, 2, 0x02, 0)).code(), 0) << "and it recovers";

  const std::filesystem::path plainFile = temp_.path() / "store-file";
  std::ofstream(plainFile) << "not a folder";
  hvxhost::fs::FileServer refused(tree_, plainFile);
  EXPECT_NE(refused.storeError().find("cannot be made"), std::string::npos) << refused.storeError();
}

}  // namespace
}  // namespace hostfs_test
