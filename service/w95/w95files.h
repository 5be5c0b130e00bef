// Windows 95 requests on open files: open and create with compatibility-mode sharing, read,
// write, seek, commit, close, lock, file times and the handle's information.
#pragma once

#include <cstdint>

namespace w95 {

inline constexpr std::uint16_t kDiskFull = 112;  // DOS "not enough space": an end past 4 GB

std::uint16_t w95Open();        // 27
std::uint16_t w95Read();        // 30
std::uint16_t w95Write();       // 34
std::uint16_t w95Seek();        // 2
std::uint16_t w95Commit();      // 4
std::uint16_t w95Close();       // 3
std::uint16_t w95Lock();        // 36
std::uint16_t w95FileTimes();   // 9
std::uint16_t w95HandleInfo();  // 38

}  // namespace w95
