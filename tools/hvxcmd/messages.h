// What a Win32 error code means to the person at the console, and the one way hvxcmd reports
// a failure: "hvxcmd COMMAND: PATH: words [code]" on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hvxcmd {

// The words for a Win32 error code, ending in the code in brackets.
std::string errorText(std::uint32_t code);

// Prints the failure of command on path (path may be empty) with the code's words.
void reportError(std::string_view command, std::u16string_view path, std::uint32_t code);
// Prints a failure that has no Win32 code ("The file cannot be copied onto itself.").
void reportMessage(std::string_view command, std::u16string_view path, std::string_view words);

}  // namespace hvxcmd
