// The host's store: what it keeps beyond the Linux file survives a restart of the host.
#include <gtest/gtest.h>

#include <fstream>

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

TEST_F(StoreTest, ADamagedStoreFileCostsOnlyItsDamagedLines) {
  {
    Client c(server());
    c.close(c.open(1, u"GOOD.TXT", 4));
    ASSERT_EQ(c.one(changeAttrReq(1, u"GOOD.TXT", 0, 0, 2, 0x02, 0)).code(), 0);
  }
  server_.reset();
  {
    std::ofstream(storeDir_ / "hostfs.store", std::ios::app) << "f zz 1 2\ngarbage line\nf 41 1 2 3\n";
  }
  restart();
  Client c(server());
  EXPECT_EQ(c.one(listReq(1, u"GOOD.TXT")).u32(30), 0x02u);
}

}  // namespace
}  // namespace hostfs_test
