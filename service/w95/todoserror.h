// The DOS error code a Windows 95 request answers for a core result.
#pragma once

#include <cstdint>

namespace w95 {

// Host reply codes and the small internal codes (0-33) through the table, the core's own codes
// 0x8001-0x801F to 31 (0x8013 to 111); every other value, DOS codes included, unchanged.
std::uint16_t toDosError(std::uint16_t code);

}  // namespace w95
