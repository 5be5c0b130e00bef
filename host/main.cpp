// hvxhost: the simulated MX/770 host as a program. Listens on 127.0.0.1 only; prints the port it
// listens on (one line) once it is ready, and runs until SIGTERM or SIGINT. The usage text below
// lists the options and exit codes.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hvxhost.h"

namespace {

constexpr const char* kUsage =
    "usage: hvxhost --root DIR --port N [options]\n"
    "  --root DIR             the folder the file server serves (made when missing)\n"
    "  --port N               the loopback port to listen on, 0 for any free one (printed)\n"
    "  --store DIR            the host's own store (default: DIR.store beside the served folder)\n"
    "  --users FILE           the user table\n"
    "  --faults FILE          the fault script\n"
    "  --log FILE             the request log (default: messages go to standard error)\n"
    "  --ccsids C1,C2,...     the CCSIDs Exsat offers\n"
    "  --attach-timeout S     seconds a new conversation has to send its attach (default 10)\n"
    "  --signon-timeout S     seconds a sign-on conversation has to send its request (default 10)\n"
    "  --help                 this text\n"
    "exit codes: 0 stopped by SIGTERM or SIGINT, 1 the host could not start (the reason on\n"
    "standard error), 2 a bad command line\n";

int usage(const std::string& why) {
  std::fprintf(stderr, "hvxhost: %s (exit code 2)\n%s", why.c_str(), kUsage);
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
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) return usage("the option " + std::string(arg) + " needs a value");
    std::string_view value = argv[++i];
    unsigned long number = 0;
    if (arg == "--root")
      options.root = value;
    else if (arg == "--store")
      options.store = value;
    else if (arg == "--users")
      options.usersFile = value;
    else if (arg == "--faults")
      options.faultsFile = value;
    else if (arg == "--log")
      options.logFile = value;
    else if (arg == "--port") {
      if (!parseNumber(value, 65535, number)) return usage("--port needs a number from 0 to 65535");
      options.port = static_cast<std::uint16_t>(number);
      havePort = true;
    } else if (arg == "--attach-timeout" || arg == "--signon-timeout") {
      if (!parseNumber(value, 86400, number) || number == 0)
        return usage(std::string(arg) + " needs a number of seconds from 1 to 86400");
      (arg == "--attach-timeout" ? options.attachTimeoutSeconds : options.signOnTimeoutSeconds) =
          static_cast<std::uint32_t>(number);
    } else if (arg == "--ccsids") {
      for (int n = 0; !value.empty() && n < 64; ++n) {
        auto comma = value.find(',');
        if (!parseNumber(value.substr(0, comma), 65535, number))
          return usage("--ccsids needs numbers from 0 to 65535, separated by commas");
        options.exsatCcsids.push_back(static_cast<std::uint16_t>(number));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      }
    } else {
      return usage("unknown option " + std::string(arg));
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
    std::fprintf(stderr, "hvxhost: the host could not start: %s (exit code 1)\n", error.c_str());
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(host.port()));
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  host.stop();
  return 0;
}
