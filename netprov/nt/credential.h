// The logon credential record handed to the redirector at logon: user ID and password,
// upper-cased, in the ANSI code page, each scrambled in place.
#pragma once

#include <rdrshare.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace hvx::npn {

inline constexpr std::size_t kCredentialChars = 10;

// One half of the record: a u16 length and 10 bytes of text.
struct CredentialField {
  std::uint16_t length = 0;
  std::uint8_t text[kCredentialChars] = {};
};

// Scrambles the field's first length bytes with the workstation's scrambling key; bytes
// beyond the length are not touched.
void scrambleCredential(CredentialField& field);
// The clear text of a scrambled field (what the record's reader does).
void unscrambleCredential(CredentialField& field);

// The 24-byte record; both lengths 0 when either text has more than 10 characters.
std::array<std::uint8_t, hvx::rdr::kLogonCredentialLength> buildCredentialRecord(std::u16string_view userName,
                                                                                 std::u16string_view password);

// Overwrites memory that held clear text so that the compiler cannot drop the stores.
void wipe(void* data, std::size_t size);

}  // namespace hvx::npn
