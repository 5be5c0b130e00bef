// UTF-16, UTF-8 and ANSI conversions of the Win32 layer (paths and names between the UTF-16 calls,
// the narrow calls and the kernel); free of windows.h so that the kernel's sources can use them.
#pragma once

#include <string>
#include <string_view>

namespace hvx::win32 {

// Characters outside the basic plane and malformed bytes become '?'.
std::string utf8FromUtf16(std::u16string_view text);
std::u16string utf16FromUtf8(std::string_view text);

// Conversions with the workstation's ANSI code page (WideCharToMultiByte and
// MultiByteToWideChar, CP_ACP): what the code page cannot show becomes its default
// character; text the conversion refuses gives an empty string.
std::string ansiFromUtf16(std::u16string_view text);
std::u16string utf16FromAnsi(std::string_view text);

}  // namespace hvx::win32
