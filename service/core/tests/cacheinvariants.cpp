// The block cache's invariants: each block on exactly one list with consistent links, free
// bytes matching the free list, owned blocks in their registered owner's table, free blocks
// blank, nothing left in use.
#include "cacheinvariants.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "blockcache.h"
#include "filecacheentry.h"

namespace coretest {

std::string cacheProblems(const BlockCache& cache) {
  std::ostringstream out;
  std::map<const CacheBlock*, std::uint32_t> seen;
  for (std::uint32_t list = 0; list < CACHE_LIST_COUNT; ++list) {
    const CacheBlock* previous = nullptr;
    std::size_t steps = 0;
    for (const CacheBlock* b = cache.listHead(list); b; b = b->next) {
      if (++steps > cache.blockList().size()) return "list " + std::to_string(list) + " has a cycle";
      if (b->previous != previous) out << "block " << b->index << ": broken back link; ";
      if (b->listNumber != list)
        out << "block " << b->index << ": listNumber " << b->listNumber << " in list " << list << "; ";
      if (!seen.emplace(b, list).second) out << "block " << b->index << ": on two lists; ";
      previous = b;
    }
    if (cache.listTail(list) != previous) out << "list " << list << ": wrong tail; ";
  }
  if (seen.size() != cache.blockList().size())
    out << seen.size() << " of " << cache.blockList().size() << " blocks on lists; ";
  std::uint32_t freeCount = 0;
  for (const CacheBlock* b = cache.listHead(CACHE_LIST_FREE); b; b = b->next) ++freeCount;
  if (cache.getFreeBytes() != freeCount * cache.getBlockSize())
    out << "freeBytes " << cache.getFreeBytes() << " for " << freeCount << " free blocks; ";
  if (cache.listHead(CACHE_LIST_IN_USE))
    out << "block " << cache.listHead(CACHE_LIST_IN_USE)->index << " still in use; ";
  for (const auto& owned : cache.blockList()) {
    const CacheBlock* b = owned.get();
    if (!b->owner) {
      if (b->listNumber != CACHE_LIST_FREE || b->blockNumber || b->validLength || b->dirty || b->materialized)
        out << "block " << b->index << ": unowned but not blank and free; ";
      continue;
    }
    auto owner = std::find_if(cache.entryList().begin(), cache.entryList().end(),
                              [&](const auto& e) { return e.get() == b->owner; });
    if (owner == cache.entryList().end()) {
      out << "block " << b->index << ": owner not registered; ";
      continue;
    }
    auto it = b->owner->blocks.find(b->blockNumber);
    if (it == b->owner->blocks.end() || it->second != b) out << "block " << b->index << ": owner's table disagrees; ";
    if (b->listNumber == CACHE_LIST_FREE) out << "block " << b->index << ": owned but free; ";
    if (b->validLength > b->size) out << "block " << b->index << ": valid past its size; ";
    if (b->owner->highestExact && b->blockNumber > b->owner->highestBlock)
      out << "block " << b->index << ": above an exact highest block; ";
  }
  for (const auto& e : cache.entryList())
    for (const auto& [number, b] : e->blocks)
      if (b->owner != e.get() || b->blockNumber != number)
        out << "entry table holds block " << b->index << " of another; ";
  return out.str();
}

}  // namespace coretest
