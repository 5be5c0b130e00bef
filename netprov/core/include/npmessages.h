// The providers' messages in the message log (component 131).
#pragma once

#include <cstdint>
#include <string_view>

namespace hvx::np {

inline constexpr std::uint32_t kMsgNotConfigured = 508;      // remote name not configured
inline constexpr std::uint32_t kMsgTrailingBackslash = 509;  // enumeration of a name ending in "\"
inline constexpr std::uint32_t kMsgFailure = 519;            // event, driver or registry failure
inline constexpr std::uint32_t kMsgCoexistence = 522;        // the coexisting suite owns the drives

void logName(std::uint32_t message, std::uint32_t line, std::u16string_view name);
// Message 519 with its two inserts.
void logFailure(std::uint32_t line, std::uint32_t first, std::uint32_t second);
void logPlain(std::uint32_t message, std::uint32_t line);

}  // namespace hvx::np
