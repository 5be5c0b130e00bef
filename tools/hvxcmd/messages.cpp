// The words of a Win32 error code with the code, and the failure lines of hvxcmd.
#include "messages.h"

#include <errorwords.h>
#include <hvxtext.h>

#include <cstdio>

namespace hvxcmd {

namespace {

void writeLine(std::string_view command, std::u16string_view path, const std::string& words) {
  std::string line = "hvxcmd " + std::string(command) + ": ";
  if (!path.empty()) line += hvx::win32::utf8FromUtf16(path) + ": ";
  line += words + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

std::string errorText(std::uint32_t code) {
  const char* words = hvx::tools::errorWords(code);
  return std::string(words != nullptr ? words : "The command failed.") + " [" + std::to_string(code) + "]";
}

void reportError(std::string_view command, std::u16string_view path, std::uint32_t code) {
  writeLine(command, path, errorText(code));
}

void reportMessage(std::string_view command, std::u16string_view path, std::string_view words) {
  writeLine(command, path, std::string(words));
}

}  // namespace hvxcmd
