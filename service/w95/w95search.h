// Windows 95 directory searches: DOS style (the position in the caller's SearchEntry key) and
// Win32 style (a search id in fileHandle and the find data), and the volume-label search.
#pragma once

#include "w95tables.h"

#include <pibsattr.h>

#include <cstdint>

namespace w95 {

inline constexpr std::uint16_t kNoMoreFiles = 18;
inline constexpr std::size_t kMaxDosSearches = 32;
inline constexpr std::uint16_t kSearchEntriesPerReply = 128;

enum W95SearchFlags : std::uint32_t {
  W95_SEARCH_DOTS_DUE = 1,      // the pattern is "*" and "?" only: "." and ".." still to give
  W95_SEARCH_DOT_GIVEN = 2,     // "." has been given
  W95_SEARCH_BY_INDEX = 4,      // the continuation is the resume index
  W95_SEARCH_GIVE_CURRENT = 8,  // the host's current entry is to be served again
};

// Requests 12, 13 and 11. Parameter 0 = 7 selects the DOS style.
std::uint16_t w95FindFirst();
std::uint16_t w95FindNext();
std::uint16_t w95FindClose();

// From the entry in hand on, until one entry passes the filter (written to findData or, without
// it, to entry) or the listing ends (18 when nothing was given). count is raised per entry given.
std::uint16_t searchFill(W95SearchState& state, PiBsAttr& record, const char16_t* pattern, std::uint16_t* count,
                         std::uint8_t* findData, std::uint8_t* entry);
// The label a drive's connect name gives: past its first "." when longer than 11, at most 11.
std::u16string volumeLabel(const std::u16string& connectName);

}  // namespace w95
