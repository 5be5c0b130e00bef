// PiBbatoul: text to an unsigned 32-bit number, as the C library's conversion on a 32-bit
// platform answers it.
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "coexist.h"

std::uint32_t PiBbatoul(const char* text, int base) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
    // A second sign or a blank after the sign leaves no number.
    if (*p == '+' || *p == '-' || std::isspace(static_cast<unsigned char>(*p))) return 0;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(p, nullptr, base);
  if (errno == ERANGE || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const auto low = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - low) : low;
}
