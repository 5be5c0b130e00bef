// The host's return code at t+2 of a reply body, as every reply class reads it.
#pragma once

#include "pibsrply.h"
#include "pibswire.h"

#include <cstdint>

namespace pibs {

constexpr std::uint16_t highestHostCode = 34;

// The u16 at t+2 of a body of at least 4 bytes; a code above 34 is malformed (0x800A).
inline std::uint16_t hostCode(const unsigned char* body) {
  std::uint16_t code = hvx::byteorder::getBe16(body, 2);
  return code > highestHostCode ? std::uint16_t{BSReplyMalformed} : code;
}

}  // namespace pibs
