// Logging the providers' messages.
#include "npmessages.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "uncname.h"

namespace hvx::np {

namespace {

constexpr const char* kUnit = "tqmnetnt";

void writeDirectly(std::uint32_t message, std::uint32_t line, MSG_SEV severity, bool display, const char* format,
                   const std::vector<MsgArg>& inserts) {
  MessageLogging::logFormatted(kMsgComponent, kUnit, message, line, severity, display, format, inserts);
}

std::atomic<MessageWriter> writer{&writeDirectly};

void write(std::uint32_t message, std::uint32_t line, MSG_SEV severity, bool display, const char* format,
           const std::vector<MsgArg>& inserts) {
  writer.load()(message, line, severity, display, format, inserts);
}

}  // namespace

void setMessageWriter(MessageWriter replacement) { writer.store(replacement ? replacement : &writeDirectly); }

void logName(std::uint32_t message, std::uint32_t line, std::u16string_view name) {
  std::string text = toAnsi(name);
  write(message, line, MSG_SEV_ERROR, false, "S", {MsgArg(text)});
}

void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second) {
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%08X", first);
  std::snprintf(b, sizeof b, "%08X", second);
  std::string textA(a), textB(b);
  write(kMsgFailure, line, MSG_SEV_ERROR, false, "SS", {MsgArg(textA), MsgArg(textB)});
}

void logPlain(std::uint32_t message, std::uint32_t line) { write(message, line, MSG_SEV_ERROR, false, "", {}); }

void displayPlain(std::uint32_t message, MSG_SEV severity, std::uint32_t line) {
  write(message, line, severity, true, "", {});
}

}  // namespace hvx::np
