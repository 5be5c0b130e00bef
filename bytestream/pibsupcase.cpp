// The fixed UTF-16 upper-case mapping (the table is documented in its header).
#include "pibsupcase.h"

char16_t tqmBS_ToUpper(char16_t c) {
  if (c < 0x0080) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  if (c < 0x0100) {
    if (c == 0x00B5) return 0x039C;
    if (c == 0x00FF) return 0x0178;
    if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<char16_t>(c - 0x20);
    return c;
  }
  if (c < 0x0180) {
    if (c == 0x0131) return u'I';
    if (c == 0x017F) return u'S';
    if (c == 0x0138 || c == 0x0149) return c;
    // Pairs start on an even unit except in U+0139-0148 and U+0179-017E.
    bool oddCapitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    bool lower = oddCapitals ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x03B1 && c <= 0x03CB) return c == 0x03C2 ? char16_t{0x03A3} : static_cast<char16_t>(c - 0x20);
  switch (c) {
    case 0x03AC: return 0x0386;
    case 0x03AD: return 0x0388;
    case 0x03AE: return 0x0389;
    case 0x03AF: return 0x038A;
    case 0x03CC: return 0x038C;
    case 0x03CD: return 0x038E;
    case 0x03CE: return 0x038F;
    default: break;
  }
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

void tqmBS_ToUpper(std::u16string& s) {
  for (char16_t& u : s) u = tqmBS_ToUpper(u);
}
