// Requests cut into segments, read-ahead sizing, the read statistics with the read-ahead
// hint and the access pattern told at close; no host involved.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "blockcache.h"
#include "cacheinvariants.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

namespace {

class Segments : public ::testing::Test {
 protected:
  void SetUp() override {
    cache.setUpCache(0x40000);
    PiBsString path(u"/D/"), name(u"f");
    handle = std::make_unique<OpenFileHandle>('E', nullptr, path, name, nullptr, &cache);
    handle->file.accessMode = BSAccessReadWrite;
    handle->file.getAttr()->size = 0x100000;
    entry = cache.findOrCreateEntry(handle.get(), 0);
    handle->entry = entry;
  }
  BlockCache cache;
  std::unique_ptr<OpenFileHandle> handle;
  FileCacheEntry* entry = nullptr;
};

TEST_F(Segments, SplittingByBlock) {
  struct Piece {
    std::uint32_t block, offset, length;
  };
  struct Case {
    std::uint32_t position, length;
    std::vector<Piece> pieces;
  } cases[] = {
      {1000, 100, {{1, 1000, 24}, {2, 0, 76}}},
      {0, 1024, {{1, 0, 1024}}},
      {1024, 2049, {{2, 0, 1024}, {3, 0, 1024}, {4, 0, 1}}},
      {2048, 0, {}},
      {2050, 0, {{3, 2, 0}}},
  };
  unsigned char buffer[4096] = {};
  for (const Case& c : cases) {
    CacheSegmentList list;
    ASSERT_EQ(entry->mapSegments(SEGMENT_WRITE, c.position, c.length, buffer, handle.get(), list), CLIENT_OK);
    ASSERT_EQ(list.size(), c.pieces.size()) << c.position;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->blockNumber, c.pieces[i].block) << c.position << " piece " << i;
      EXPECT_EQ(list[i]->offsetInBlock, c.pieces[i].offset) << c.position << " piece " << i;
      EXPECT_EQ(list[i]->length, c.pieces[i].length) << c.position << " piece " << i;
      EXPECT_EQ(list[i]->buffer, buffer + (i == 0 ? 0 : i * 1024 - c.position % 1024));
    }
    entry->releaseSegments(list);
    EXPECT_CACHE_SOUND(cache);
  }
}

TEST_F(Segments, ReadAheadSizing) {
  // Half of the pool held elsewhere: 128 KB free, one 1 MB file registered.
  std::vector<CacheBlock*> held;
  for (int i = 0; i < 128; ++i) held.push_back(cache.takeBlock());
  struct Case {
    std::uint32_t counter, average, length, hostSize, position, blocks;
    const char* why;
  } cases[] = {
      {0, 0, 0x1000, 0x100000, 0x2000, 16, "not sequential: 16 KB shared by 8"},
      {3, 0x1000, 0x1000, 0x100000, 0x2000, 32, "sequential small requests: 32 KB"},
      {2, 0x10000, 0x10000, 0x100000, 0x2000, 64, "sequential large requests: 64 KB"},
      {3, 0x10000, 0x10000, 0x4710, 0x2000, 10, "up to the host's end of file"},
      {0, 0, 0x8000, 0x100000, 0x2000, 0, "smaller than the request"},
      {3, 0x1000, 0x1000, 0x2000, 0x2000, 0, "at the host's end of file"},
  };
  for (const Case& c : cases) {
    handle->sequentialCounter = c.counter;
    handle->averageRequest = c.average;
    entry->hostSize = c.hostSize;
    EXPECT_EQ(entry->readAheadBlocks(handle.get(), c.length, c.position), c.blocks) << c.why;
  }
  // A second file of the same size makes the files exceed the pool: even sequential reading
  // shares it.
  PiBsString path(u"/D/"), name(u"g");
  OpenFileHandle other('E', nullptr, path, name, nullptr, &cache);
  other.file.fileId[0] = 9;
  other.file.getAttr()->size = 0x100000;
  other.entry = cache.findOrCreateEntry(&other, 0);
  handle->sequentialCounter = 3;
  handle->averageRequest = 0x1000;
  entry->hostSize = 0x100000;
  EXPECT_EQ(entry->readAheadBlocks(handle.get(), 0x1000, 0x2000), 32u) << "divisor 16, but the free list holds more";
  for (CacheBlock* b : held) cache.endUse(b);
  EXPECT_CACHE_SOUND(cache);
}

