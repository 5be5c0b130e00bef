// xelvlog's MessageLogging: numbered messages with component, source unit, line, severity and
// inserts, written to the message log under the workstation root. Calls return promptly and
// never fail their caller; DisplayMessage never blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum MSG_SEV : std::uint32_t { MSG_SEV_INFO = 0, MSG_SEV_WARNING = 1, MSG_SEV_ERROR = 2 };

class PiSySecureString;  // never an insert

// One argument of an insert list, as handed over by the caller; the format letters say how the
// arguments pair up: "S"/"s" one text, "B" an address followed by a length.
// A plain char pointer is kept as an address: it is read as a terminated text only when the
// format letter says "S", and as a counted buffer when it says "B".
struct MsgArg {
  enum class Kind { CHARS, TEXT, ADDRESS, NUMBER } kind;
  std::string_view text;
  const void* address = nullptr;
  long long number = 0;

  MsgArg(const char* t) : kind(Kind::CHARS), address(t) {}
  MsgArg(const std::string& t) : kind(Kind::TEXT), text(t) {}
  MsgArg(std::string_view t) : kind(Kind::TEXT), text(t) {}
  MsgArg(const void* a) : kind(Kind::ADDRESS), address(a) {}
  template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
  MsgArg(N n) : kind(Kind::NUMBER), number(static_cast<long long>(n)) {}
};

class MessageLogging {
 public:
  MessageLogging(std::uint32_t component, const char* unit, std::uint32_t zero = 0);
  ~MessageLogging();
  MessageLogging(const MessageLogging&) = delete;
  MessageLogging& operator=(const MessageLogging&) = delete;

  void LogMessage(std::uint32_t message, std::uint32_t line);
  template <class... Args>
  void LogMessage(std::uint32_t message, std::uint32_t line, const char* format, const Args&... inserts) {
    static_assert((!std::is_same_v<std::decay_t<Args>, PiSySecureString> && ...), "a secure string is never logged");
    logFormatted(component_, unit_.c_str(), message, line, MSG_SEV_ERROR, false, format,
                 std::vector<MsgArg>{MsgArg(inserts)...});
  }
  void DisplayMessage(std::uint32_t message, MSG_SEV severity, std::uint32_t line);
  template <class... Args>
  void DisplayMessage(std::uint32_t message, std::uint32_t line, const char* format, const Args&... inserts) {
    static_assert((!std::is_same_v<std::decay_t<Args>, PiSySecureString> && ...), "a secure string is never logged");
    logFormatted(component_, unit_.c_str(), message, line, MSG_SEV_ERROR, true, format,
                 std::vector<MsgArg>{MsgArg(inserts)...});
  }

  // Static forms, used by the network providers.
  static void LogMessage(std::uint32_t component, const char* unit, std::uint32_t message, std::uint32_t line);
  template <class... Args>
  static void LogMessage(std::uint32_t component, const char* unit, std::uint32_t message, std::uint32_t line,
                         const char* format, const Args&... inserts) {
    logFormatted(component, unit, message, line, MSG_SEV_ERROR, false, format, std::vector<MsgArg>{MsgArg(inserts)...});
  }
  static void DisplayMessage(std::uint32_t component, const char* unit, std::uint32_t message, MSG_SEV severity,
                             std::uint32_t line);

  // The one writer behind every form: checks the inserts against the format letters, bounds and
  // escapes them, and appends one record to the log (and, for a display, to the display queue).
  static void logFormatted(std::uint32_t component, const char* unit, std::uint32_t message, std::uint32_t line,
                           MSG_SEV severity, bool display, const char* format,
                           const std::vector<MsgArg>& args) noexcept;

 private:
  std::uint32_t component_;
  std::string unit_;
};
