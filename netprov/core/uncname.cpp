// UNC names and the text conversions the providers use.
#include "uncname.h"

#include <hvxtext.h>
#include <winnls.h>

namespace hvx::np {

bool isUncName(std::u16string_view name) {
  return name.size() >= 3 && name.size() <= 516 && name[0] == u'\\' && name[1] == u'\\';
}

UncParts splitUncName(std::u16string_view name) {
  UncParts parts;
  std::u16string_view rest = name.size() >= 2 ? name.substr(2) : std::u16string_view();
  std::size_t cut = rest.find(u'\\');
  parts.system = std::u16string(rest.substr(0, cut));
  if (cut != std::u16string_view::npos) parts.path = std::u16string(rest.substr(cut + 1));
  return parts;
}

std::u16string upperCopy(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 0x20);
  }
  return out;
}

std::string toAnsi(std::u16string_view text) { return hvx::win32::ansiFromUtf16(text); }

std::u16string fromAnsi(std::string_view text) { return hvx::win32::utf16FromAnsi(text); }

}  // namespace hvx::np
