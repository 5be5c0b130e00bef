// Remote names: the UNC test and split, and upper-casing into a copy.
#pragma once

#include <string>
#include <string_view>

namespace hvx::np {

// 3 to 516 characters starting with two backslashes.
bool isUncName(std::u16string_view name);

struct UncParts {
  std::u16string system;  // without the leading backslashes
  std::u16string path;    // without its leading backslash; empty when there is none
};
// Splits at the first backslash after the leading two.
UncParts splitUncName(std::u16string_view name);

// The name upper-cased (ASCII and Latin-1 letters); the caller's text is left as it is.
std::u16string upperCopy(std::u16string_view name);

// The text of a possibly null string.
inline std::u16string_view textOf(const char16_t* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// UTF-16 to the ANSI code page and back.
std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);

}  // namespace hvx::np
