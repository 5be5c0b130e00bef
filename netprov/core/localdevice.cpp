// Parsing and formatting local device names.
#include "localdevice.h"

#include "uncname.h"

namespace hvx::np {

DWORD parseLocalDevice(std::u16string_view name, LocalDevice& device) {
  if (name.size() + 1 >= 7) return ERROR_BAD_DEVICE;
  std::u16string up = upperCopy(name);
  if (up.size() == 2 && up[0] >= u'A' && up[0] <= u'Z' && up[1] == u':') {
    device = {DeviceKind::DRIVE, static_cast<std::uint32_t>(up[0] - u'A' + 1)};
    return 0;
  }
  if ((up.size() == 4 || (up.size() == 5 && up[4] == u':')) && up.compare(0, 3, u"LPT") == 0 && up[3] >= u'1' &&
      up[3] <= u'9') {
    device = {DeviceKind::PORT, static_cast<std::uint32_t>(up[3] - u'0')};
    return 0;
  }
  return ERROR_BAD_DEVICE;
}

DWORD formatLocalDevice(std::uint32_t number, DeviceKind kind, char16_t* buffer, DWORD* length) {
  if (length == nullptr) return ERROR_INVALID_PARAMETER;
  const bool drive = kind == DeviceKind::DRIVE;
  if (number < 1 || number > (drive ? 26u : 9u)) return ERROR_BAD_DEVICE;
  const DWORD needed = drive ? 3 : 5;
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return ERROR_MORE_DATA;
  }
  if (drive) {
    buffer[0] = static_cast<char16_t>(u'A' + number - 1);
    buffer[1] = u':';
    buffer[2] = 0;
  } else {
    buffer[0] = u'L';
    buffer[1] = u'P';
    buffer[2] = u'T';
    buffer[3] = static_cast<char16_t>(u'0' + number);
    buffer[4] = 0;
  }
  return 0;
}

}  // namespace hvx::np
