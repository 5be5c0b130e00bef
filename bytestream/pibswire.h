// Byte order at explicit offsets for the request and reply code: big-endian fields through the
// shared hvxbyteorder helpers, and the host file handle, which travels raw.
#pragma once

#include <hvxbyteorder.h>

#include <cstdint>
#include <cstring>

namespace pibs {

// A host file handle travels as the four bytes the host sent; it is stored and written raw.
inline void putRaw32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline std::uint32_t getRaw32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace pibs
