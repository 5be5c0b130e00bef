// hvxtrace: dumps the trace records of a workstation readably and shows or sets the live masks.
//
//   hvxtrace dump [FILE]              every record: time, process, thread, component, unit,
//                                     method, kind, point, data in hex
//   hvxtrace mask COMPONENT [VALUE]   shows or sets a component's mask (VALUE decimal or 0x..)
//   hvxtrace masks                    every non-zero mask
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "lumtrace_store.h"

namespace {

const char* kindName(std::uint32_t kind) {
  switch (kind) {
    case 1: return "entry";
    case 2: return "error";
    case 4: return "data";
    case 8: return "exit";
    default: return "kind?";
  }
}

bool parseNumber(const char* text, std::uint32_t& out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
  out = std::uint32_t(v);
  return true;
}

int dump(const std::filesystem::path& file) {
  // The unit and method of a data or error record are those of the innermost open function on
  // its thread, followed through the entry and exit records.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> open;
  for (const auto& r : lumtrace::readTraceFile(file)) {
    auto& stack = open[{r.pid, r.tid}];
    std::uint32_t id = 0;
    if ((r.kind() == 1 || r.kind() == 8) && r.value()) {
      id = *r.value();
      if (r.kind() == 1) stack.push_back(id);
      if (r.kind() == 8 && !stack.empty() && stack.back() == id) stack.pop_back();
    } else if (!stack.empty()) {
      id = stack.back();
    }
    std::time_t secs = std::time_t(r.timeNs / 1000000000ull);
    std::tm tm {};
    localtime_r(&secs, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%H:%M:%S", &tm);
    std::printf("%s.%06u pid %u tid %u comp %u unit %u method %u %-5s point %u data",
                when, unsigned((r.timeNs / 1000) % 1000000), r.pid, r.tid, r.component,
                unsigned((id >> 8) & 0xFFFF), unsigned(id & 0xFF), kindName(r.kind()), r.point());
    for (auto b : r.data) std::printf(" %02x", b);
    std::printf("\n");
  }
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: hvxtrace dump [FILE] | mask COMPONENT [VALUE] | masks\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "dump") return dump(argc > 2 ? std::filesystem::path(argv[2]) : lumtrace::traceFile());
  if (cmd == "masks") {
    for (std::uint32_t c = 0; c < lumtrace::COMPONENTS; ++c) {
      if (auto m = lumtrace::readMask(c)) std::printf("component %u mask 0x%02x\n", c, m);
    }
    return 0;
  }
  if (cmd == "mask" && argc >= 3) {
    std::uint32_t component = 0;
    if (!parseNumber(argv[2], component) || component >= lumtrace::COMPONENTS) return usage();
    if (argc == 3) {
      std::printf("component %u mask 0x%02x\n", component, lumtrace::readMask(component));
      return 0;
    }
    std::uint32_t value = 0;
    if (!parseNumber(argv[3], value)) return usage();
    if (!lumtrace::writeMask(component, value)) {
      std::fprintf(stderr, "hvxtrace: cannot write the mask file %s\n", lumtrace::maskFile().c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}