TEST_F(Segments, ReadAheadStopsAtCachedBlocksAndWhenNoBlockIsLeft) {
  handle->sequentialCounter = 3;
  handle->averageRequest = 0x1000;
  unsigned char buffer[1024];
  // Block 5 cached: read-ahead after block 1 stops before it.
  CacheBlock* five = entry->allocateBlock(5);
  entry->setBlockData(five, 0, 1024);
  cache.endUse(five);
  CacheSegmentList list;
  ASSERT_EQ(entry->mapSegments(SEGMENT_READ, 0, 1024, buffer, handle.get(), list), CLIENT_OK);
  EXPECT_EQ(list.size(), 4u) << "block 1 and read-ahead blocks 2 to 4";
  entry->releaseSegments(list);
  // A valid last block: no read-ahead at all.
  ASSERT_EQ(entry->mapSegments(SEGMENT_READ, 4096, 1024, buffer, handle.get(), list), CLIENT_OK);
  EXPECT_EQ(list.size(), 1u);
  entry->releaseSegments(list);
  // Every other block held: the read itself gets none and goes direct.
  std::vector<CacheBlock*> held;
  while (CacheBlock* b = cache.takeBlock()) held.push_back(b);
  ASSERT_EQ(entry->mapSegments(SEGMENT_READ, 0x10000, 1024, buffer, handle.get(), list), CLIENT_OK);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->block, nullptr);
  entry->releaseSegments(list);
  for (CacheBlock* b : held) cache.endUse(b);
  EXPECT_CACHE_SOUND(cache);
}

TEST_F(Segments, WritesIntoBlocksOrDirect) {
  entry->hostSize = entry->cachedSize = 4000;
  unsigned char buffer[100] = {};
  CacheSegmentList list;
  // Inside the host's data, at offset 300 of an uncached block: direct.
  ASSERT_EQ(entry->mapSegments(SEGMENT_WRITE, 300, 10, buffer, handle.get(), list), CLIENT_OK);
  EXPECT_EQ(list[0]->block, nullptr);
  entry->releaseSegments(list);
  // Past the host's end of file: a new block, the bytes before the write read as zero.
  ASSERT_EQ(entry->mapSegments(SEGMENT_WRITE, 4096 + 300, 10, buffer, handle.get(), list), CLIENT_OK);
  ASSERT_NE(list[0]->block, nullptr);
  std::memset(list[0]->block->data, 0xAB, 1024);
  entry->copyToBlock(list[0]->block, buffer, 300, 10, 0);
  EXPECT_EQ(list[0]->block->validLength, 310u);
  EXPECT_EQ(list[0]->block->data[0], 0);
  EXPECT_EQ(list[0]->block->data[299], 0);
  CacheBlock* b = list[0]->block;
  entry->releaseSegments(list);
  // Beyond that block's valid bytes: direct, no gap.
  ASSERT_EQ(entry->mapSegments(SEGMENT_WRITE, 4096 + 400, 10, buffer, handle.get(), list), CLIENT_OK);
  EXPECT_EQ(list[0]->block, nullptr);
  entry->releaseSegments(list);
  EXPECT_EQ(b->listNumber, CACHE_LIST_DIRTY);
  EXPECT_CACHE_SOUND(cache);
  // Between the host's end and the cached size: zeros without a host request.
  entry->cachedSize = 9000;
  ASSERT_EQ(entry->mapSegments(SEGMENT_READ, 6144, 100, buffer, handle.get(), list), CLIENT_OK);
  auto* r = static_cast<ReadSegment*>(list[0].get());
  EXPECT_FALSE(r->needsHostRead());
  EXPECT_EQ(r->block->materialized, 1u);
  EXPECT_EQ(r->block->validLength, 1024u);
  entry->releaseSegments(list);
  EXPECT_CACHE_SOUND(cache);
}

