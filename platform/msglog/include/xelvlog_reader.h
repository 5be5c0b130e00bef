// Reading the message log back: for tests and for a person looking at what was logged.
//
// The log "<root>/log/messages.log" holds one line per message:
//   <UTC time> pid=<n> tid=<n> comp=<n> unit=<name> msg=<n> sev=<n> line=<n> kind=log|display
//   [format-error] inserts: "<text>" "<text>" ...
// Inserts are cut to MAX_INSERT bytes and every byte below 0x20, 0x7F and above, '"' and '\'
// is escaped as \xNN, so a line can never be split or forged by what a caller passes in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace xelvlog {

constexpr std::size_t MAX_INSERT = 256;
constexpr std::size_t MAX_INSERTS = 16;

struct LoggedMessage {
  std::uint32_t pid = 0;
  std::uint32_t component = 0;
  std::string unit;
  std::uint32_t message = 0;
  std::uint32_t severity = 0;
  std::uint32_t line = 0;
  bool display = false;
  bool formatError = false;
  std::vector<std::string> inserts;  // as stored, escaped
};

std::filesystem::path messageLogFile();  // in the current workstation root
std::vector<LoggedMessage> readMessageLog(const std::filesystem::path& file = messageLogFile());

}  // namespace xelvlog
