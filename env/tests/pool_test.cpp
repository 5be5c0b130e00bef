// Pools: the block format inside the mapping, first-fit allocation and merging on free, the
// checks on every handle and chain walk, and a pool shared by two processes.
#include <cstring>
#include <random>
#include <vector>

#include "envtest.h"

using envtest::EnvTest;

namespace {

struct Block {
  std::uint32_t index;
  std::uint32_t magic;
  std::uint32_t units;
  std::uint32_t next;
  std::uint32_t prev;
};

std::uint32_t word(const unsigned char* base, std::uint32_t unit, int field) {
  const unsigned char* p = base + unit * 16 + field * 4;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void setWord(unsigned char* base, std::uint32_t unit, int field, std::uint32_t v) {
  unsigned char* p = base + unit * 16 + field * 4;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

unsigned char* baseOf(PiAbPool& pool) {
  return reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(pool.pool().word[2]));
}

// The chain from unit 0, checked for what every change must keep: blocks in address order that
// cover the pool, prev and next agreeing, no two free blocks side by side.
std::vector<Block> chainOf(PiAbPool& pool, std::uint32_t totalUnits) {
  const unsigned char* base = baseOf(pool);
  std::vector<Block> blocks;
  std::uint32_t i = 0;
  std::uint32_t prev = 0xFFFFFFFF;
  while (i != 0xFFFFFFFF && blocks.size() <= totalUnits) {
    Block b{i, word(base, i, 0), word(base, i, 1), word(base, i, 2), word(base, i, 3)};
    EXPECT_TRUE(b.magic == OPE_POOL_FREE || b.magic == OPE_POOL_USED) << "unit " << i;
    EXPECT_EQ(b.prev, prev) << "unit " << i;
    EXPECT_GT(b.units, 0u);
    if (!blocks.empty()) {
      EXPECT_FALSE(b.magic == OPE_POOL_FREE && blocks.back().magic == OPE_POOL_FREE)
          << "free blocks side by side at " << i;
    }
    blocks.push_back(b);
    if (b.next != 0xFFFFFFFF) {
      EXPECT_EQ(b.next, i + b.units);
    } else {
      EXPECT_EQ(i + b.units, totalUnits);
    }
    prev = i;
    i = b.next;
    if (::testing::Test::HasFailure()) break;
  }
  return blocks;
}

}  // namespace

TEST_F(EnvTest, PoolLayoutFollowsTheUnitArithmetic) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(100).code, 0);
  EXPECT_EQ(pool.pool().word[3], 112u);
  auto chain = chainOf(pool, 7);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].magic, OPE_POOL_FREE);
  EXPECT_EQ(chain[0].units, 7u);
  EXPECT_EQ(chain[0].next, 0xFFFFFFFFu);

  // 20 bytes take 2 data units and a header, carved from the free block's tail.
  _opeHandle a;
  void* address = nullptr;
  ASSERT_EQ(pool.alloc(20, &a, &address).code, 0);
  EXPECT_EQ(a.address, 5u);
  EXPECT_EQ(a.size, 20u);
  EXPECT_EQ(a.mapping, 0u);
  EXPECT_EQ(address, baseOf(pool) + 80);
  void* converted = nullptr;
  EXPECT_EQ(pool.convert(a, &converted).code, 0);
  EXPECT_EQ(converted, address);
  chain = chainOf(pool, 7);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].units, 4u);
  EXPECT_EQ(chain[1].index, 4u);
  EXPECT_EQ(chain[1].magic, OPE_POOL_USED);
  EXPECT_EQ(chain[1].units, 3u);

  _opeHandle b;
  _opeRet rc = pool.alloc(50, &b, &address);
  EXPECT_EQ(rc.code, OPE_NO_RESOURCES);
  EXPECT_EQ(rc.detail, 0);
  EXPECT_EQ(b.address, 0xFFFFFFFFu);

  // Exactly the free block's size: used in place.
  ASSERT_EQ(pool.alloc(48, &b, &address).code, 0);
  EXPECT_EQ(b.address, 1u);
  chain = chainOf(pool, 7);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].magic, OPE_POOL_USED);

  EXPECT_EQ(pool.free(b).code, 0);
  EXPECT_EQ(b.address, 0u);
  EXPECT_EQ(b.size, 0u);
  EXPECT_EQ(pool.free(a).code, 0);
  chain = chainOf(pool, 7);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].units, 7u);
  EXPECT_EQ(pool.close().code, 0);
  EXPECT_EQ(pool.pool().word[0], 0u);
}

