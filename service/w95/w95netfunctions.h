// Request 18, the network functions 0x8400-0x8405 that report and change the service's drives.
// The replies of 0x8400 and 0x8401 go into the exchange's data buffer (the VxD copies them out).
#pragma once

#include <cstdint>

namespace w95 {

std::uint16_t w95NetworkFunction();

}  // namespace w95