TEST_F(Segments, ReadStatisticsHintAndPattern) {
  // Two reads of 4096 at 0 and 4096 from a fresh handle.
  handle->recordRead(0, 4096, 0);
  EXPECT_EQ(handle->sequentialCounter, 2u);
  EXPECT_EQ(handle->averageRequest, 4096u);
  EXPECT_EQ(handle->lastBlockRead, 4u);
  handle->recordRead(4096, 4096, 0);
  EXPECT_EQ(handle->sequentialCounter, 3u);
  EXPECT_EQ(handle->sequentialBytes, 8192u);
  handle->recordRead(8192, 0, 0);
  EXPECT_EQ(handle->lastBlockRead, 8u) << "a read of nothing counts for nothing";
  // A backward jump served from the cache keeps counting but ends the leading run.
  handle->recordRead(0, 1024, 1);
  EXPECT_EQ(handle->sequentialCounter, 3u);
  EXPECT_EQ(handle->leadingSequential, 0u);
  EXPECT_EQ(handle->averageRequest, (4096u + 1024u) / 2);
  // The same jump missing the cache starts over.
  handle->recordRead(0x40000, 1024, 0);
  EXPECT_EQ(handle->sequentialCounter, 0u);
  EXPECT_EQ(handle->averageRequest, 0u);

  struct Hint {
    std::uint32_t counter, lastBlock, average, length, multimedia, hint;
  } hints[] = {
      {3, 4, 0x9000, 0x9000, 0, 0x10000}, {3, 4, 0x9000, 0x8FFF, 0, 0x8000}, {3, 4, 0x2000, 0x2000, 0, 0},
      {3, 4, 0x8000, 0x947A, 0, 0x10000}, {3, 4, 0x8000, 0x947B, 0, 0x8000}, {3, 0, 0, 0, 0, 0x10000},
      {2, 4, 0x9000, 0x9000, 0, 0},       {0, 0, 0, 0, 1, 0x20000},
  };
  for (const Hint& h : hints) {
    handle->sequentialCounter = h.counter;
    handle->lastBlockRead = h.lastBlock;
    handle->averageRequest = h.average;
    handle->multimedia = h.multimedia;
    EXPECT_EQ(handle->readAheadHint(h.length), h.hint) << std::hex << h.average << " " << h.length;
  }
}

TEST_F(Segments, AccessPatternAtClose) {
  entry->cachedSize = 10 * 1024 + 5;  // eleven blocks
  struct Step {
    std::uint32_t position, bytes, hit;
  };
  struct Case {
    std::vector<Step> reads;
    std::uint32_t pattern;
    const char* why;
  } cases[] = {
      {{}, BSPatternNone, "nothing read"},
      {{{0, 4096, 0}, {4096, 4096, 0}, {8192, 2053, 0}}, BSPatternWholeFile, "the whole file from the start"},
      {{{0, 0x5000, 0}, {0x5000, 0x5000, 0}, {0x40000, 10, 0}}, BSPatternLargeRequests, "40 KB, then a jump"},
      {{{5000, 100, 0}}, BSPatternSmallRequests, "first read in the middle"},
  };
  for (const Case& c : cases) {
    handle->sequentialCounter = handle->averageRequest = handle->lastBlockRead = handle->sequentialBytes = 0;
    handle->leadingSequential = 1;
    for (const Step& s : c.reads) handle->recordRead(s.position, s.bytes, s.hit);
    EXPECT_EQ(handle->accessPattern(), c.pattern) << c.why;
  }
}

}  // namespace
