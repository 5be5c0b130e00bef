// Building and scrambling the logon credential record.
#include "credential.h"

#include <hvxbyteorder.h>
#include <hvxroot.h>

#include <algorithm>
#include <string>

#include "uncname.h"

namespace hvx::npn {

namespace {

// The installation's scrambling key (the workstation setting shared with the password
// scrambler) and the key material of the credential scrambler.
constexpr const char* kDefaultKey = "3907254816";
constexpr std::uint8_t kInvertedBit = 0x20;

const std::string& key() {
  static const std::string value = [] {
    std::string k = hvx::workstationSetting("scramblekey", kDefaultKey);
    bool digits =
        k.size() == kCredentialChars && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? k : std::string(kDefaultKey);
  }();
  return value;
}

unsigned rotation(char keyChar) { return 1u + static_cast<unsigned char>(keyChar) % 6u; }

}  // namespace

void scrambleCredential(CredentialField& field) {
  const std::string& k = key();
  const std::size_t n = std::min<std::size_t>(field.length, kCredentialChars);
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(field.text[i] - static_cast<std::uint8_t>(k[i]));
    unsigned r = rotation(k[i]);
    b = static_cast<std::uint8_t>((b << r) | (b >> (8 - r)));
    field.text[i] = static_cast<std::uint8_t>(b ^ kInvertedBit);
  }
}

void unscrambleCredential(CredentialField& field) {
  const std::string& k = key();
  const std::size_t n = std::min<std::size_t>(field.length, kCredentialChars);
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(field.text[i] ^ kInvertedBit);
    unsigned r = rotation(k[i]);
    b = static_cast<std::uint8_t>((b >> r) | (b << (8 - r)));
    field.text[i] = static_cast<std::uint8_t>(b + static_cast<std::uint8_t>(k[i]));
  }
}

void wipe(void* data, std::size_t size) {
  volatile auto* p = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

std::array<std::uint8_t, hvx::rdr::kLogonCredentialLength> buildCredentialRecord(std::u16string_view userName,
                                                                                 std::u16string_view password) {
  std::array<std::uint8_t, hvx::rdr::kLogonCredentialLength> record{};
  if (userName.size() > kCredentialChars || password.size() > kCredentialChars) return record;
  std::u16string_view texts[2] = {userName, password};
  for (int half = 0; half < 2; ++half) {
    std::u16string upper = np::upperCopy(texts[half]);
    std::string ansi = np::toAnsi(upper);
    CredentialField field;
    // n bytes of the ANSI text, n being the character count.
    field.length = static_cast<std::uint16_t>(texts[half].size());
    std::copy_n(ansi.begin(), std::min(ansi.size(), static_cast<std::size_t>(field.length)), field.text);
    scrambleCredential(field);
    const std::size_t at = half * 12;
    hvx::byteorder::putLe16(record.data(), at, field.length);
    std::copy_n(field.text, kCredentialChars, record.begin() + at + 2);
    wipe(upper.data(), upper.size() * sizeof(char16_t));
    wipe(ansi.data(), ansi.size());
    wipe(&field, sizeof field);
  }
  return record;
}

}  // namespace hvx::npn
