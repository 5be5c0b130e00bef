// Handler result -> NTSTATUS: the host table (0-33), the client table (0x8001-0x801F) and the
// Win32 errors the handlers name.
#include "tontstatus.h"

#include <array>
#include <utility>

namespace {

constexpr std::uint32_t STATUS_SUCCESS = 0x00000000;
constexpr std::uint32_t STATUS_UNSUCCESSFUL = 0xC0000001;
constexpr std::uint32_t STATUS_SHARING_VIOLATION = 0xC0000043;
constexpr std::uint32_t STATUS_NO_SUCH_FILE = 0xC000000F;
constexpr std::uint32_t STATUS_OBJECT_PATH_NOT_FOUND = 0xC000003A;
constexpr std::uint32_t STATUS_OBJECT_NAME_COLLISION = 0xC0000035;
constexpr std::uint32_t STATUS_ACCESS_DENIED = 0xC0000022;
constexpr std::uint32_t STATUS_INVALID_HANDLE = 0xC0000008;
constexpr std::uint32_t STATUS_OBJECT_NAME_INVALID = 0xC0000033;
constexpr std::uint32_t STATUS_FILE_LOCK_CONFLICT = 0xC0000054;
constexpr std::uint32_t STATUS_DISK_FULL = 0xC000007F;
constexpr std::uint32_t STATUS_NO_SUCH_DEVICE = 0xC000000E;
constexpr std::uint32_t STATUS_NO_MORE_FILES = 0x80000006;
constexpr std::uint32_t STATUS_END_OF_FILE = 0xC0000011;
constexpr std::uint32_t STATUS_NOT_SUPPORTED = 0xC00000BB;
constexpr std::uint32_t STATUS_BAD_NETWORK_PATH = 0xC00000BE;
constexpr std::uint32_t STATUS_NETWORK_ACCESS_DENIED = 0xC00000CA;
constexpr std::uint32_t STATUS_DEVICE_ALREADY_ATTACHED = 0xC0000038;
constexpr std::uint32_t STATUS_BUFFER_OVERFLOW = 0x80000005;
constexpr std::uint32_t STATUS_FILES_OPEN = 0xC0000107;
constexpr std::uint32_t STATUS_UNEXPECTED_NETWORK_ERROR = 0xC00000C4;
constexpr std::uint32_t STATUS_NOT_SAME_DEVICE = 0xC00000D4;

// Host codes 0-33 (and the Win32 numbers below 34 the handlers use).
constexpr std::array<std::uint32_t, 34> kHostTable{
    STATUS_SUCCESS,                // 0
    STATUS_SHARING_VIOLATION,      // 1
    STATUS_NO_SUCH_FILE,           // 2
    STATUS_OBJECT_PATH_NOT_FOUND,  // 3
    STATUS_OBJECT_NAME_COLLISION,  // 4
    STATUS_ACCESS_DENIED,          // 5
    STATUS_INVALID_HANDLE,         // 6
    STATUS_OBJECT_NAME_INVALID,    // 7
    STATUS_UNSUCCESSFUL,           // 8
    STATUS_ACCESS_DENIED,          // 9
    STATUS_FILE_LOCK_CONFLICT,     // 10
    STATUS_DISK_FULL,              // 11
    STATUS_ACCESS_DENIED,          // 12
    STATUS_ACCESS_DENIED,          // 13
    STATUS_UNSUCCESSFUL,           // 14
    STATUS_NO_SUCH_DEVICE,         // 15
    STATUS_UNSUCCESSFUL,           // 16
    STATUS_UNSUCCESSFUL,           // 17
    STATUS_NO_MORE_FILES,          // 18
    STATUS_UNSUCCESSFUL,           // 19
    STATUS_UNSUCCESSFUL,           // 20
    STATUS_ACCESS_DENIED,          // 21
    STATUS_END_OF_FILE,            // 22
    STATUS_ACCESS_DENIED,          // 23
    STATUS_UNSUCCESSFUL,           // 24
    STATUS_UNSUCCESSFUL,           // 25
    STATUS_UNSUCCESSFUL,           // 26
    STATUS_UNSUCCESSFUL,           // 27
    STATUS_UNSUCCESSFUL,           // 28
    STATUS_UNSUCCESSFUL,           // 29
    STATUS_UNSUCCESSFUL,           // 30
    STATUS_UNSUCCESSFUL,           // 31
    STATUS_SHARING_VIOLATION,      // 32
    STATUS_FILE_LOCK_CONFLICT,     // 33
};

constexpr std::uint32_t kClientFirst = 0x8001;
constexpr std::uint32_t kClientLast = 0x801F;

// The client codes that do not map to STATUS_UNSUCCESSFUL.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kClientTable{{
    {0x8009, STATUS_UNEXPECTED_NETWORK_ERROR},
    {0x800D, STATUS_UNEXPECTED_NETWORK_ERROR},
    {0x800F, STATUS_UNEXPECTED_NETWORK_ERROR},
    {0x800C, STATUS_NETWORK_ACCESS_DENIED},
    {0x8012, STATUS_NETWORK_ACCESS_DENIED},
    {0x800E, STATUS_BAD_NETWORK_PATH},
    {0x8013, STATUS_BUFFER_OVERFLOW},
    {0x8014, STATUS_NOT_SAME_DEVICE},
}};

// The Win32 errors of 34 and above the handlers answer with; the rest are network errors.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kWin32Table{{
    {50, STATUS_NOT_SUPPORTED},
    {53, STATUS_BAD_NETWORK_PATH},
    {65, STATUS_NETWORK_ACCESS_DENIED},
    {1244, STATUS_NETWORK_ACCESS_DENIED},
    {80, STATUS_OBJECT_NAME_COLLISION},
    {85, STATUS_DEVICE_ALREADY_ATTACHED},
    {111, STATUS_BUFFER_OVERFLOW},
    {2404, STATUS_FILES_OPEN},
}};

template <class Table>
std::uint32_t lookUp(const Table& table, std::uint32_t code, std::uint32_t otherwise) {
  for (const auto& [from, to] : table) {
    if (from == code) {
      return to;
    }
  }
  return otherwise;
}

}  // namespace

std::uint32_t toNtStatus(std::uint32_t code) {
  if (code < kHostTable.size()) {
    return kHostTable[code];
  }
  if (code >= kClientFirst && code <= kClientLast) {
    return lookUp(kClientTable, code, STATUS_UNSUCCESSFUL);
  }
  return lookUp(kWin32Table, code, STATUS_UNEXPECTED_NETWORK_ERROR);
}
