// Directory-listing entries: the filter by entry type and the synthesised "." and ".." entries.
#pragma once

#include <pibsattr.h>

#include <cstdint>

inline constexpr std::uint16_t LIST_ENTRY_SHOW = 0;
inline constexpr std::uint16_t LIST_ENTRY_SKIP = 2;
inline constexpr std::uint32_t kDotEntryTime = 0x26569764;  // 1990-05-20 13:11:00 host time

// LIST_ENTRY_SHOW or LIST_ENTRY_SKIP by the entry type; a listed library entry (type 4) gets
// the directory attribute when its name holds ".LIB" or ".FILE", else none.
std::uint16_t filterListEntry(PiBsAttr& entry, const PiBsString& name);
// The entry "." (which = 1) or ".." (any other value).
void makeDotEntry(PiBsAttr& entry, std::uint16_t which);