TEST_F(EnvTest, FreeBetweenTwoFreeBlocksMergesAllThree) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(16 * 12).code, 0);
  _opeHandle h[4];
  void* address = nullptr;
  for (auto& handle : h) ASSERT_EQ(pool.alloc(16, &handle, &address).code, 0);
  // Units: free 4, then four used blocks of 2 from the tail: [4] [6] [8] [10] = h[3] h[2] h[1] h[0].
  EXPECT_EQ(pool.free(h[1]).code, 0);
  EXPECT_EQ(pool.free(h[3]).code, 0);
  auto chain = chainOf(pool, 12);
  ASSERT_EQ(chain.size(), 4u);  // free 6 (merged with h[3]), h[2], free h[1], h[0]
  EXPECT_EQ(pool.free(h[2]).code, 0);
  chain = chainOf(pool, 12);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].magic, OPE_POOL_FREE);
  EXPECT_EQ(chain[0].units, 10u);
  EXPECT_EQ(chain[1].magic, OPE_POOL_USED);
  pool.close();
}

TEST_F(EnvTest, PoolChainKeepsItsInvariantsUnderRandomUse) {
  constexpr std::uint32_t units = 4096;
  PiAbPool pool(&process, "Random");
  ASSERT_EQ(pool.create(units * 16).code, 0);
  std::mt19937 random(12345);
  std::vector<std::pair<_opeHandle, unsigned char>> live;
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    if (live.empty() || random() % 3 != 0) {
      _opeHandle h;
      void* address = nullptr;
      const long size = 1 + static_cast<long>(random() % 300);
      const _opeRet rc = pool.alloc(size, &h, &address);
      if (rc.ok()) {
        const auto fill = static_cast<unsigned char>(step);
        std::memset(address, fill, static_cast<std::size_t>(size));
        live.emplace_back(h, fill);
      } else {
        EXPECT_EQ(rc.code, OPE_NO_RESOURCES);
      }
    } else {
      const std::size_t pick = random() % live.size();
      auto [h, fill] = live[pick];
      // What was written into the block is still there: no other block overlapped it.
      void* address = nullptr;
      pool.convert(h, &address);
      const auto* bytes = static_cast<const unsigned char*>(address);
      for (std::uint32_t i = 0; i < h.size; ++i) ASSERT_EQ(bytes[i], fill);
      ASSERT_EQ(pool.free(h).code, 0);
      live.erase(live.begin() + static_cast<long>(pick));
    }
    if (step % 100 == 0) chainOf(pool, units);
  }
  for (auto& [h, fill] : live) ASSERT_EQ(pool.free(h).code, 0);
  auto chain = chainOf(pool, units);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].units, units);
  pool.close();
}

TEST_F(EnvTest, PoolFreeAcceptsOnlyUsedBlocksOfItsChain) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(16 * 8).code, 0);
  _opeHandle a;
  void* address = nullptr;
  ASSERT_EQ(pool.alloc(16, &a, &address).code, 0);  // data index 7
  // Data that looks like a header of a used block is not a block of the chain.
  setWord(baseOf(pool), 2, 0, OPE_POOL_USED);
  setWord(baseOf(pool), 2, 1, 1);
  const std::uint32_t bad[] = {0, 1, 3, 6, 8, 200, 0xFFFFFFFF};
  for (std::uint32_t index : bad) {
    _opeHandle h;
    h.address = index;
    h.size = 16;
    EXPECT_EQ(pool.free(h).code, OPE_INVALID) << index;
  }
  _opeHandle copy = a;
  EXPECT_EQ(pool.free(a).code, 0);
  EXPECT_EQ(pool.free(copy).code, OPE_INVALID);  // freed already
  auto chain = chainOf(pool, 8);
  ASSERT_EQ(chain.size(), 1u);

  _opeHandle h;
  EXPECT_EQ(pool.alloc(0, &h, &address).code, OPE_INVALID);
  EXPECT_EQ(pool.alloc(-1, &h, &address).code, OPE_INVALID);
  EXPECT_EQ(pool.alloc(0x7FFFFFFFFFFFFFFFL, &h, &address).code, OPE_INVALID);
  EXPECT_EQ(pool.alloc(0xFFFFFFF5L, &h, &address).code, OPE_INVALID);
  EXPECT_EQ(pool.alloc(0xFFFFFFF0L, &h, &address).code, OPE_NO_RESOURCES);
  pool.close();
}

