// The message log reached through its exported entries, loaded and freed at each call.
#include "messages95.h"

#include <windows.h>

#include <vector>

#include "npmessages.h"

namespace hvx::np9 {

namespace {

constexpr std::uint32_t kComponent = hvx::np::kMsgComponent;
constexpr const char* kSource = "tqmnetpr.cpp";
constexpr const char* kLibrary = "xelvlog";

// The exported names of MessageLogging's static members.
constexpr const char* kLogEntry = "_ZN14MessageLogging10LogMessageEjPKcjj";
constexpr const char* kDisplayEntry = "_ZN14MessageLogging14DisplayMessageEjPKcj7MSG_SEVj";
constexpr const char* kFormattedEntry =
    "_ZN14MessageLogging12logFormattedEjPKcjj7MSG_SEVbS1_RKSt6vectorI6MsgArgSaIS4_EE";

using LogFn = void (*)(std::uint32_t, const char*, std::uint32_t, std::uint32_t);
using DisplayFn = void (*)(std::uint32_t, const char*, std::uint32_t, MSG_SEV, std::uint32_t);
using FormattedFn = void (*)(std::uint32_t, const char*, std::uint32_t, std::uint32_t, MSG_SEV, bool, const char*,
                             const std::vector<MsgArg>&);

// The library for one call.
class BoundLog {
 public:
  BoundLog() : module_(LoadLibraryA(kLibrary)) {}
  ~BoundLog() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  BoundLog(const BoundLog&) = delete;
  BoundLog& operator=(const BoundLog&) = delete;

  template <class Fn>
  Fn entry(const char* name) const {
    return module_ != nullptr ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_;
};

void writeFormatted(std::uint32_t message, std::uint32_t line, MSG_SEV severity, bool display, const char* format,
                    const std::vector<MsgArg>& inserts) {
  BoundLog log;
  if (auto fn = log.entry<FormattedFn>(kFormattedEntry))
    fn(kComponent, kSource, message, line, severity, display, format, inserts);
}

}  // namespace

void logMessage(std::uint32_t message, std::uint32_t line) {
  BoundLog log;
  if (auto fn = log.entry<LogFn>(kLogEntry)) fn(kComponent, kSource, message, line);
}

void logMessage(std::uint32_t message, std::uint32_t line, const std::string& insert) {
  writeFormatted(message, line, MSG_SEV_ERROR, false, "S", {MsgArg(insert)});
}

void logMessage(std::uint32_t message, std::uint32_t line, const std::string& first, const std::string& second) {
  writeFormatted(message, line, MSG_SEV_ERROR, false, "SS", {MsgArg(first), MsgArg(second)});
}

void displayMessage(std::uint32_t message, MSG_SEV severity, std::uint32_t line) {
  BoundLog log;
  if (auto fn = log.entry<DisplayFn>(kDisplayEntry)) fn(kComponent, kSource, message, severity, line);
}

void routeCoreMessages() { hvx::np::setMessageWriter(&writeFormatted); }

}  // namespace hvx::np9
