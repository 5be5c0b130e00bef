// EBCDIC code page 037 against printable ASCII, built from the code page's letter and digit
// ranges and its punctuation positions.
#include "ebcdic.h"

#include <array>

namespace hvxhost {
namespace {

struct Tables {
  std::array<char, 256> toAscii{};
  std::array<std::uint8_t, 128> toEbcdic{};
  Tables() {
    auto pair = [&](std::uint8_t e, char a) {
      toAscii[e] = a;
      toEbcdic[static_cast<unsigned char>(a)] = e;
    };
    auto run = [&](std::uint8_t e, char first, char last) {
      for (char c = first; c <= last; ++c) pair(static_cast<std::uint8_t>(e + (c - first)), c);
    };
    run(0xC1, 'A', 'I');
    run(0xD1, 'J', 'R');
    run(0xE2, 'S', 'Z');
    run(0x81, 'a', 'i');
    run(0x91, 'j', 'r');
    run(0xA2, 's', 'z');
    run(0xF0, '0', '9');
    const char* punct = " .<(+|&!$*);-/,%_>?`:#@'=\"[]^{}\\~";
    const std::uint8_t codes[] = {0x40, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x5A, 0x5B, 0x5C, 0x5D,
                                  0x5E, 0x60, 0x61, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x79, 0x7A, 0x7B,
                                  0x7C, 0x7D, 0x7E, 0x7F, 0xBA, 0xBB, 0xB0, 0xC0, 0xD0, 0xE0, 0xA1};
    for (std::size_t i = 0; punct[i]; ++i) pair(codes[i], punct[i]);
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

std::string fromEbcdic(const std::uint8_t* p, std::size_t n) {
  while (n > 0 && (p[n - 1] == 0x40 || p[n - 1] == 0x00)) --n;
  std::string s(n, '?');
  for (std::size_t i = 0; i < n; ++i) {
    char c = tables().toAscii[p[i]];
    if (c) s[i] = c;
  }
  return s;
}

std::vector<std::uint8_t> toEbcdic(std::string_view s, std::size_t width) {
  std::vector<std::uint8_t> out(width, 0x40);
  for (std::size_t i = 0; i < s.size() && i < width; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint8_t e = c < 128 ? tables().toEbcdic[c] : 0;
    out[i] = e ? e : 0x6F;  // '?'
  }
  return out;
}

}  // namespace hvxhost
