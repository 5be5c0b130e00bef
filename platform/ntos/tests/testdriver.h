// Control codes of the small test driver (libhvxtestdrv.so) that the kernel's tests load by name.
#pragma once

#include <cstdint>

namespace hvxtest {

constexpr std::uint32_t ctl(std::uint32_t function, std::uint32_t method) {
  return (0x22u << 16) | (function << 2) | method;
}
constexpr std::uint32_t IOCTL_TEST_ECHO = ctl(0x800, 0);       // buffered: output := input
constexpr std::uint32_t IOCTL_TEST_PEND = ctl(0x801, 0);       // buffered: pends until released or cancelled
constexpr std::uint32_t IOCTL_TEST_RELEASE = ctl(0x802, 0);    // buffered: completes every pending IRP
constexpr std::uint32_t IOCTL_TEST_WAIT = ctl(0x803, 0);       // buffered: waits in user mode for the release event
constexpr std::uint32_t IOCTL_TEST_REGISTER = ctl(0x804, 3);   // neither: in {u32 address, u32 length}, locked and kept
constexpr std::uint32_t IOCTL_TEST_POKE = ctl(0x805, 0);       // buffered: input copied into the registered buffer
constexpr std::uint32_t IOCTL_TEST_QUERY_SID = ctl(0x806, 0);  // buffered: output := the caller's user SID
constexpr std::uint32_t IOCTL_TEST_WHOAMI = ctl(0x807, 0);     // buffered: u32 device number, then the file name
constexpr std::uint32_t IOCTL_TEST_NEITHER_ECHO = ctl(0x808, 3);  // neither: output := input, probed
constexpr std::uint32_t IOCTL_TEST_MAP =
    ctl(0x809, 0);  // buffered: maps the registered buffer into the caller: u32 address
constexpr std::uint32_t IOCTL_TEST_UNMAP = ctl(0x80A, 0);           // buffered: removes that mapping
constexpr std::uint32_t IOCTL_TEST_COUNTS = ctl(0x80B, 0);          // buffered: u32 creates, cleanups, closes, cancels
constexpr std::uint32_t IOCTL_TEST_UNREGISTER = ctl(0x80C, 0);      // buffered: unlocks the registered buffer
constexpr std::uint32_t IOCTL_TEST_QUERY_PATH_SID = ctl(0x80E, 0);  // buffered: the SID of the last QUERY_PATH's caller
constexpr std::uint32_t IOCTL_TEST_LAST_SET =
    ctl(0x80D, 0);  // buffered: u32 class of the last set-information, then its name

// The UNC prefixes the driver's two provider devices accept.
constexpr const char16_t* kShortPrefix = u"\\TESTSYS";
constexpr const char16_t* kLongPrefix = u"\\TESTSYS\\DEEP";

}  // namespace hvxtest
