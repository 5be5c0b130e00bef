// CacheBlock: one block of the pool: copying in and out and the valid-length rule that keeps
// bytes past the host's end of file reading as zero.
#include <algorithm>
#include <cstring>

#include "blockcache.h"
#include "filecacheentry.h"

CacheBlock::CacheBlock(std::uint32_t i, unsigned char* d, std::uint32_t s) : index(i), size(s), data(d) {}
CacheBlock::~CacheBlock() = default;

std::uint32_t CacheBlock::copyOut(std::uint32_t offset, unsigned char* destination, std::uint32_t length) const {
  if (offset >= validLength) return 0;
  std::uint32_t n = std::min(length, validLength - offset);
  if (n != 0) std::memcpy(destination, data + offset, n);
  return n;
}

std::uint32_t CacheBlock::copyIn(const unsigned char* source, std::uint32_t offset, std::uint32_t length, int noDirty) {
  if (offset >= size) return 0;
  length = std::min(length, size - offset);
  if (offset + length <= validLength && materialized == 0 && std::memcmp(data + offset, source, length) == 0)
    return length;
  if (length != 0) std::memcpy(data + offset, source, length);
  updateValid(offset, length);
  materialized = 0;
  if (noDirty == 0) dirty = 1;
  return length;
}

void CacheBlock::updateValid(std::uint32_t offset, std::uint32_t length) {
  std::uint32_t before = validLength;
  std::uint64_t start = fileStart();
  std::uint64_t end = start + offset + length;
  std::uint64_t cachedSize = owner ? owner->cachedSize : 0;
  std::uint64_t hostSize = owner ? owner->hostSize : 0;
  // Data that reaches the host's end of file is followed by what exists only in the cache.
  if (owner && hostSize <= end && end < cachedSize) {
    validLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, cachedSize - start));
  } else {
    validLength = std::min(size, std::max(offset + length, validLength));
  }
  // Bytes made valid that neither the write nor the host filled read as zero.
  if (offset > before) std::memset(data + before, 0, std::min(offset, validLength) - before);
  std::uint32_t filledEnd = std::max(before, std::min(size, offset + length));
  if (validLength > filledEnd) std::memset(data + filledEnd, 0, validLength - filledEnd);
}
