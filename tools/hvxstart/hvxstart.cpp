// hvxstart: brings up the drive road on a fresh workstation root (a simulated host serving a
// copy of a folder, hvxkernel with the redirector or, on Windows 95, with the VxD stand-in, the
// service, the network provider registered), runs one command against it and stops everything
// again.
#include <serviceroad.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>

namespace {

constexpr int kExitBadUsage = 2;
constexpr int kExitNotStarted = 3;

void usage(std::FILE* to) {
  std::fputs(
      "Usage: hvxstart [--platform NT|95] [--system NAME] [--serve DIR] [--user ID --password PW]\n"
      "                -- COMMAND [ARGS...]\n"
      "Starts on a fresh workstation root a simulated host for system NAME (default MXHOST)\n"
      "serving a copy of DIR, hvxkernel with the redirector (on Windows 95 with the redirector\n"
      "VxD stand-in), the service and the network provider; runs COMMAND with HVX_ROOT naming\n"
      "that root, HVX_SYSTEM the system and HVX_PLATFORM the platform; then stops the service,\n"
      "the kernel and the host and removes the root.\n"
      "Options:\n"
      "  --platform NT|95 the workstation's system (default NT)\n"
      "  --system NAME    the host system's name (letters and digits, at most 8)\n"
      "  --serve DIR      the folder whose copy the host serves (default: an empty folder)\n"
      "  --user ID        the user the host knows and the service signs on as (default ALICE)\n"
      "  --password PW    that user's password (default SECRET1)\n"
      "  --help           this text\n"
      "Exit codes: the command's own exit code; 2 a bad command line; 3 the road did not come up.\n",
      to);
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool validSystem(const std::string& s) {
  return !s.empty() && s.size() <= 8 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// One argument for the shell, quoted so that nothing in it is taken as shell syntax.
std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int bad(const char* what) {
  std::fprintf(stderr, "hvxstart: %s\n", what);
  usage(stderr);
  return kExitBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system = "MXHOST", user, password, platform = "NT";
  std::filesystem::path serve;
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--") {
      command.assign(argv + i + 1, argv + argc);
      break;
    } else if (a == "--platform" && hasValue) {
      platform = upper(argv[++i]);
    } else if (a == "--system" && hasValue) {
      system = upper(argv[++i]);
    } else if (a == "--serve" && hasValue) {
      serve = argv[++i];
    } else if (a == "--user" && hasValue) {
      user = upper(argv[++i]);
    } else if (a == "--password" && hasValue) {
      password = upper(argv[++i]);
    } else {
      return bad(("unknown option or missing value: " + a).c_str());
    }
  }
  if (command.empty()) return bad("no command given after --");
  if (platform != "NT" && platform != "95") return bad("the platform must be NT or 95");
  const bool windows95 = platform == "95";
  if (!validSystem(system)) return bad("the system name must be 1 to 8 letters or digits");
  if (user.empty() != password.empty()) return bad("--user and --password go together");
  if (!serve.empty() && !std::filesystem::is_directory(serve)) return bad("--serve does not name a folder");

  std::printf("hvxstart: making a fresh workstation root\n");
  std::fflush(stdout);
  svctest::ServiceRoad road;
  if (!user.empty()) {
    road.user = user;
    road.password = password;
  }
  auto step = [&](const char* what, bool ok) {
    if (ok) return true;
    std::fprintf(stderr, "hvxstart: %s failed: %s\n", what,
                 road.error.empty() ? "no reason given" : road.error.c_str());
    return false;
  };
  std::printf("hvxstart: starting the simulated host for %s\n", system.c_str());
  std::fflush(stdout);
  if (!step("starting the host", road.addHost(system))) return kExitNotStarted;
  if (!serve.empty()) {
    std::error_code e;
    std::filesystem::copy(serve, road.served(system), std::filesystem::copy_options::recursive, e);
    if (e) {
      std::fprintf(stderr, "hvxstart: the folder could not be copied for the host: %s [%d]\n", e.message().c_str(),
                   e.value());
      return kExitNotStarted;
    }
  }
  if (windows95) {
    std::printf("hvxstart: setting the workstation up as Windows 95\n");
    std::fflush(stdout);
    if (!step("the Windows 95 set-up", road.setUpWindows95())) return kExitNotStarted;
  }
  std::printf("hvxstart: writing the configuration and registering the network provider\n");
  std::fflush(stdout);
  if (!step("the configuration", road.configure()) || !step("the provider registration", road.registerProvider()))
    return kExitNotStarted;
  if (windows95) {
    std::printf("hvxstart: starting hvxkernel with the redirector VxD\n");
    std::fflush(stdout);
    if (!step("starting the kernel", road.startVxdKernel())) return kExitNotStarted;
    std::printf("hvxstart: starting the service\n");
    std::fflush(stdout);
    if (!step("starting the service", road.startVxdService() && road.awaitVxdService(system))) return kExitNotStarted;
  } else {
    std::printf("hvxstart: starting hvxkernel with the redirector\n");
    std::fflush(stdout);
    if (!step("starting the kernel", road.startKernel())) return kExitNotStarted;
    std::printf("hvxstart: starting the service\n");
    std::fflush(stdout);
    if (!step("starting the service", road.startService())) return kExitNotStarted;
  }

  setenv("HVX_SYSTEM", system.c_str(), 1);
  setenv("HVX_PLATFORM", platform.c_str(), 1);
  std::string line;
  for (const std::string& a : command) line += (line.empty() ? "" : " ") + quoted(a);
  std::printf("hvxstart: running %s\n", line.c_str());
  std::fflush(stdout);
  int status = std::system(line.c_str());
  int code = status == -1 ? 1 : WIFEXITED(status) ? WEXITSTATUS(status) : 1;

  std::printf("hvxstart: stopping the service, the kernel and the host\n");
  std::fflush(stdout);
  if (road.stopService() != 0) std::fprintf(stderr, "hvxstart: the service did not end cleanly\n");
  return code;
}
