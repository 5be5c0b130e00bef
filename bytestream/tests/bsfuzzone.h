// One fuzz input through one reply class, via the test driver: byte 0 chooses the class,
// bytes 1 and 2 shape the read reply's caller buffers, the rest is the host's byte stream.
// Returns 0; a framing or bounds fault aborts (the sanitizers report out-of-bounds access).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bstest {
int fuzzOne(const std::uint8_t* data, std::size_t size);
}
