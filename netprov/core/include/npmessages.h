// The providers' messages in the message log (component 131), through the writer the binding
// sets.
#pragma once

#include <xelvlog.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace hvx::np {

inline constexpr std::uint32_t kMsgComponent = 131;
inline constexpr std::uint32_t kMsgNotConfigured = 508;      // remote name not configured
inline constexpr std::uint32_t kMsgTrailingBackslash = 509;  // enumeration of a name ending in "\"
inline constexpr std::uint32_t kMsgFailure = 519;            // event, driver or registry failure
inline constexpr std::uint32_t kMsgCoexistence = 522;        // the coexisting suite owns the drives

// Writes one message: logged, or shown as well when display is true. The default writes it
// through MessageLogging under the source "tqmnetnt".
using MessageWriter = void (*)(std::uint32_t message, std::uint32_t line, MSG_SEV severity, bool display,
                               const char* format, const std::vector<MsgArg>& inserts);
// The binding's writer for every message of the core; null restores the default.
void setMessageWriter(MessageWriter writer);

void logName(std::uint32_t message, std::uint32_t line, std::u16string_view name);
// Message 519 with its two inserts.
void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second);
void logPlain(std::uint32_t message, std::uint32_t line);
// A message shown to the user as well as logged.
void displayPlain(std::uint32_t message, MSG_SEV severity, std::uint32_t line);

}  // namespace hvx::np
