// Parsing the message log back into records.
#include <fstream>
#include <sstream>

#include "xelvlog_reader.h"

namespace xelvlog {
namespace {

bool field(const std::string& line, const std::string& key, std::string& value) {
  auto pos = line.find(" " + key + "=");
  if (pos == std::string::npos) return false;
  pos += key.size() + 2;
  auto end = line.find(' ', pos);
  value = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  return true;
}

std::uint32_t number(const std::string& line, const std::string& key) {
  std::string v;
  if (!field(line, key, v)) return 0;
  try {
    return std::uint32_t(std::stoul(v));
  } catch (...) {
    return 0;
  }
}

std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"') {
    auto end = s.rfind('"');
    return s.substr(1, end - 1);
  }
  return s;
}

}  // namespace

std::vector<LoggedMessage> readMessageLog(const std::filesystem::path& file) {
  std::vector<LoggedMessage> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    LoggedMessage m;
    m.pid = number(line, "pid");
    m.component = number(line, "comp");
    std::string unit;
    if (field(line, "unit", unit)) m.unit = unquote(unit);
    m.message = number(line, "msg");
    m.severity = number(line, "sev");
    m.line = number(line, "line");
    std::string kind;
    m.display = field(line, "kind", kind) && kind == "display";
    m.formatError = line.find(" format-error ") != std::string::npos;
    auto pos = line.find(" inserts:");
    if (pos != std::string::npos) {
      pos += 9;
      // Inserts are quoted and hold no quote or space escapes, so they split on '"'.
      while ((pos = line.find('"', pos)) != std::string::npos) {
        auto end = line.find('"', pos + 1);
        if (end == std::string::npos) break;
        m.inserts.push_back(line.substr(pos + 1, end - pos - 1));
        pos = end + 1;
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace xelvlog
