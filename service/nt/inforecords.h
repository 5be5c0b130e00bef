// The NT information records built from a host entry (directory, basic and standard
// information), the test of which listing entries are shown, and the DOS wildcards of NT
// patterns.
#pragma once

#include <pibsattr.h>

#include <cstdint>

inline constexpr std::uint32_t FILE_BOTH_DIRECTORY_INFORMATION = 3;
inline constexpr std::uint32_t FILE_BASIC_INFORMATION = 4;
inline constexpr std::uint32_t kBothDirectoryFixedLength = 94;  // the record before its name
inline constexpr std::uint32_t kBasicInformationLength = 40;
inline constexpr std::uint32_t kStandardInformationLength = 24;

// The record of the class for entry at out, at most room bytes; *bytes := its length.
// SERVICE_RECORD_OVERFLOW (nothing written) when it does not fit; 50 for another class.
// fallbackName stands in for an entry without a name.
std::uint16_t buildInfoRecord(const PiBsAttr& entry, std::uint8_t* out, std::uint32_t room, std::uint32_t infoClass,
                              std::uint32_t* bytes, const PiBsString& fallbackName);
// text as UTF-16 little-endian at out + at (a record's name).
void putRecordText(std::uint8_t* out, std::uint32_t at, const std::u16string& text);
// The 24-byte standard information of entry at out.
void buildStandardInfo(const PiBsAttr& entry, std::uint8_t* out);
// 1 when a listing shows the entry (its type fixed up as the list filter says), else 0.
std::uint16_t isListableEntry(PiBsAttr& entry);
// In place: '"' becomes '.', '>' '?', '<' '*'; a '<' at the end becomes "*.".
void translateNtWildcards(PiBsString& pattern);
