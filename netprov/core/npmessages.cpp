// Logging the providers' messages.
#include "npmessages.h"

#include <xelvlog.h>

#include <cstdio>
#include <string>

#include "uncname.h"

namespace hvx::np {

namespace {
constexpr std::uint32_t kComponent = 131;
constexpr const char* kUnit = "tqmnetnt";
}  // namespace

void logName(std::uint32_t message, std::uint32_t line, std::u16string_view name) {
  std::string text = toAnsi(name);
  MessageLogging::LogMessage(kComponent, kUnit, message, line, "S", text);
}

void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second) {
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%08X", first);
  std::snprintf(b, sizeof b, "%08X", second);
  MessageLogging::LogMessage(kComponent, kUnit, kMsgFailure, line, "SS", std::string(a), std::string(b));
}

void logPlain(std::uint32_t message, std::uint32_t line) {
  MessageLogging::LogMessage(kComponent, kUnit, message, line);
}

}  // namespace hvx::np
