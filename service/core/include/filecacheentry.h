// FileCacheEntry: what the block cache knows about one host file: its sizes and version
// stamp, the handles that have it open, its blocks by number; mapping requests onto blocks,
// read-ahead sizing, flushing dirty blocks and pushing a changed size.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cachesegment.h"
#include "clientrc.h"

class BlockCache;
class CacheBlock;
class HostSession;
class OpenFileHandle;

enum SEGMENT_KIND : int { SEGMENT_READ = 0, SEGMENT_WRITE = 1 };

class FileCacheEntry {
 public:
  // An entry for a handle that has just opened the file, with the handle attached.
  FileCacheEntry(BlockCache* cache, OpenFileHandle* handle);
  // Frees every block; writes nothing.
  virtual ~FileCacheEntry();
  FileCacheEntry(const FileCacheEntry&) = delete;
  FileCacheEntry& operator=(const FileCacheEntry&) = delete;

  void attachHandle(OpenFileHandle* handle);
  void detachHandle(OpenFileHandle* handle);
  // Takes the handle out of the handle list only; true when it was there.
  bool removeHandle(OpenFileHandle* handle);
  bool hasKey(const HostSession* s, const unsigned char* id) const;

  // Cuts a request into segments (and read-ahead segments for reads). 0, 0x8007, or the code
  // of a flush that failed before a dirty block would have been read over.
  CLIENT_RETURN_CODE mapSegments(int kind, std::uint32_t position, std::uint32_t length, unsigned char* buffer,
                                 OpenFileHandle* handle, CacheSegmentList& list);
  void releaseSegments(CacheSegmentList& list);
  CacheBlock* findOrAllocateBlock(int kind, std::uint32_t number, std::uint32_t offset, std::uint32_t length,
                                  CLIENT_RETURN_CODE* rc);
  CacheBlock* allocateBlock(std::uint32_t number);
  std::uint32_t readAheadBlocks(OpenFileHandle* handle, std::uint32_t requestLength, std::uint32_t position);
  std::uint32_t copyFromBlock(CacheBlock* block, std::uint32_t offset, unsigned char* destination,
                              std::uint32_t length);
  void copyToBlock(CacheBlock* block, const unsigned char* source, std::uint32_t offset, std::uint32_t length,
                   int noDirty);
  void setBlockData(CacheBlock* block, std::uint32_t offset, std::uint32_t length);
  void releaseBlock(CacheBlock* block);
  void discardBlocks();
  // Frees the blocks that hold any of the length bytes at position.
  void dropRange(std::uint32_t position, std::uint32_t length);
  // Frees the blocks wholly past size and trims the one it falls in (a shrink).
  void trimBlocks(std::uint32_t size);
  OpenFileHandle* writerHandle() const;
  CLIENT_RETURN_CODE flush();
  CLIENT_RETURN_CODE syncSize();
  CLIENT_RETURN_CODE collectDirtyBlocks(std::vector<std::unique_ptr<WriteSegment>>& out);
  void releaseFlushSegments(std::vector<std::unique_ptr<WriteSegment>>& segments);
  CacheBlock* findBlock(std::uint32_t number) const;
  std::uint32_t blockSize() const;

  std::uint32_t cachedSize = 0;
  std::uint32_t versionStamp = 0;
  unsigned char fileId[8] = {};
  std::uint32_t sizeChanged = 0;  // 0 in step, 1 grown locally, 2 shrunk locally
  std::uint32_t dirty = 0;
  std::uint32_t hostSize = 0;
  std::uint32_t deferredModifyTime[2] = {0, 0};
  std::uint32_t translate = 0;
  std::uint32_t highestBlock = 0;
  std::uint32_t highestExact = 1;
  HostSession* session = nullptr;
  BlockCache* cache;
  std::unordered_map<std::uint32_t, CacheBlock*> blocks;
  std::vector<OpenFileHandle*> handles;

 private:
  // Kept blocks of a closed file are stale: free them and take the handle's view of the file.
  void restartFrom(OpenFileHandle* handle);
};
