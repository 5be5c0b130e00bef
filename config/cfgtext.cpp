// Small text helpers of the configuration library.
#include "cfgtext.h"

#include "globalview.h"
#include "tqmnl.h"

std::string cfgStripBlanks(std::string_view text) {
  auto b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string cfgBounded(std::string_view text) {
  std::string out(text.substr(0, 64));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

bool cfgCodePage437ToUnicode(const char* text, std::size_t length, std::u16string& out) {
  // The terminating NUL is converted with the text, into a buffer of 36 units.
  char16_t wide[GlobalView::MAX_EXTENSION + 1] = {};
  int bytes = 0;
  if (length > GlobalView::MAX_EXTENSION) return false;
  int rc =
      PiNl_Convert_ASCII_To_UNI(437, text, static_cast<int>(length) + 1, wide, GlobalView::MAX_EXTENSION + 1, &bytes);
  if (rc != 0) return false;
  int units = bytes / 2;
  if (units > 0 && wide[units - 1] == u'\0') --units;
  if (units < 0 || units > static_cast<int>(GlobalView::MAX_EXTENSION)) return false;
  out.assign(wide, static_cast<std::size_t>(units));
  return true;
}
