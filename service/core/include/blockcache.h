// BlockCache: the one pool of fixed-size blocks that holds the data of open host files, its
// five block lists and the registry of per-file cache entries; CacheBlock, one block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clientrc.h"

class FileCacheEntry;
class HostSession;
class OpenFileHandle;

// The list a block is in.
enum CACHE_LIST : std::uint32_t {
  CACHE_LIST_FREE = 0,    // no owner
  CACHE_LIST_CLOSED = 1,  // valid blocks of files no handle has open
  CACHE_LIST_CLEAN = 2,   // valid blocks equal to the host's data
  CACHE_LIST_DIRTY = 3,   // valid blocks holding data not yet written
  CACHE_LIST_IN_USE = 4,  // taken by a read, write or flush under way
  CACHE_LIST_COUNT = 5,
};

class CacheBlock {
 public:
  CacheBlock(std::uint32_t index, unsigned char* data, std::uint32_t size);
  virtual ~CacheBlock();
  CacheBlock(const CacheBlock&) = delete;
  CacheBlock& operator=(const CacheBlock&) = delete;

  // Valid bytes from offset into destination; the count copied.
  std::uint32_t copyOut(std::uint32_t offset, unsigned char* destination, std::uint32_t length) const;
  // The caller's bytes into the block; the count taken. Identical bytes change nothing.
  std::uint32_t copyIn(const unsigned char* source, std::uint32_t offset, std::uint32_t length, int noDirty);
  // Extends validLength over offset..offset+length (and to the cached size when the bytes
  // past them lie beyond the host's end of file); bytes made valid around them read as zero.
  void updateValid(std::uint32_t offset, std::uint32_t length);
  // First file position the block holds.
  std::uint64_t fileStart() const { return std::uint64_t{blockNumber - 1} * size; }

  std::uint32_t index;
  std::uint32_t size;
  std::uint32_t blockNumber = 0;
  std::uint32_t validLength = 0;
  std::uint32_t dirty = 0;
  std::uint32_t materialized = 0;
  std::uint32_t secondUser = 0;
  std::uint32_t listNumber = CACHE_LIST_FREE;
  CacheBlock* previous = nullptr;
  CacheBlock* next = nullptr;
  unsigned char* data;
  FileCacheEntry* owner = nullptr;
};

class BlockCache {
 public:
  BlockCache();
  // Destroys every entry and block and frees the pool; writes nothing to the host.
  virtual ~BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // Once: 0, or 0x8010 when the pool cannot be made (the cache stays off).
  CLIENT_RETURN_CODE setUpCache(std::uint32_t poolBytes);
  // A block for a new use, in the in-use list and without owner; null when none can be had.
  CacheBlock* takeBlock();
  void markInUse(CacheBlock* block);
  void endUse(CacheBlock* block);
  void moveToClosed(CacheBlock* block);
  void moveToClean(CacheBlock* block);
  void freeBlock(CacheBlock* block);

  // The handle's entry, attached; null when the handle works uncached.
  FileCacheEntry* findOrCreateEntry(OpenFileHandle* handle, int cacheMode);
  // Unlinks and destroys the entry; its handles go on uncached.
  void removeEntry(FileCacheEntry* entry);
  // Every entry of the session, as removeEntry.
  void dropSessionEntries(HostSession* session);
  std::uint32_t totalCachedSize() const;

  std::uint32_t getPoolBytes() const { return poolBytes; }
  std::uint32_t getBlockSize() const { return blockSize; }
  std::uint32_t getFreeBytes() const { return freeBytes; }
  const std::vector<std::unique_ptr<CacheBlock>>& blockList() const { return allBlocks; }
  const std::vector<std::unique_ptr<FileCacheEntry>>& entryList() const { return entries; }
  CacheBlock* listHead(std::uint32_t list) const { return lists[list].head; }
  CacheBlock* listTail(std::uint32_t list) const { return lists[list].tail; }

 private:
  struct BlockListEnds {
    CacheBlock* head = nullptr;
    CacheBlock* tail = nullptr;
  };
  void unlink(CacheBlock* block);
  void append(CacheBlock* block, std::uint32_t list);
  void moveTo(CacheBlock* block, std::uint32_t list);
  // The victim of takeBlock: a free, closed-file or clean block, else a dirty one whose
  // file's flush made it clean; null when none.
  CacheBlock* chooseVictim();
  void destroyPool();

  std::uint32_t poolBytes = 0;
  std::uint32_t blockSize = 0;
  std::uint32_t freeBytes = 0;
  std::unique_ptr<unsigned char[]> data;
  std::vector<std::unique_ptr<CacheBlock>> allBlocks;
  std::vector<std::unique_ptr<FileCacheEntry>> entries;
  BlockListEnds lists[CACHE_LIST_COUNT];
};

extern BlockCache theBlockCache;
