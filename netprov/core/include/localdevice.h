// Local devices: drive letters "X:" and printer ports "LPTn" / "LPTn:".
#pragma once

#include <cstdint>
#include <string_view>

#include <windows.h>

namespace hvx::np {

enum class DeviceKind : std::uint32_t { DRIVE = 0, PORT = 1 };

struct LocalDevice {
  DeviceKind kind = DeviceKind::DRIVE;
  std::uint32_t number = 0;  // drive 1-26, port 1-9
};

// ERROR_BAD_DEVICE for anything but a drive or port name of fewer than 7 characters
// (terminator included); case does not matter.
DWORD parseLocalDevice(std::u16string_view name, LocalDevice& device);

// "X:" (room for 3 characters) or "LPTn" (room for 5) into buffer; ERROR_MORE_DATA with the
// count needed in *length when the room is smaller; ERROR_BAD_DEVICE for a number out of range.
DWORD formatLocalDevice(std::uint32_t number, DeviceKind kind, char16_t* buffer, DWORD* length);

}  // namespace hvx::np
