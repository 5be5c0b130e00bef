// Reader and writer of the SNA node configuration file (format in snanode.h).
#include "snanode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "hvxroot.h"

namespace hvx::sna {
namespace {

constexpr std::size_t kMaxFileSize = 1 << 20;
constexpr unsigned kMaxPending = 1000;
constexpr std::size_t kMaxConfigurationName = 259;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool isLuChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '#' || c == '@'; }

bool validLuPart(std::string_view s) {
  return !s.empty() && s.size() <= 8 && std::all_of(s.begin(), s.end(), isLuChar);
}

bool validAlias(std::string_view s) {
  return !s.empty() && s.size() <= 8 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7F && c != ';'; });
}

bool validFqName(std::string_view s) {
  auto dot = s.find('.');
  if (dot == std::string_view::npos || s.find('.', dot + 1) != std::string_view::npos) return false;
  return validLuPart(s.substr(0, dot)) && validLuPart(s.substr(dot + 1));
}

bool validDescription(std::string_view s) {
  return s.size() <= 16 && std::all_of(s.begin(), s.end(), [](char c) { return c >= ' ' && c < 0x7F && c != ';'; });
}

bool parseNumber(std::string_view s, unsigned long& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Checks a whole configuration; empty when valid.
std::string validate(const NodeConfig& c) {
  if (c.pendingQueries > kMaxPending) return "pending count above 1000";
  if (c.activeConfiguration.size() > kMaxConfigurationName) return "configuration name too long";
  for (char ch : c.activeConfiguration)
    if (static_cast<unsigned char>(ch) < ' ') return "control character in the configuration name";
  for (std::size_t i = 0; i < c.partners.size(); ++i) {
    const PartnerLu& p = c.partners[i];
    if (!validAlias(p.alias)) return "bad partner alias '" + p.alias + "'";
    if (!validFqName(p.fqName)) return "bad partner name '" + p.fqName + "'";
    if (p.port == 0) return "bad partner port";
    if (!validDescription(p.description)) return "bad partner description";
    for (std::size_t j = 0; j < i; ++j) {
      if (upper(c.partners[j].alias) == upper(p.alias)) return "duplicate alias " + p.alias;
      if (upper(c.partners[j].fqName) == upper(p.fqName)) return "duplicate name " + p.fqName;
    }
  }
  return {};
}

}  // namespace

const PartnerLu* NodeConfig::findPartner(std::string_view name) const {
  std::string key = upper(trim(name));
  bool qualified = key.find('.') != std::string::npos;
  for (const PartnerLu& p : partners)
    if ((qualified ? upper(p.fqName) : upper(p.alias)) == key) return &p;
  return nullptr;
}

std::filesystem::path nodeConfigPath() { return hvx::workstationDir("sna") / "node.cfg"; }

