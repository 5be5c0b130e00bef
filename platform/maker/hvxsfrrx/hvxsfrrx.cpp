// hvxsfrrx: started by the network provider at log-off, with no arguments. It notes that it
// ran, one line with its process id and the time in <root>/log/hvxsfrrx.log, and ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "hvxroot.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

int usage(std::FILE* to, int code) {
  std::fprintf(to,
               "usage: hvxsfrrx [--help]\n"
               "Notes the end of a log-off session: appends a line with its process id and the time\n"
               "to the file log/hvxsfrrx.log of the workstation root.\n"
               "  --help  shows this text\n"
               "exit codes: 0 noted, 1 the log could not be written, 2 bad usage\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") return usage(stdout, kExitDone);
  if (argc != 1) {
    std::fprintf(stderr, "hvxsfrrx: unexpected argument \"%s\" [%d]\n", argv[1], kExitUsage);
    return usage(stderr, kExitUsage);
  }
  std::string path = (hvx::workstationDir("log") / "hvxsfrrx.log").string();
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::FILE* log = std::fopen(path.c_str(), "a");
  bool written = log != nullptr && std::fprintf(log, "hvxsfrrx %d %s\n", static_cast<int>(getpid()), stamp) > 0;
  if (log != nullptr && std::fclose(log) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "hvxsfrrx: the log %s could not be written [%d]\n", path.c_str(), kExitNotWritten);
    return kExitNotWritten;
  }
  return kExitDone;
}
