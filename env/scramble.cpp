// The password scrambler: subtract the key, rotate each keyed byte, invert one bit of every
// byte. Stored "Userpw" values depend on every detail here, so none of it may change.
#include "scramble.h"

#include <algorithm>

#include "hvxroot.h"

namespace scramble {

namespace {

constexpr const char* defaultKey = "3907254816";
constexpr unsigned char invertedBit = 0x20;

bool isKey(const std::string& text) {
  return text.size() == 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Rotation of a keyed byte, between 1 and 6 bits.
unsigned rotation(unsigned char keyChar) { return 1u + keyChar % 6u; }

unsigned char rotl(unsigned char b, unsigned r) { return static_cast<unsigned char>((b << r) | (b >> (8 - r))); }

unsigned char rotr(unsigned char b, unsigned r) { return static_cast<unsigned char>((b >> r) | (b << (8 - r))); }

}  // namespace

const std::string& key() {
  static const std::string value = [] {
    std::string k = hvx::workstationSetting("scramblekey", defaultKey);
    return isKey(k) ? k : std::string(defaultKey);
  }();
  return value;
}

void scramble(unsigned char* bytes, std::size_t n) {
  const std::string& k = key();
  const std::size_t m = std::min(n, k.size());
  for (std::size_t i = 0; i < m; ++i) bytes[i] = static_cast<unsigned char>(bytes[i] - k[i]);
  for (std::size_t i = 0; i < m; ++i) bytes[i] = rotl(bytes[i], rotation(k[i]));
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= invertedBit;
}

void unscramble(unsigned char* bytes, std::size_t n) {
  const std::string& k = key();
  const std::size_t m = std::min(n, k.size());
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= invertedBit;
  for (std::size_t i = 0; i < m; ++i) bytes[i] = rotr(bytes[i], rotation(k[i]));
  for (std::size_t i = 0; i < m; ++i) bytes[i] = static_cast<unsigned char>(bytes[i] + k[i]);
}

}  // namespace scramble
