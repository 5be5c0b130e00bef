// hvxsession: tells every top-level window of the workstation that the session ends
// ("end") or that the user logs off ("logoff"), and says how the windows took it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hvxwin32.h"
#include "windows.h"

namespace {

constexpr int kExitAgreed = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr DWORD kDefaultTimeoutMs = 5000;
constexpr unsigned long kLongestTimeoutMs = 600000;

int usage(std::FILE* to, int code) {
  std::fprintf(to,
               "usage: hvxsession end|logoff [--timeout MS]\n"
               "       hvxsession --help\n"
               "  end           tells every window of the workstation that the session ends\n"
               "  logoff        tells every window that the user logs off\n"
               "  --timeout MS  how long to wait for the windows' answers (default %u, at most %lu)\n"
               "  --help        shows this text\n"
               "exit codes: 0 every window agreed, 1 some window said no or did not answer, 2 bad usage\n",
               kDefaultTimeoutMs, kLongestTimeoutMs);
  return code;
}

int badUsage(const std::string& what) {
  std::fprintf(stderr, "hvxsession: %s [%d]\n", what.c_str(), kExitUsage);
  return usage(stderr, kExitUsage);
}

bool parseTimeout(const char* text, DWORD& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v == 0 || v > kLongestTimeoutMs) return false;
  out = static_cast<DWORD>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  DWORD timeoutMs = kDefaultTimeoutMs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") return usage(stdout, kExitAgreed);
    if (arg == "--timeout") {
      if (!parseTimeout(i + 1 < argc ? argv[i + 1] : nullptr, timeoutMs)) {
        return badUsage("--timeout needs a number of milliseconds from 1 to " + std::to_string(kLongestTimeoutMs));
      }
      ++i;
    } else if ((arg == "end" || arg == "logoff") && command.empty()) {
      command = arg;
    } else {
      return badUsage("unexpected argument \"" + arg + "\"");
    }
  }
  if (command.empty()) return badUsage("say end or logoff");

  bool logOff = command == "logoff";
  std::printf("%s: asking every window of the workstation (waiting at most %u ms)...\n",
              logOff ? "Logging off" : "Ending the session", timeoutMs);
  std::fflush(stdout);
  std::vector<hvx::win32::EndSessionAnswer> answers;
  DWORD asked = hvx::win32::endSession(logOff, timeoutMs, &answers);
  std::size_t agreed = 0;
  for (const auto& a : answers) {
    if (a.agreed) {
      ++agreed;
    } else if (a.answered) {
      std::printf("Window %08X of process %u said no.\n", a.window, a.processId);
    } else {
      std::printf("Window %08X of process %u did not answer in time [%u].\n", a.window, a.processId, ERROR_TIMEOUT);
    }
  }
  std::printf("%u window%s asked, %zu agreed.\n", asked, asked == 1 ? "" : "s", agreed);
  return agreed == answers.size() ? kExitAgreed : kExitRefused;
}
