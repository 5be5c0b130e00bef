// OpenFileHandle: reads and writes through the block cache, directly or written through,
// with host reads landing in the blocks through borrowed bit streams.
#include <algorithm>
#include <new>

#include "blockcache.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

namespace {

constexpr std::uint32_t kAppend = 0xFFFFFFFF;
constexpr CLIENT_RETURN_CODE kPastFourGigabytes = 11;

// A range that ends past the 32-bit file positions.
bool passesFourGigabytes(std::uint64_t position, std::uint32_t length) { return position + length > 0x100000000ull; }

// Borrowed bit streams over caller memory, freed with the holder.
class BorrowedStreams {
 public:
  ~BorrowedStreams() {
    for (PiBbBitStream* s : owned_) delete s;
  }
  // false when the stream cannot be made.
  bool add(unsigned char* address, std::uint32_t length) {
    try {
      auto s = std::make_unique<PiBbBitStream>();
      s->setBufferAddress(address, length);
      owned_.reserve(owned_.size() + 1);
      list_.push_back(s.get());
      owned_.push_back(s.release());
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Data streams for a write: their whole buffer counts.
  bool addData(unsigned char* address, std::uint32_t length) {
    if (!add(address, length)) return false;
    list_.back()->setDataLength(length);
    return true;
  }
  PiBbBitStreamList* list() { return &list_; }
  // A write request took the streams it removed from the list; only the rest stay ours.
  void keepUntaken() { owned_.assign(list_.begin(), list_.end()); }
  PiBbBitStream* stream(std::size_t i) const { return owned_[i]; }

 private:
  PiBbBitStreamList list_;
  std::vector<PiBbBitStream*> owned_;
};

}  // namespace

CLIENT_RETURN_CODE OpenFileHandle::read(unsigned char* buffer, std::uint32_t base, std::uint32_t offset,
                                        std::uint32_t length, int cacheMode, std::uint32_t writeThrough,
                                        std::uint32_t* bytes) {
  file.writeThrough = writeThrough;
  *bytes = 0;
  if (base == kAppend) return CLIENT_END_OF_FILE;
  std::uint64_t position = std::uint64_t{base} + offset;
  if (passesFourGigabytes(position, length)) return kPastFourGigabytes;
  std::uint32_t hit = 0;
  CLIENT_RETURN_CODE r;
  if (entry && cacheMode != 1) {
    r = readCached(buffer, static_cast<std::uint32_t>(position), length, bytes, &hit);
  } else {
    // The host must have what the cache holds before it is read past the cache.
    if (entry)
      if (CLIENT_RETURN_CODE f = entry->flush()) return f;
    BorrowedStreams streams;
    if (!streams.add(buffer, length)) return CLIENT_NO_MEMORY;
    r = file.read(base, offset, length, streams.list(), bytes, readAheadHint(length));
  }
  if (r == CLIENT_OK) recordRead(static_cast<std::uint32_t>(position), *bytes, hit);
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::readCached(unsigned char* buffer, std::uint32_t position, std::uint32_t length,
                                              std::uint32_t* bytes, std::uint32_t* hit) {
  if (file.accessMode != BSAccessRead && file.accessMode != BSAccessReadWrite && file.accessMode != BSAccessExecute)
    return CLIENT_ACCESS_NOT_CACHED;
  FileCacheEntry* e = entry;
  if (position >= e->cachedSize) return CLIENT_END_OF_FILE;
  length = std::min(length, e->cachedSize - position);
  const std::uint32_t size = blockSize();
  if (e->sizeChanged != 0 && e->hostSize != 0) {
    // The block holding the host's last byte is about to be read: the host gets the size first.
    std::uint32_t hostLast = (e->hostSize - 1) / size + 1;
    if (position / size + 1 <= hostLast && hostLast <= (position + length - 1) / size + 1)
      if (CLIENT_RETURN_CODE r = e->syncSize()) return r;
  }
  CacheSegmentList segments;
  CLIENT_RETURN_CODE r = e->mapSegments(SEGMENT_READ, position, length, buffer, this, segments);
  // The caller gets the filled prefix of the range only: the walk stops at the first short piece.
  bool contiguous = true;
  for (std::size_t i = 0; r == CLIENT_OK && contiguous && i < segments.size();) {
    auto* s = static_cast<ReadSegment*>(segments[i].get());
    if (!s->needsHostRead()) {
      *hit = 1;
      std::uint32_t n = e->copyFromBlock(s->block, s->offsetInBlock, s->buffer, s->length);
      *bytes += n;
      contiguous = n == s->length;
      ++i;
      continue;
    }
    std::size_t end = i;
    std::uint64_t total = 0;
    BorrowedStreams streams;
    for (; end < segments.size() && static_cast<ReadSegment*>(segments[end].get())->needsHostRead(); ++end) {
      if (!streams.add(segments[end]->dataAddress(), segments[end]->transferLength())) {
        r = CLIENT_NO_MEMORY;
        break;
      }
      total += segments[end]->transferLength();
    }
    if (r != CLIENT_OK) break;
    std::uint32_t received = 0;
    r = file.read(0, segments[i]->fileOffset(), static_cast<std::uint32_t>(total), streams.list(), &received,
                  readAheadHint(length));
    if (r != CLIENT_OK) break;
    for (std::size_t k = i; received != 0 && k < end; ++k) {
      CacheSegment* s = segments[k].get();
      std::uint32_t got = streams.stream(k - i)->getDataLength();
      if (got == 0) {
        contiguous = false;
        break;
      }
      std::uint32_t n;
      if (s->block) {
        e->setBlockData(s->block, 0, got);
        n = s->length != 0 ? e->copyFromBlock(s->block, s->offsetInBlock, s->buffer, s->length) : 0;
      } else {
        n = std::min(s->length, got);
      }
      if (!contiguous) continue;  // read-ahead still fills its blocks
      *bytes += n;
      contiguous = n == s->length;
    }
    if (received == 0) contiguous = false;
    i = end;
  }
  e->releaseSegments(segments);
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::writeDirect(const unsigned char* buffer, std::uint32_t base, std::uint32_t offset,
                                               std::uint32_t length) {
  BorrowedStreams streams;
  if (!streams.addData(const_cast<unsigned char*>(buffer), length)) return CLIENT_NO_MEMORY;
  // The request takes the streams over and frees them; the holder frees what it left.
  CLIENT_RETURN_CODE r = file.write(base, offset, streams.list());
  streams.keepUntaken();
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::writeCached(const unsigned char* buffer, std::uint32_t position,
                                               std::uint32_t length, std::uint32_t through,
                                               std::vector<std::uint32_t>& filled) {
  if (file.accessMode != BSAccessWrite && file.accessMode != BSAccessReadWrite) return CLIENT_ACCESS_NOT_CACHED;
  FileCacheEntry* e = entry;
  CacheSegmentList segments;
  CLIENT_RETURN_CODE r =
      e->mapSegments(SEGMENT_WRITE, position, length, const_cast<unsigned char*>(buffer), this, segments);
  for (std::size_t i = 0; r == CLIENT_OK && i < segments.size();) {
    CacheSegment* s = segments[i].get();
    if (s->block) {
      e->copyToBlock(s->block, s->buffer, s->offsetInBlock, s->length, static_cast<int>(through));
      if (through) filled.push_back(s->blockNumber);
      ++i;
      continue;
    }
    std::size_t end = i;
    std::uint64_t total = 0;
    for (; end < segments.size() && !segments[end]->block; ++end) total += segments[end]->length;
    if (through == 0) {
      // Host data the write only partly covers and that is not cached go straight out.
      std::uint32_t at = s->fileOffset();
      r = writeDirect(s->buffer, 0, at, static_cast<std::uint32_t>(total));
      if (r == CLIENT_OK) e->hostSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(e->hostSize, at + total));
    }
    i = end;
  }
  e->releaseSegments(segments);
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::write(const unsigned char* buffer, std::uint32_t base, std::uint32_t offset,
                                         std::uint32_t length, int cacheMode, std::uint32_t writeThrough) {
  file.writeThrough = writeThrough;
  std::uint32_t through = cacheMode != 0 && (writeThrough == 1 || file.shareMode == BSShareDenyWrite) ? 1 : 0;
  std::uint64_t position = std::uint64_t{base} + offset;
  if (base == kAppend) position = entry ? std::uint64_t{entry->cachedSize} + offset : kAppend;
  if ((base != kAppend || entry) && passesFourGigabytes(position, length)) return kPastFourGigabytes;
  const std::uint32_t at = static_cast<std::uint32_t>(position);
  if (entry && entry->sizeChanged == 2 && std::uint64_t{at} + length > entry->cachedSize)
    if (CLIENT_RETURN_CODE r = entry->syncSize()) return r;  // the shrink goes out before the file grows
  bool cached = entry && cacheMode != 1;
  CLIENT_RETURN_CODE r = CLIENT_OK;
  // A write past the cache must not be overtaken by older dirty data written later.
  if (entry && !cached) r = entry->flush();
  std::vector<std::uint32_t> filled;
  if (cached) r = writeCached(buffer, at, length, through, filled);
  if (r == CLIENT_OK && (!cached || through == 1)) {
    // With an entry the host gets the absolute position: its end of file is not the cache's.
    r = entry ? writeDirect(buffer, 0, at, length) : writeDirect(buffer, base, offset, length);
    if (entry && r == CLIENT_OK) {
      entry->hostSize = std::max(entry->hostSize, at + length);
      if (!cached) entry->dropRange(at, length);  // the cached copies are older now
    }
    if (entry && r != CLIENT_OK) {
      // The clean copies this write put in the blocks are not the host's data.
      for (std::uint32_t number : filled)
        if (CacheBlock* b = entry->findBlock(number); b && !b->dirty) entry->releaseBlock(b);
    }
  }
  if (r != CLIENT_OK) return r;
  written = 1;
  if (entry) {
    entry->deferredModifyTime[0] = entry->deferredModifyTime[1] = 0;
    if (at + length >= entry->cachedSize) {
      entry->cachedSize = at + length;
      if (entry->sizeChanged == 1) entry->sizeChanged = 0;
    }
  }
  return CLIENT_OK;
}
