// hvxtrace: dumps the trace records of a workstation readably and shows or sets the live masks.
//
//   hvxtrace dump [FILE]              every record: time, process, thread, component, unit,
//                                     method, kind, point, data in hex
//   hvxtrace mask COMPONENT [VALUE]   shows or sets a component's mask (VALUE decimal or 0x..)
//   hvxtrace masks                    every non-zero mask
// Exit codes: 0 done, 1 the trace or mask file is missing, damaged or cannot be written (the
// reason on standard error), 2 a bad command line.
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

int fail(const std::string& message) {
  std::fprintf(stderr, "hvxtrace: %s\n", message.c_str());
  return 1;
}

int dump(const std::filesystem::path& file) {
  std::vector<lumtrace::TraceRecord> records;
  std::string error;
  bool whole = lumtrace::readTraceFile(file, records, error);
  if (!whole && records.empty() && error.find("damaged") == std::string::npos) return fail(error);
  // The unit and method of a data or error record are those of the innermost open function on
  // its thread, followed through the entry and exit records.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> open;
  for (const auto& r : records) {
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
    std::tm tm{};
    localtime_r(&secs, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%H:%M:%S", &tm);
    std::printf("%s.%06u pid %u tid %u comp %u unit %u method %u %-5s point %u data", when,
                unsigned((r.timeNs / 1000) % 1000000), r.pid, r.tid, r.component, unsigned((id >> 8) & 0xFFFF),
                unsigned(id & 0xFF), kindName(r.kind()), r.point());
    for (auto b : r.data) std::printf(" %02x", b);
    std::printf("\n");
  }
  std::fflush(stdout);
  return whole ? 0 : fail(error);
}

constexpr const char* kUsage =
    "usage: hvxtrace dump [FILE]              every record of the trace file (default: the workstation's)\n"
    "       hvxtrace mask COMPONENT [VALUE]   shows or sets a component's mask (0-255; VALUE decimal or 0x..)\n"
    "       hvxtrace masks                    every mask that is set\n"
    "exit codes: 0 done, 1 the trace or mask file is missing, damaged or cannot be written,\n"
    "2 a bad command line\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "hvxtrace: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no command given");
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "dump" && argc <= 3) return dump(argc > 2 ? std::filesystem::path(argv[2]) : lumtrace::traceFile());
  if ((cmd == "masks" && argc == 2) || (cmd == "mask" && argc == 3)) {
    std::uint32_t only = lumtrace::COMPONENTS;
    if (cmd == "mask" && (!parseNumber(argv[2], only) || only >= lumtrace::COMPONENTS))
      return usage(std::string("'") + argv[2] + "' is no component number from 0 to 255");
    std::vector<std::uint32_t> masks;
    std::string error;
    if (!lumtrace::readMaskFile(masks, error)) return fail(error);
    for (std::uint32_t c = 0; c < lumtrace::COMPONENTS; ++c) {
      if (c == only || (only == lumtrace::COMPONENTS && masks[c]))
        std::printf("component %u mask 0x%02x\n", c, masks[c]);
    }
    return 0;
  }
  if (cmd == "mask" && argc == 4) {
    std::uint32_t component = 0, value = 0;
    if (!parseNumber(argv[2], component) || component >= lumtrace::COMPONENTS)
      return usage(std::string("'") + argv[2] + "' is no component number from 0 to 255");
    if (!parseNumber(argv[3], value)) return usage(std::string("'") + argv[3] + "' is no 32-bit number");
    std::vector<std::uint32_t> masks;
    std::string error;
    // Nothing is written over a file that does not read as a mask file, nor through a link.
    if (!lumtrace::readMaskFile(masks, error)) return fail(error + "; nothing written");
    if (!lumtrace::writeMask(component, value))
      return fail("cannot write the mask file " + lumtrace::maskFile().string());
    return 0;
  }
  return usage("'" + cmd + "' with these arguments is no command");
}
