// FileCacheEntry: creation from an opening handle, attaching and detaching handles, the block
// table, copies between blocks and callers, and pushing a changed size to the host.
#include "filecacheentry.h"

#include <algorithm>
#include <cstring>

#include "blockcache.h"
#include "coretrace.h"
#include "openfilehandle.h"

FileCacheEntry::FileCacheEntry(BlockCache* c, OpenFileHandle* handle) : cache(c) {
  TraceScope scope(coretrace::kEntryConstruct);
  PiBsAttr* a = handle->file.getAttr();
  cachedSize = hostSize = a->size;
  versionStamp = a->versionStamp;
  std::memcpy(fileId, handle->file.fileId, sizeof fileId);
  session = handle->file.getSession();
  translate = handle->translate;
  blocks.reserve(std::max<std::uint32_t>(cache->getBlockSize() / 32, 32));
  handles.push_back(handle);
}

FileCacheEntry::~FileCacheEntry() {
  TraceScope scope(coretrace::kEntryDestruct);
  for (auto& [number, block] : blocks) cache->freeBlock(block);
  blocks.clear();
}

std::uint32_t FileCacheEntry::blockSize() const { return cache->getBlockSize(); }

bool FileCacheEntry::hasKey(const HostSession* s, const unsigned char* id) const {
  return session == s && std::memcmp(fileId, id, sizeof fileId) == 0;
}

void FileCacheEntry::restartFrom(OpenFileHandle* handle) {
  discardBlocks();
  PiBsAttr* a = handle->file.getAttr();
  versionStamp = a->versionStamp;
  translate = handle->translate;
  cachedSize = hostSize = a->size;
  sizeChanged = 0;
  dirty = 0;
}

void FileCacheEntry::attachHandle(OpenFileHandle* handle) {
  TraceScope scope(coretrace::kEntryAttachHandle);
  if (handles.empty()) {
    // A closed file's blocks are good again only for the same file contents and translation.
    if (handle->file.getAttr()->versionStamp == versionStamp && handle->translate == translate) {
      for (auto& [number, block] : blocks) cache->moveToClean(block);
    } else {
      restartFrom(handle);
    }
  }
  handles.push_back(handle);
}

bool FileCacheEntry::removeHandle(OpenFileHandle* handle) {
  auto it = std::find_if(handles.begin(), handles.end(), [&](OpenFileHandle* h) {
    return h->file.fileHandle == handle->file.fileHandle &&
           std::memcmp(h->file.fileId, handle->file.fileId, sizeof fileId) == 0 &&
           h->file.getSession() == handle->file.getSession();
  });
  if (it == handles.end()) return false;
  handles.erase(it);
  return true;
}

void FileCacheEntry::detachHandle(OpenFileHandle* handle) {
  TraceScope scope(coretrace::kEntryDetachHandle);
  removeHandle(handle);
  if (!handles.empty()) return;
  if (!blocks.empty() && versionStamp != 0) {
    for (auto& [number, block] : blocks) cache->moveToClosed(block);
    return;
  }
  cache->removeEntry(this);
}

CacheBlock* FileCacheEntry::findBlock(std::uint32_t number) const {
  if (highestExact && number > highestBlock) return nullptr;
  auto it = blocks.find(number);
  return it == blocks.end() ? nullptr : it->second;
}

CacheBlock* FileCacheEntry::allocateBlock(std::uint32_t number) {
  CacheBlock* b = cache->takeBlock();
  if (!b) return nullptr;
  b->owner = this;
  b->blockNumber = number;
  std::uint64_t start = b->fileStart();
  // Past the host's end of file and inside the cached size: zeros that exist only here.
  if (cachedSize != 0 && hostSize <= start && start < cachedSize) {
    b->validLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(b->size, cachedSize - start));
    std::memset(b->data, 0, b->validLength);
    b->materialized = 1;
  }
  blocks.emplace(number, b);
  if (number > highestBlock) highestBlock = number;
  return b;
}

