// Writing a file's dirty blocks back: collected, sorted by block number and sent as one
// WriteFile per run of consecutive full blocks; only runs the host took end clean.
#include <algorithm>
#include <new>

#include "blockcache.h"
#include "coretrace.h"
#include "filecacheentry.h"
#include "openfilehandle.h"

CLIENT_RETURN_CODE FileCacheEntry::flush() {
  TraceScope scope(coretrace::kEntryFlush);
  OpenFileHandle* w = writerHandle();
  if (dirty == 0 || !w) return CLIENT_OK;
  dirty = 0;
  return w->flushFile();
}

CLIENT_RETURN_CODE FileCacheEntry::collectDirtyBlocks(std::vector<std::unique_ptr<WriteSegment>>& out) {
  try {
    out.reserve(64);
    for (auto& [number, block] : blocks) {
      if (!block->dirty) continue;
      out.push_back(std::make_unique<WriteSegment>(blockSize(), number, block));
      // A block that an operation under way holds stays with it after the flush.
      if (block->listNumber == CACHE_LIST_IN_USE) block->secondUser = 1;
      cache->markInUse(block);
    }
  } catch (const std::bad_alloc&) {
    return CLIENT_NO_MEMORY;
  }
  std::make_heap(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->blockNumber < b->blockNumber; });
  std::sort_heap(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->blockNumber < b->blockNumber; });
  return CLIENT_OK;
}

void FileCacheEntry::releaseFlushSegments(std::vector<std::unique_ptr<WriteSegment>>& segments) {
  for (auto& s : segments) {
    // Data the host did not take stays dirty: it is never freed unwritten.
    if (s->accepted) {
      s->block->dirty = 0;
    } else {
      dirty = 1;
    }
    cache->endUse(s->block);
  }
  segments.clear();
}

CLIENT_RETURN_CODE OpenFileHandle::flushFile() {
  FileCacheEntry* e = entry;
  if (!e) return CLIENT_OK;
  std::vector<std::unique_ptr<WriteSegment>> segments;
  CLIENT_RETURN_CODE result = e->collectDirtyBlocks(segments);
  for (std::size_t first = 0; result == CLIENT_OK && first < segments.size();) {
    std::size_t end = first + 1;
    while (end < segments.size() && segments[end]->blockNumber == segments[end - 1]->blockNumber + 1 &&
           segments[end - 1]->block->validLength == segments[end - 1]->block->size)
      ++end;
    PiBbBitStreamList streams;
    std::uint64_t bytes = 0;
    try {
      for (std::size_t i = first; i < end; ++i) {
        auto stream = std::make_unique<PiBbBitStream>();
        stream->setBufferAddress(segments[i]->dataAddress(), segments[i]->transferLength());
        stream->setDataLength(segments[i]->transferLength());
        bytes += segments[i]->transferLength();
        streams.push_back(stream.release());
      }
    } catch (const std::bad_alloc&) {
      result = CLIENT_NO_MEMORY;
    }
    std::uint32_t offset = segments[first]->fileOffset();
    if (result == CLIENT_OK) {
      // The request takes the streams over.
      result = file.write(0, offset, &streams);
    }
    for (PiBbBitStream* s : streams) delete s;
    if (result != CLIENT_OK) break;
    e->hostSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(e->hostSize, offset + bytes));
    for (std::size_t i = first; i < end; ++i) segments[i]->accepted = true;
    first = end;
  }
  e->releaseFlushSegments(segments);
  if (result != CLIENT_OK) e->dirty = 1;  // blocks not even collected are still dirty
  return result;
}
