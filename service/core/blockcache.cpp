// BlockCache: the pool set up once, the five block lists, victim choice and the registry of
// file cache entries.
#include "blockcache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filecacheentry.h"
#include "openfilehandle.h"

BlockCache theBlockCache;

BlockCache::BlockCache() = default;

BlockCache::~BlockCache() {
  // Entries free their blocks into the lists, so they go before the blocks. Handles are not
  // touched: at process end they may be gone already.
  destroyPool();
}

void BlockCache::destroyPool() {
  entries.clear();
  allBlocks.clear();
  data.reset();
  for (BlockListEnds& l : lists) l = BlockListEnds{};
  poolBytes = 0;
  blockSize = 0;
  freeBytes = 0;
}

CLIENT_RETURN_CODE BlockCache::setUpCache(std::uint32_t bytes) {
  if (poolBytes != 0 || bytes == 0) return CLIENT_OK;
  poolBytes = bytes;
  blockSize = bytes > 0x800000 ? 4096 : bytes > 0x200000 ? 2048 : 1024;
  data.reset(new (std::nothrow) unsigned char[bytes]);
  std::uint32_t count = bytes / blockSize;
  try {
    if (!data) throw std::bad_alloc();
    allBlocks.reserve(count);
    for (std::uint32_t i = 1; i <= count; ++i) {
      allBlocks.push_back(std::make_unique<CacheBlock>(i, data.get() + std::size_t{blockSize} * (i - 1), blockSize));
      append(allBlocks.back().get(), CACHE_LIST_FREE);
    }
  } catch (const std::bad_alloc&) {
    destroyPool();
    return CLIENT_CACHE_SETUP_FAILED;
  }
  freeBytes = count * blockSize;
  return CLIENT_OK;
}

void BlockCache::unlink(CacheBlock* b) {
  BlockListEnds& l = lists[b->listNumber];
  (b->previous ? b->previous->next : l.head) = b->next;
  (b->next ? b->next->previous : l.tail) = b->previous;
  b->previous = b->next = nullptr;
  if (b->listNumber == CACHE_LIST_FREE) freeBytes -= blockSize;
}

void BlockCache::append(CacheBlock* b, std::uint32_t list) {
  BlockListEnds& l = lists[list];
  b->listNumber = list;
  b->previous = l.tail;
  b->next = nullptr;
  (l.tail ? l.tail->next : l.head) = b;
  l.tail = b;
  if (list == CACHE_LIST_FREE) freeBytes += blockSize;
}

void BlockCache::moveTo(CacheBlock* b, std::uint32_t list) {
  unlink(b);
  append(b, list);
}

void BlockCache::markInUse(CacheBlock* b) { moveTo(b, CACHE_LIST_IN_USE); }
void BlockCache::moveToClosed(CacheBlock* b) { moveTo(b, CACHE_LIST_CLOSED); }
void BlockCache::moveToClean(CacheBlock* b) { moveTo(b, CACHE_LIST_CLEAN); }

void BlockCache::endUse(CacheBlock* b) {
  if (b->secondUser) {
    b->secondUser = 0;
    return;
  }
  if (b->validLength != 0) {
    moveTo(b, b->dirty ? CACHE_LIST_DIRTY : CACHE_LIST_CLEAN);
  } else if (b->owner) {
    b->owner->releaseBlock(b);
  } else {
    freeBlock(b);
  }
}

void BlockCache::freeBlock(CacheBlock* b) {
  unlink(b);
  b->blockNumber = 0;
  b->validLength = 0;
  b->owner = nullptr;
  b->dirty = 0;
  b->materialized = 0;
  b->secondUser = 0;
  append(b, CACHE_LIST_FREE);
}

CacheBlock* BlockCache::chooseVictim() {
  // A dirty victim is only taken once its file's flush has written it; a file whose flush
  // failed keeps its blocks dirty and the next file is tried, each file once per call.
  std::vector<FileCacheEntry*> flushed;
  for (;;) {
    for (std::uint32_t list : {CACHE_LIST_FREE, CACHE_LIST_CLOSED, CACHE_LIST_CLEAN})
      if (lists[list].head) return lists[list].head;
    CacheBlock* victim = lists[CACHE_LIST_DIRTY].head;
    while (victim && std::find(flushed.begin(), flushed.end(), victim->owner) != flushed.end()) victim = victim->next;
    if (!victim) return nullptr;
    FileCacheEntry* owner = victim->owner;
    flushed.push_back(owner);
    owner->flush();
    if (victim->listNumber == CACHE_LIST_CLEAN) return victim;
  }
}

CacheBlock* BlockCache::takeBlock() {
  if (poolBytes == 0) return nullptr;
  CacheBlock* victim = chooseVictim();
  if (!victim) return nullptr;
  // The owner gives it back; a closed file's entry goes with its last block.
  if (victim->owner) victim->owner->releaseBlock(victim);
  markInUse(victim);
  return victim;
}

FileCacheEntry* BlockCache::findOrCreateEntry(OpenFileHandle* handle, int cacheMode) {
  if (poolBytes == 0) return nullptr;
  FileObject& f = handle->file;
  if (cacheMode == 2) {
    bool denies = f.shareMode == BSShareDenyWrite || f.shareMode == BSShareDenyReadWrite;
    if (!denies && f.getFixedAttr(BSFixedReadOnly) != 0) return nullptr;
  } else if (cacheMode != 0) {
    return nullptr;
  }
  for (const auto& e : entries) {
    if (!e->hasKey(f.getSession(), f.fileId)) continue;
    if (e->translate != handle->translate && !e->handles.empty()) return nullptr;
    e->attachHandle(handle);
    return e.get();
  }
  try {
    entries.push_back(std::make_unique<FileCacheEntry>(this, handle));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return entries.back().get();
}

void BlockCache::removeEntry(FileCacheEntry* entry) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.get() == entry; });
  if (it == entries.end()) return;
  // Moved out first: the destructor frees blocks, which must not find the entry registered.
  std::unique_ptr<FileCacheEntry> gone = std::move(*it);
  entries.erase(it);
  for (OpenFileHandle* h : gone->handles) h->entry = nullptr;
  gone->handles.clear();
}

void BlockCache::dropSessionEntries(HostSession* session) {
  if (poolBytes == 0) return;
  std::vector<FileCacheEntry*> doomed;
  for (const auto& e : entries)
    if (e->session == session) doomed.push_back(e.get());
  for (FileCacheEntry* e : doomed) removeEntry(e);
}

std::uint32_t BlockCache::totalCachedSize() const {
  std::uint64_t total = 0;
  for (const auto& e : entries) total += e->cachedSize;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFF));
}
