// hvxhost: the simulated MX/770 host as a program.
//   hvxhost --root DIR --port N [--users FILE] [--faults FILE] [--store DIR] [--log FILE]
//           [--ccsids C1,C2,...]
// Listens on 127.0.0.1 only; prints the port it listens on (one line) once it is ready, and
// runs until SIGTERM or SIGINT.
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hvxhost.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "hvxhost: %s\nusage: hvxhost --root DIR --port N [--users FILE] [--faults FILE] "
               "[--store DIR] [--log FILE] [--ccsids C1,C2,...]\n",
               why);
  return 2;
}

bool parseNumber(std::string_view s, unsigned long max, unsigned long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && p == s.data() + s.size() && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  hvxhost::HostOptions options;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage("an option lacks its value");
    std::string_view value = argv[++i];
    if (arg == "--root") options.root = value;
    else if (arg == "--store") options.store = value;
    else if (arg == "--users") options.usersFile = value;
    else if (arg == "--faults") options.faultsFile = value;
    else if (arg == "--log") options.logFile = value;
    else if (arg == "--port") {
      unsigned long port = 0;
      if (!parseNumber(value, 65535, port)) return usage("--port needs 0 to 65535");
      options.port = static_cast<std::uint16_t>(port);
      havePort = true;
    } else if (arg == "--ccsids") {
      for (int n = 0; !value.empty() && n < 64; ++n) {
        auto comma = value.find(',');
        unsigned long ccsid = 0;
        if (!parseNumber(value.substr(0, comma), 65535, ccsid)) return usage("--ccsids needs numbers 0 to 65535");
        options.exsatCcsids.push_back(static_cast<std::uint16_t>(ccsid));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      }
    } else {
      return usage("unknown option");
    }
  }
  if (options.root.empty() || !havePort) return usage("--root and --port are required");

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

  hvxhost::Host host(options);
  std::string error;
  if (!host.start(&error)) {
    std::fprintf(stderr, "hvxhost: %s\n", error.c_str());
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(host.port()));
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  host.stop();
  return 0;
}
