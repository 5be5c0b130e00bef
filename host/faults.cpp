// Parsing of the transport fault lines.
#include "faults.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace hvxhost {
namespace {

bool number(const std::string& s, std::uint32_t& out, std::uint32_t max) {
  int base = 10;
  std::string_view v(s);
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, base);
  return !v.empty() && ec == std::errc() && p == v.data() + v.size() && out <= max;
}

}  // namespace

FaultScript::LineResult FaultScript::addLine(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> w;
  std::string t;
  while (in >> t && w.size() < 6) w.push_back(t);
  if (w.empty()) return LineResult::NOT_MINE;
  if (w[0] == "refuse-attach") {
    std::uint32_t n = 0;
    if (w.size() != 2 || !number(w[1], n, 0xFFFFFFFF) || n == 0) return LineResult::BAD;
    std::lock_guard lock(mutex_);
    refusedAttaches_.insert(n);
    return LineResult::TAKEN;
  }
  static const std::pair<const char*, TransportFault::Kind> kinds[] = {
      {"drop", TransportFault::DROP},
      {"drop-header", TransportFault::DROP_HEADER},
      {"unknown-id", TransportFault::UNKNOWN_ID},
      {"split", TransportFault::SPLIT},
      {"short-length", TransportFault::SHORT_LENGTH},
      {"wrong-reply-id", TransportFault::WRONG_REPLY_ID},
      {"answer", TransportFault::ANSWER_CODE},
      {"silent", TransportFault::SILENT},
  };
  const TransportFault::Kind* kind = nullptr;
  for (const auto& k : kinds)
    if (w[0] == k.first) kind = &k.second;
  if (!kind) return LineResult::NOT_MINE;
  std::uint32_t n = 0;
  if (w.size() < 2 || !number(w[1], n, 0xFFFFFFFF) || n == 0) return LineResult::BAD;
  TransportFault f{*kind, 0};
  switch (*kind) {
    case TransportFault::SPLIT:
      f.value = 7;
      if (w.size() > 3 || (w.size() == 3 && (!number(w[2], f.value, 32765) || f.value == 0))) return LineResult::BAD;
      break;
    case TransportFault::WRONG_REPLY_ID:
      f.value = 0x8FFF;
      if (w.size() > 3 || (w.size() == 3 && !number(w[2], f.value, 0xFFFF))) return LineResult::BAD;
      break;
    case TransportFault::ANSWER_CODE:
      if (w.size() != 4 || w[2] != "code" || !number(w[3], f.value, 0xFFFF)) return LineResult::BAD;
      break;
    default:
      if (w.size() != 2) return LineResult::BAD;
      break;
  }
  std::lock_guard lock(mutex_);
  faults_.emplace(n, f);
  return LineResult::TAKEN;
}

std::optional<TransportFault> FaultScript::take(std::uint32_t message) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(message);
  if (it == faults_.end()) return std::nullopt;
  TransportFault f = it->second;
  faults_.erase(it);
  return f;
}

bool FaultScript::refuseAttach(std::uint32_t attach) {
  std::lock_guard lock(mutex_);
  return refusedAttaches_.erase(attach) != 0;
}

}  // namespace hvxhost
