// The block cache without a host: set-up sizes, victim order and victims whose file cannot be
// written, identical rewrites, entry sharing by translate flag and share mode, and removal of
// entries clearing their handles. The invariants are checked after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "blockcache.h"
#include "cacheinvariants.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

namespace {

// A handle that never reached a host: its "open" is the fields a real open would set.
std::unique_ptr<OpenFileHandle> handleFor(BlockCache& cache, unsigned char id, std::uint32_t access = BSAccessRead,
                                          std::uint32_t size = 8192, std::uint32_t stamp = 7) {
  PiBsString path(u"/D/"), name(u"f");
  auto h = std::make_unique<OpenFileHandle>('E', nullptr, path, name, nullptr, &cache);
  h->file.fileId[0] = id;
  h->file.accessMode = access;
  h->file.getAttr()->size = size;
  h->file.getAttr()->versionStamp = stamp;
  return h;
}

// A valid block of the entry, left in the clean list (or dirty when dirty is set).
CacheBlock* validBlock(FileCacheEntry* e, std::uint32_t number, bool dirty = false) {
  CacheBlock* b = e->allocateBlock(number);
  if (!b) return nullptr;
  e->setBlockData(b, 0, b->size);
  b->dirty = dirty ? 1 : 0;
  if (dirty) e->dirty = 1;
  e->cache->endUse(b);
  return b;
}

TEST(BlockCache, SetUpSizes) {
  struct Case {
    std::uint32_t pool, blockSize, blocks;
  } cases[] = {
      {0x40000, 1024, 256}, {0x200000, 1024, 2048}, {0x200001, 2048, 1024}, {0x800001, 4096, 2048}, {1500, 1024, 1},
  };
  for (const Case& c : cases) {
    BlockCache cache;
    ASSERT_EQ(cache.setUpCache(c.pool), CLIENT_OK) << c.pool;
    EXPECT_EQ(cache.getBlockSize(), c.blockSize) << c.pool;
    EXPECT_EQ(cache.blockList().size(), c.blocks) << c.pool;
    EXPECT_EQ(cache.getFreeBytes(), c.blocks * c.blockSize) << c.pool;
    EXPECT_CACHE_SOUND(cache);
    EXPECT_EQ(cache.setUpCache(0x1000000), CLIENT_OK) << "set up once";
    EXPECT_EQ(cache.getBlockSize(), c.blockSize);
    EXPECT_EQ(cache.blockList().size(), c.blocks);
  }
  BlockCache off;
  EXPECT_EQ(off.setUpCache(0), CLIENT_OK);
  EXPECT_EQ(off.getBlockSize(), 0u);
  EXPECT_EQ(off.takeBlock(), nullptr);
  auto h = handleFor(off, 1);
  EXPECT_EQ(off.findOrCreateEntry(h.get(), 0), nullptr) << "no pool, no entry";
  EXPECT_EQ(off.setUpCache(0x1000), CLIENT_OK) << "a later set-up still switches it on";
  EXPECT_EQ(off.blockList().size(), 4u);
}

TEST(BlockCache, EveryBlockInUseGivesNone) {
  BlockCache cache;
  cache.setUpCache(0x1000);
  std::vector<CacheBlock*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(cache.takeBlock());
  EXPECT_EQ(cache.takeBlock(), nullptr);
  EXPECT_EQ(cache.getFreeBytes(), 0u);
  for (CacheBlock* b : taken) cache.endUse(b);  // nothing valid: back to the free list
  EXPECT_CACHE_SOUND(cache);
  EXPECT_EQ(cache.getFreeBytes(), 0x1000u);
}

TEST(BlockCache, VictimOrderFreeClosedCleanThenDirty) {
  BlockCache cache;
  cache.setUpCache(0x1400);  // five blocks
  auto a = handleFor(cache, 1);
  auto b = handleFor(cache, 2);
  FileCacheEntry* ea = cache.findOrCreateEntry(a.get(), 0);
  FileCacheEntry* eb = cache.findOrCreateEntry(b.get(), 0);
  ASSERT_TRUE(ea && eb);
  CacheBlock* a1 = validBlock(ea, 1);
  CacheBlock* a2 = validBlock(ea, 2);
  CacheBlock* b1 = validBlock(eb, 1);
  CacheBlock* a3 = validBlock(ea, 3, true);
  eb->detachHandle(b.get());  // stamp 7 and a block: kept as a closed file
  EXPECT_EQ(b1->listNumber, CACHE_LIST_CLOSED);
  EXPECT_CACHE_SOUND(cache);

  CacheBlock* got = cache.takeBlock();
  EXPECT_EQ(got->owner, nullptr);
  EXPECT_EQ(got->index, 5u) << "the free block first";
  cache.endUse(got);
  got = cache.takeBlock();
  EXPECT_EQ(got->index, 5u) << "freed again at the tail of the free list";
  EXPECT_EQ(cache.takeBlock(), b1) << "then the closed file's block";
  EXPECT_EQ(cache.entryList().size(), 1u) << "the closed file went with its last block";
  EXPECT_EQ(cache.takeBlock(), a1) << "then clean blocks, oldest first";
  EXPECT_EQ(cache.takeBlock(), a2);
  // Only the dirty block is left; its file has no writer to write it, so it stays.
  EXPECT_EQ(cache.takeBlock(), nullptr);
  EXPECT_EQ(a3->dirty, 1u);
  EXPECT_EQ(a3->listNumber, CACHE_LIST_DIRTY);
  EXPECT_EQ(ea->dirty, 1u) << "the entry still knows it holds unwritten data";
  for (const auto& blk : cache.blockList())
    if (blk->listNumber == CACHE_LIST_IN_USE) cache.endUse(blk.get());
  EXPECT_CACHE_SOUND(cache);
}

TEST(BlockCache, DirtyVictimsWhoseWriteFailsAreKeptAndEachFileTriedOnce) {
  BlockCache cache;
  cache.setUpCache(0x800);  // two blocks
  auto a = handleFor(cache, 1, BSAccessReadWrite);
  auto b = handleFor(cache, 2, BSAccessReadWrite);
  FileCacheEntry* ea = a->entry = cache.findOrCreateEntry(a.get(), 0);
  FileCacheEntry* eb = b->entry = cache.findOrCreateEntry(b.get(), 0);
  CacheBlock* a1 = validBlock(ea, 1, true);
  CacheBlock* b1 = validBlock(eb, 1, true);
  // Both writers lack a session: each flush fails (0x8006) and gives no block.
  EXPECT_EQ(cache.takeBlock(), nullptr);
  EXPECT_EQ(a1->dirty + b1->dirty, 2u);
  EXPECT_EQ(a1->owner, ea);
  EXPECT_EQ(b1->owner, eb);
  EXPECT_CACHE_SOUND(cache);
  EXPECT_EQ(ea->flush(), CLIENT_NOT_ATTACHED) << "the failure stays to be reported";
  EXPECT_EQ(ea->dirty, 1u);
  EXPECT_CACHE_SOUND(cache);
}

TEST(BlockCache, IdenticalRewriteKeepsABlockClean) {
  BlockCache cache;
  cache.setUpCache(0x1000);
  auto h = handleFor(cache, 1, BSAccessReadWrite);
  FileCacheEntry* e = cache.findOrCreateEntry(h.get(), 0);
  CacheBlock* b = e->allocateBlock(1);
  const unsigned char text[] = "same bytes";
  b->copyIn(text, 0, sizeof text, 1);
  EXPECT_EQ(b->dirty, 0u);
  EXPECT_EQ(b->validLength, sizeof text);
  EXPECT_EQ(b->copyIn(text, 0, sizeof text, 0), sizeof text);
  EXPECT_EQ(b->dirty, 0u) << "unchanged bytes";
  const unsigned char other[] = "X";
  b->copyIn(other, 3, 1, 0);
  EXPECT_EQ(b->dirty, 1u);
  cache.endUse(b);
  EXPECT_EQ(b->listNumber, CACHE_LIST_DIRTY);
  EXPECT_CACHE_SOUND(cache);
}

TEST(BlockCache, EntriesByKeyTranslateAndShare) {
  BlockCache cache;
  cache.setUpCache(0x1000);
  auto first = handleFor(cache, 1);
  first->translate = 0;
  FileCacheEntry* e = cache.findOrCreateEntry(first.get(), 0);
  ASSERT_NE(e, nullptr);
  validBlock(e, 1);
  auto other = handleFor(cache, 1);
  other->translate = 1;
  EXPECT_EQ(cache.findOrCreateEntry(other.get(), 0), nullptr) << "other translation while open";
  auto same = handleFor(cache, 1);
  EXPECT_EQ(cache.findOrCreateEntry(same.get(), 0), e);
  EXPECT_EQ(e->handles.size(), 2u);
  e->detachHandle(same.get());
  e->detachHandle(first.get());
  EXPECT_EQ(e->blocks.size(), 1u) << "kept for a later open";
  EXPECT_EQ(cache.findOrCreateEntry(other.get(), 0), e) << "taken over after the last close";
  EXPECT_TRUE(e->blocks.empty()) << "the kept blocks were of the other translation";
  EXPECT_EQ(e->translate, 1u);
  EXPECT_CACHE_SOUND(cache);

  // cacheMode 2: only denying writers, or a read-only file; cacheMode 1 never.
  struct Case {
    std::uint32_t share, fixed;
    int cacheMode;
    bool cached;
  } cases[] = {{BSShareDenyNone, 0, 2, false},
               {BSShareDenyRead, 0, 2, false},
               {BSShareDenyWrite, 0, 2, true},
               {BSShareDenyReadWrite, 0, 2, true},
               {BSShareDenyNone, BSFixedReadOnly, 2, true},
               {BSShareDenyNone, 0, 0, true},
               {BSShareDenyReadWrite, 0, 1, false}};
  unsigned char id = 10;
  for (const Case& c : cases) {
    auto h = handleFor(cache, id++);
    h->file.shareMode = c.share;
    h->file.getAttr()->fixedAttributes = c.fixed;
    EXPECT_EQ(cache.findOrCreateEntry(h.get(), c.cacheMode) != nullptr, c.cached)
        << "share " << c.share << " fixed " << c.fixed << " mode " << c.cacheMode;
  }
}

TEST(BlockCache, RemovedEntriesLeaveNoHandlePointingAtThem) {
  BlockCache cache;
  cache.setUpCache(0x1000);
  auto a = handleFor(cache, 1);
  auto b = handleFor(cache, 1);
  a->entry = cache.findOrCreateEntry(a.get(), 0);
  b->entry = cache.findOrCreateEntry(b.get(), 0);
  validBlock(a->entry, 1);
  cache.removeEntry(a->entry);
  EXPECT_EQ(a->entry, nullptr);
  EXPECT_EQ(b->entry, nullptr);
  EXPECT_EQ(cache.getFreeBytes(), 0x1000u);
  EXPECT_CACHE_SOUND(cache);

  auto c = handleFor(cache, 2);
  c->entry = cache.findOrCreateEntry(c.get(), 0);
  cache.dropSessionEntries(nullptr);
  EXPECT_EQ(c->entry, nullptr);
  EXPECT_TRUE(cache.entryList().empty());
  EXPECT_CACHE_SOUND(cache);
}

}  // namespace
