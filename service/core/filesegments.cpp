// FileCacheEntry: cutting a request into one segment per block, read-ahead segments and
// their sizing, and giving the blocks back when the request is done.
#include <algorithm>
#include <new>

#include "blockcache.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

CLIENT_RETURN_CODE FileCacheEntry::mapSegments(int kind, std::uint32_t position, std::uint32_t length,
                                               unsigned char* buffer, OpenFileHandle* handle, CacheSegmentList& list) {
  const std::uint32_t size = blockSize();
  const std::uint32_t q = position / size, r = position % size;
  const std::uint64_t end = std::uint64_t{position} + length;
  try {
    for (std::uint32_t k = 0; std::uint64_t{q + k} * size < end; ++k) {
      std::uint64_t start = std::uint64_t{q + k} * size;
      std::uint32_t offsetInBlock = k == 0 ? r : 0;
      std::uint32_t piece =
          end < start + size ? static_cast<std::uint32_t>(end - start - offsetInBlock) : size - offsetInBlock;
      std::unique_ptr<CacheSegment> s;
      if (kind == SEGMENT_READ) {
        s = std::make_unique<ReadSegment>(size, q + k + 1, nullptr);
      } else {
        s = std::make_unique<WriteSegment>(size, q + k + 1, nullptr);
      }
      s->offsetInBlock = offsetInBlock;
      s->length = piece;
      s->buffer = buffer + (k == 0 ? 0 : std::size_t{k} * size - r);
      // In the list before it gets a block, so the block is given back with the list.
      list.push_back(std::move(s));
      CLIENT_RETURN_CODE rc = CLIENT_OK;
      list.back()->block = findOrAllocateBlock(kind, q + k + 1, offsetInBlock, piece, &rc);
      if (rc != CLIENT_OK) return rc;
    }
    if (kind != SEGMENT_READ || list.empty()) return CLIENT_OK;
    auto* last = static_cast<ReadSegment*>(list.back().get());
    if (!last->needsHostRead()) return CLIENT_OK;
    std::uint64_t past = std::uint64_t{last->blockNumber} * size;
    if (past > 0xFFFFFFFF) return CLIENT_OK;  // the last 32-bit position is mapped
    std::uint32_t n = readAheadBlocks(handle, length, static_cast<std::uint32_t>(past));
    for (std::uint32_t number = last->blockNumber + 1; n > 0; ++number, --n) {
      if (findBlock(number)) break;
      list.push_back(std::make_unique<ReadSegment>(size, number, nullptr));
      list.back()->block = allocateBlock(number);
      if (!list.back()->block) {
        list.pop_back();
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return CLIENT_NO_MEMORY;
  }
  return CLIENT_OK;
}

void FileCacheEntry::releaseSegments(CacheSegmentList& list) {
  for (auto& s : list)
    if (s->block) cache->endUse(s->block);
  list.clear();
}

std::uint32_t FileCacheEntry::readAheadBlocks(OpenFileHandle* handle, std::uint32_t requestLength,
                                              std::uint32_t position) {
  if (hostSize <= position) return 0;  // nothing past the host's end of file
  const bool sequential = handle->sequentialCounter == 2 || handle->sequentialCounter == 3;
  const std::uint32_t total = cache->totalCachedSize(), pool = cache->getPoolBytes();
  std::uint32_t divisor = 1;
  if (pool <= total && !(cachedSize > pool && cache->entryList().size() == 1 && sequential))
    divisor = std::max<std::uint32_t>(2 * (total / pool), 2);
  std::uint32_t average = requestLength;
  if (sequential && handle->averageRequest != 0)
    average = static_cast<std::uint32_t>((std::uint64_t{requestLength} + handle->averageRequest) >> 1);
  std::uint32_t target = !sequential ? 0x4000 : average <= 0x8000 ? 0x8000 : 0x10000;
  std::uint32_t remaining = hostSize - position;
  std::uint32_t amount = std::min(std::max(target / divisor, cache->getFreeBytes()), std::min(target, remaining));
  // A read-ahead smaller than the requests is not worth it, unless it reaches the end of file.
  if (amount < average && amount != remaining) return 0;
  return (amount + blockSize() - 1) / blockSize();
}
