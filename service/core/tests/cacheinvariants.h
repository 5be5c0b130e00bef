// The block cache's invariants, checked by the cache tests after every operation.
#pragma once

#include <string>

class BlockCache;

namespace coretest {
// Empty when every invariant holds, else the first one broken. No block may be in use
// between operations.
std::string cacheProblems(const BlockCache& cache);
}  // namespace coretest

// Fails the test at the caller's line when an invariant is broken.
#define EXPECT_CACHE_SOUND(cache) EXPECT_EQ(coretest::cacheProblems(cache), "")
