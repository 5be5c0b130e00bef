// Building and scrambling the logon credential record.
#include "credential.h"

#include <hvxbyteorder.h>

#include <algorithm>
#include <string>

#include "scramble.h"
#include "uncname.h"

namespace hvx::npn {

void scrambleCredential(CredentialField& field) {
  scramble::scramble(field.text, std::min<std::size_t>(field.length, kCredentialChars));
}

void unscrambleCredential(CredentialField& field) {
  scramble::unscramble(field.text, std::min<std::size_t>(field.length, kCredentialChars));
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
