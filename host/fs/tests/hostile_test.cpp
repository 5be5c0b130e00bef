// Damaged requests, byte by byte: whatever arrives, every answer is a well-formed message and
// the server goes on serving.
#include <gtest/gtest.h>

#include <random>

#include "fixture.h"

namespace hostfs_test {
namespace {

class HostileTest : public HostFsTest {};

TEST_F(HostileTest, MutatedRequestsGetWellFormedAnswers) {
  put("DIR/FILE.TXT", "some content for the reads");
  Client c(server());
  std::uint32_t wdh = c.createWdh(1, u"DIR");
  std::uint32_t h = c.open(wdh, u"FILE.TXT", 8, 3, 0);
  Bytes eas = eaList({{"N", "value"}}, true);
  const std::vector<Bytes> seeds = {
      openReq(wdh, u"FILE.TXT", 1, 3, 0, 10, 0, &eas),
      readReq(h, 0, 100),
      writeReq(h, 5, "xyz"),
      lockReq(h, 1, 0, 10),
      unlockReq(h, 0, 10),
      listReq(wdh, u"*", 10, 0, u"A", 0, &eas),
      changeAttrReq(wdh, u"FILE.TXT", 0, 1, 3, 0x21, 20, &eas),
      copyMoveReq(0x0001, wdh, u"FILE.TXT", 1, u"C.TXT", 5),
      copyMoveReq(0x000F, wdh, u"C.TXT", wdh, u"M.TXT", 1),
      nameReq(0x000D, 1, wdh, u"SUB"),
      Req(0x002A).u16(0).u32(1).raw({1, 2, 3}).bytes(),
  };
  std::mt19937 rng(20261218);
  for (int i = 0; i < 3000; ++i) {
    Bytes m = seeds[rng() % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = rng() % m.size();
      switch (rng() % 3) {
        case 0: m[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: m.resize(at < 20 ? m.size() : at); break;  // cut the message
        case 2: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
      }
    }
    std::vector<Bytes> raw;
    hvxhost::fs::FsConversation conv(server(), "X");
    conv.handle(m, raw);
    for (const Bytes& r : raw) {
      ASSERT_GE(r.size(), 20u);
      ASSERT_EQ((std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | std::uint32_t{r[2]} << 8 | r[3]), r.size());
    }
    ASSERT_FALSE(hvxhost::fs::FsConversation::describe(m).empty());
  }
  // Still serving, and the tree is still the served tree.
  EXPECT_EQ(c.one(Req(0x0019).u16(0).u16(1).bytes()).code(), 0);
  EXPECT_EQ(c.read(h, 0, 4), get("DIR/FILE.TXT").substr(0, 4));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 2) << "only tree and store";
  c.close(h);
}

}  // namespace
}  // namespace hostfs_test
