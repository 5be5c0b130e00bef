// Small text helpers of the configuration library, and the typed lookup of an entry of a
// library loaded by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text without blanks at both ends.
std::string cfgStripBlanks(std::string_view text);
// A text as a log insert: at most 64 characters, unprintable bytes as '?'.
std::string cfgBounded(std::string_view text);
// length bytes of code page 437 to UTF-16 (the characters only, no terminating NUL);
// false when the conversion fails or gives more than 35 characters.
bool cfgCodePage437ToUnicode(const char* text, std::size_t length, std::u16string& out);

#include "windows.h"

// An entry of a library loaded by name, as the function type the caller expects.
template <class F>
F cfgEntry(HMODULE module, LPCSTR name) {
  return module != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
