// The code-page 037 tables behind CONVERT.
#pragma once

#include <cstdint>

namespace csv {

extern const std::uint8_t kAsciiToEbcdic[256];
extern const std::uint8_t kEbcdicToAscii[256];

}  // namespace csv
