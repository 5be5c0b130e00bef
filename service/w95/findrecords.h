// The two records a Windows 95 directory search fills in the caller's buffer: the DOS-style
// 43-byte SearchEntry and the Win32 find data.
#pragma once

#include <pibsattr.h>

#include <cstdint>
#include <string>

namespace w95 {

namespace searchEntry {
inline constexpr std::uint32_t SearchId = 0x11;  // u16 inside the VxD's 21-byte key
inline constexpr std::uint32_t Attributes = 0x15;
inline constexpr std::uint32_t Time = 0x16;
inline constexpr std::uint32_t Date = 0x18;
inline constexpr std::uint32_t Size = 0x1A;
inline constexpr std::uint32_t Name = 0x1E;  // 13 bytes: 8.3 name, OEM code page, NUL-terminated
inline constexpr std::uint32_t Length = 43;
}  // namespace searchEntry

namespace findData {
inline constexpr std::uint32_t Attributes = 0x00;
inline constexpr std::uint32_t CreationTime = 0x04;
inline constexpr std::uint32_t LastAccessTime = 0x0C;
inline constexpr std::uint32_t LastWriteTime = 0x14;
inline constexpr std::uint32_t SizeHigh = 0x1C;
inline constexpr std::uint32_t SizeLow = 0x20;
inline constexpr std::uint32_t Name = 0x2C;  // 260 UTF-16 characters
inline constexpr std::uint32_t NameChars = 260;
inline constexpr std::uint32_t AlternateName = 0x234;  // 14 UTF-16 characters
inline constexpr std::uint32_t Length = 0x250;
}  // namespace findData

// Without find data the SearchEntry is filled. With it: attributes, size and the three times
// (each through the DOS date and time, zone-corrected); with names also the name (the pattern
// when the record has none) and its 8.3 form. False, with no name written, for a name of 260
// characters or more: the search leaves such an entry out.
bool fillFindData(const PiBsAttr* attr, const char16_t* pattern, std::uint8_t* findRecord, std::uint8_t* entry,
                  std::int32_t withNames);
// Date and time of the modification (0 for none), size, attributes AND 0x3F and the 8.3 name.
void fillSearchEntry(const PiBsAttr* attr, const char16_t* pattern, std::uint8_t* entry);

// UTF-16 text in the workstation's OEM code page (through the national-language library).
std::string toOemText(std::u16string_view text);

}  // namespace w95
