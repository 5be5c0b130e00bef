// UTF-16 and UTF-8 conversions of the Win32 layer (paths and names between the UTF-16 calls,
// the narrow calls and the kernel); free of windows.h so that the kernel's sources can use them.
#pragma once

#include <string>
#include <string_view>

namespace hvx::win32 {

// Characters outside the basic plane and malformed bytes become '?'.
std::string utf8FromUtf16(std::u16string_view text);
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace hvx::win32