TEST_F(EnvTest, DamagedPoolChainIsReportedNotFollowed) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(16 * 8).code, 0);
  _opeHandle a;
  void* address = nullptr;
  ASSERT_EQ(pool.alloc(16, &a, &address).code, 0);
  struct Damage {
    int field;
    std::uint32_t value;
  } damages[] = {{0, 0x12345678}, {1, 0}, {1, 1000}, {2, 0}, {2, 5000}};
  for (const Damage& d : damages) {
    const std::uint32_t saved = word(baseOf(pool), 0, d.field);
    setWord(baseOf(pool), 0, d.field, d.value);
    _opeHandle h;
    EXPECT_EQ(pool.alloc(200, &h, &address).code, OPE_SYSTEM_FAILURE) << d.field << " " << d.value;
    _opeHandle copy = a;
    EXPECT_NE(pool.free(copy).code, 0);
    setWord(baseOf(pool), 0, d.field, saved);
  }
  EXPECT_EQ(pool.free(a).code, 0);
  pool.close();
}

TEST_F(EnvTest, PoolCreateAndOpenRules) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(64).code, 0);
  PiAbPool again(&process, "P");
  EXPECT_EQ(again.create(64).code, OPE_ALREADY_EXISTS);
  EXPECT_EQ(again.pool().word[0], 0u);
  PiAbPool opener(&process, "P");
  ASSERT_EQ(opener.open().code, 0);
  EXPECT_NE(opener.pool().word[2], pool.pool().word[2]);
  EXPECT_EQ(opener.pool().word[3], 64u);
  EXPECT_EQ(opener.close().code, 0);
  EXPECT_EQ(pool.destroy().code, 0);
  PiAbPool missing(&process, "Missing");
  EXPECT_EQ(missing.open().code, OPE_SYSTEM_FAILURE);
  PiAbPool tiny(&process, "T");
  EXPECT_EQ(tiny.create(0).code, OPE_INVALID);
}

TEST_F(EnvTest, PoolSharedByTwoProcesses) {
  PiAbPool pool(&process, "Shared");
  ASSERT_EQ(pool.create(16 * 64).code, 0);
  _opeHandle mine;
  void* address = nullptr;
  ASSERT_EQ(pool.alloc(40, &mine, &address).code, 0);
  std::strcpy(static_cast<char*>(address), "parent");

  EXPECT_EQ(runHelper("poolalloc TestWorld Shared from-the-child"), 0u);
  auto chain = chainOf(pool, 64);
  const Block* childBlock = nullptr;
  for (const Block& b : chain) {
    if (b.magic == OPE_POOL_USED && b.index + 1 != mine.address) childBlock = &b;
  }
  ASSERT_NE(childBlock, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(baseOf(pool) + (childBlock->index + 1) * 16), "from-the-child");
  _opeHandle theirs;
  theirs.address = childBlock->index + 1;
  theirs.size = 15;

  // The child frees the parent's block; the parent frees the child's.
  EXPECT_EQ(runHelper("poolfree TestWorld Shared " + std::to_string(mine.address) + " 40"), 0u);
  EXPECT_EQ(pool.free(theirs).code, 0);
  chain = chainOf(pool, 64);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].magic, OPE_POOL_FREE);
  pool.close();
}

TEST_F(EnvTest, PoolLockAbandonedByADyingProcessFailsOneOperationOnly) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(pool.create(16 * 8).code, 0);
  PiAbEvent ready(&process, "Ready");
  ASSERT_EQ(ready.create().code, 0);
  EXPECT_EQ(runHelper("poollockdie TestWorld P Ready"), 0u);
  EXPECT_EQ(ready.isPosted(), 1u);
  _opeHandle h;
  void* address = nullptr;
  const _opeRet rc = pool.alloc(16, &h, &address);
  EXPECT_EQ(rc.code, OPE_SYSTEM_FAILURE);
  EXPECT_EQ(rc.detail, WAIT_ABANDONED);
  // The lock was handed back, so the pool goes on working for every process.
  ASSERT_EQ(pool.alloc(16, &h, &address).code, 0);
  EXPECT_EQ(pool.free(h).code, 0);
  EXPECT_EQ(pool.close().code, 0);
  ready.close();
}