CacheBlock* FileCacheEntry::findOrAllocateBlock(int kind, std::uint32_t number, std::uint32_t offset,
                                                std::uint32_t length, CLIENT_RETURN_CODE* rc) {
  CacheBlock* b = findBlock(number);
  if (kind == SEGMENT_READ) {
    if (!b) return allocateBlock(number);
    if (offset + length > b->validLength && b->dirty) {
      // The block is about to be read again from the host: its own data must be there first.
      CLIENT_RETURN_CODE r = flush();
      if (r != CLIENT_OK || b->dirty) {
        *rc = r != CLIENT_OK ? r : static_cast<CLIENT_RETURN_CODE>(CLIENT_ACCESS_NOT_CACHED);
        return nullptr;
      }
    }
    cache->markInUse(b);
    return b;
  }
  if (!b) {
    std::uint64_t start = std::uint64_t{number - 1} * blockSize();
    if (offset == 0 || start >= hostSize) return allocateBlock(number);
    return nullptr;  // partly covered host data: written directly
  }
  if (b->validLength < offset) return nullptr;  // a gap would arise
  cache->markInUse(b);
  return b;
}

std::uint32_t FileCacheEntry::copyFromBlock(CacheBlock* block, std::uint32_t offset, unsigned char* destination,
                                            std::uint32_t length) {
  return block ? block->copyOut(offset, destination, length) : 0;
}

void FileCacheEntry::copyToBlock(CacheBlock* block, const unsigned char* source, std::uint32_t offset,
                                 std::uint32_t length, int noDirty) {
  if (block->copyIn(source, offset, length, noDirty) != 0 && noDirty == 0 && block->dirty) dirty = 1;
}

void FileCacheEntry::setBlockData(CacheBlock* block, std::uint32_t offset, std::uint32_t length) {
  block->updateValid(offset, length);
  block->materialized = 0;
  // Bytes past the file's end as the workstation sees it (a shrink not yet sent) are no data.
  std::uint64_t start = block->fileStart();
  std::uint32_t limit =
      start >= cachedSize ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(block->size, cachedSize - start));
  block->validLength = std::min(block->validLength, limit);
}

void FileCacheEntry::releaseBlock(CacheBlock* block) {
  blocks.erase(block->blockNumber);
  if (block->blockNumber == highestBlock) {
    if (!blocks.empty()) {
      highestExact = 0;
    } else {
      highestBlock = 0;
      highestExact = 1;
    }
  }
  cache->freeBlock(block);
  if (handles.empty() && blocks.empty()) cache->removeEntry(this);
}

void FileCacheEntry::discardBlocks() {
  for (auto& [number, block] : blocks) cache->freeBlock(block);
  blocks.clear();
  highestBlock = 0;
  highestExact = 1;
}

void FileCacheEntry::trimBlocks(std::uint32_t size) {
  std::vector<CacheBlock*> past;
  for (auto& [number, block] : blocks) {
    std::uint64_t start = block->fileStart();
    if (start >= size) {
      past.push_back(block);
    } else if (start + block->validLength > size) {
      block->validLength = static_cast<std::uint32_t>(size - start);
    }
  }
  for (CacheBlock* b : past) {
    blocks.erase(b->blockNumber);
    cache->freeBlock(b);
  }
  if (!past.empty()) highestExact = blocks.empty() ? 1 : 0;
  if (blocks.empty()) highestBlock = 0;
}

void FileCacheEntry::dropRange(std::uint32_t position, std::uint32_t length) {
  if (length == 0) return;
  std::uint32_t first = position / blockSize() + 1;
  std::uint32_t last = static_cast<std::uint32_t>((std::uint64_t{position} + length - 1) / blockSize() + 1);
  std::vector<CacheBlock*> covered;
  for (auto& [number, block] : blocks)
    if (number >= first && number <= last && block->listNumber != CACHE_LIST_IN_USE) covered.push_back(block);
  for (CacheBlock* b : covered) releaseBlock(b);
}

OpenFileHandle* FileCacheEntry::writerHandle() const {
  for (OpenFileHandle* h : handles)
    if (h->file.accessMode == BSAccessWrite || h->file.accessMode == BSAccessReadWrite) return h;
  return nullptr;
}

CLIENT_RETURN_CODE FileCacheEntry::syncSize() {
  TraceScope scope(coretrace::kEntrySyncSize);
  OpenFileHandle* w = writerHandle();
  if (sizeChanged == 0 || !w) return CLIENT_OK;
  sizeChanged = 0;
  CLIENT_RETURN_CODE r = w->file.changeSize(cachedSize);
  if (r == CLIENT_OK) hostSize = cachedSize;
  return r;
}
