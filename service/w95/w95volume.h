// Request 19, the volume queries of a Windows 95 drive: resource information, the DOS-style
// volume label and the disk space.
#pragma once

#include <cstdint>

namespace w95 {

std::uint16_t w95VolumeQuery();

// The disk space as the request's fields take it: one unit for both counts (the host's unit,
// or 32 KB when the total would not fit otherwise), counts at most 0xFFFF; a unit of 0
// answers 31.
struct DiskSpaceAnswer {
  std::uint32_t length;    // bytes per unit
  std::uint32_t position;  // total units
  std::uint32_t aux2;      // free units
};
std::uint16_t diskSpaceAnswer(std::uint32_t unit, std::uint32_t total, std::uint32_t free, DiskSpaceAnswer* out);

}  // namespace w95
