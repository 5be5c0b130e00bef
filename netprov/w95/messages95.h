// The binding's messages: the message log bound by name at each call, component 131, source
// "tqmnetpr.cpp"; the core's messages go the same way.
#pragma once

#include <xelvlog.h>

#include <cstdint>
#include <string>

namespace hvx::np9 {

inline constexpr std::uint32_t kMsgVxdUnavailable = 505;  // the VxD does not open

// Loads the message log, looks up the entry by its exported name, calls it and frees the
// library; nothing is written when the library or the entry cannot be found.
void logMessage(std::uint32_t message, std::uint32_t line);
void logMessage(std::uint32_t message, std::uint32_t line, const std::string& insert);
void logMessage(std::uint32_t message, std::uint32_t line, const std::string& first, const std::string& second);
void displayMessage(std::uint32_t message, MSG_SEV severity, std::uint32_t line);

// Sends the core's messages through the binding (at load).
void routeCoreMessages();

}  // namespace hvx::np9