NodeResult parseNodeConfig(std::string_view text, NodeConfig& out, std::string* error) {
  NodeConfig c;
  auto fail = [&](std::size_t line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return NodeResult::CORRUPT;
  };
  std::size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    auto nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return fail(lineNo, "no '='");
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (key == "state") {
      if (value == "active")
        c.state = NodeState::ACTIVE;
      else if (value == "stopped")
        c.state = NodeState::STOPPED;
      else if (value == "pending")
        c.state = NodeState::PENDING;
      else
        return fail(lineNo, "unknown state");
    } else if (key == "pending") {
      unsigned long n = 0;
      if (!parseNumber(value, n) || n > kMaxPending) return fail(lineNo, "bad pending count");
      c.pendingQueries = static_cast<unsigned>(n);
    } else if (key == "start") {
      if (value == "ok")
        c.startFails = false;
      else if (value == "fail")
        c.startFails = true;
      else
        return fail(lineNo, "start must be ok or fail");
    } else if (key == "configuration") {
      c.activeConfiguration = std::string(value);
    } else if (key == "receive-timeout") {
      unsigned long n = 0;
      if (!parseNumber(value, n) || n == 0 || n > kMaxReceiveTimeoutSeconds)
        return fail(lineNo, "receive-timeout needs 1 to 86400 seconds");
      c.receiveTimeoutSeconds = static_cast<std::uint32_t>(n);
    } else if (key == "partner") {
      PartnerLu p;
      std::string_view rest = value;
      std::string_view fields[4];
      for (int i = 0; i < 3; ++i) {
        auto semi = rest.find(';');
        if (semi == std::string_view::npos) return fail(lineNo, "partner needs four fields");
        fields[i] = trim(rest.substr(0, semi));
        rest.remove_prefix(semi + 1);
      }
      fields[3] = trim(rest);
      unsigned long port = 0;
      if (!parseNumber(fields[2], port) || port == 0 || port > 65535) return fail(lineNo, "bad port");
      p.alias = upper(fields[0]);
      p.fqName = upper(fields[1]);
      p.port = static_cast<std::uint16_t>(port);
      p.description = std::string(fields[3]);
      c.partners.push_back(std::move(p));
    } else {
      return fail(lineNo, "unknown key '" + std::string(key) + "'");
    }
    if (std::string why = validate(c); !why.empty()) return fail(lineNo, why);
  }
  out = std::move(c);
  return NodeResult::OK;
}

std::string formatNodeConfig(const NodeConfig& c) {
  std::ostringstream s;
  s << "# SNA node configuration\n";
  s << "state="
    << (c.state == NodeState::ACTIVE    ? "active"
        : c.state == NodeState::PENDING ? "pending"
                                        : "stopped")
    << "\n";
  if (c.pendingQueries) s << "pending=" << c.pendingQueries << "\n";
  s << "start=" << (c.startFails ? "fail" : "ok") << "\n";
  s << "configuration=" << c.activeConfiguration << "\n";
  if (c.receiveTimeoutSeconds != kDefaultReceiveTimeoutSeconds)
    s << "receive-timeout=" << c.receiveTimeoutSeconds << "\n";
  for (const PartnerLu& p : c.partners)
    s << "partner=" << p.alias << ";" << p.fqName << ";" << p.port << ";" << p.description << "\n";
  return s.str();
}

NodeResult readNodeConfig(NodeConfig& out, std::string* error) {
  std::ifstream in(nodeConfigPath(), std::ios::binary);
  if (!in) {
    out = NodeConfig{};
    return NodeResult::MISSING;
  }
  std::string text;
  text.resize(kMaxFileSize + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileSize) {
    if (error) *error = "file larger than 1 MB";
    return NodeResult::CORRUPT;
  }
  return parseNodeConfig(text, out, error);
}

NodeResult writeNodeConfig(const NodeConfig& config) {
  // Normalise as the reader would, so what is written reads back the same.
  NodeConfig normal = config;
  for (PartnerLu& p : normal.partners) {
    p.alias = upper(p.alias);
    p.fqName = upper(p.fqName);
  }
  if (!validate(normal).empty()) return NodeResult::CORRUPT;
  std::filesystem::path path = nodeConfigPath();
  std::filesystem::path temp = path;
  temp += ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << formatNodeConfig(normal);
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return NodeResult::WRITE_FAILED;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return NodeResult::WRITE_FAILED;
  }
  return NodeResult::OK;
}

NodeResult updateNodeConfig(const std::function<bool(NodeConfig&)>& change) {
  std::filesystem::path lockPath = hvx::workstationDir("sna") / "node.lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return NodeResult::WRITE_FAILED;
  if (::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return NodeResult::WRITE_FAILED;
  }
  NodeConfig config;
  NodeResult rc = readNodeConfig(config);
  if (rc == NodeResult::OK || rc == NodeResult::MISSING) {
    rc = change(config) ? writeNodeConfig(config) : NodeResult::OK;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return rc;
}

}  // namespace hvx::sna
