// The host's own EBCDIC (code page 037) text conversion for names, user IDs and passwords.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hvxhost {

// EBCDIC to ASCII; trailing EBCDIC blanks (and NULs) are dropped; a byte without a printable
// ASCII counterpart becomes '?'.
std::string fromEbcdic(const std::uint8_t* p, std::size_t n);
// ASCII to EBCDIC, blank-filled to width (cut when longer).
std::vector<std::uint8_t> toEbcdic(std::string_view s, std::size_t width);

}  // namespace hvxhost
