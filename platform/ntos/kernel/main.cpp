// hvxkernel: the NT kernel process of a workstation root. Loads the drivers the registry
// lists (or those named on the command line) and serves the other processes of the
// workstation over the kernel socket until it is stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <hvxntos.h>
#include <hvxroot.h>

#include "server.h"

namespace {

hvxkernel::Server server;

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: hvxkernel [--root DIR] [--driver NAME]... [--no-registry]\n"
               "  Runs the kernel of a workstation: loads its drivers and serves its processes.\n"
               "  --root DIR      the workstation root (default: $HVX_ROOT, else ~/.hvx)\n"
               "  --driver NAME   also load lib<NAME>.so from the library folder\n"
               "  --no-registry   load no drivers from SYSTEM\\CurrentControlSet\\Services\n"
               "  --help          show this text\n"
               "exit codes: 0 stopped, 1 bad usage, 2 cannot serve (another kernel runs, socket\n"
               "  cannot be made), 3 a driver named on the command line did not load\n");
}

void onSignal(int) { server.stop(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> drivers;
  bool registry = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--root" && i + 1 < argc) {
      setenv("HVX_ROOT", argv[++i], 1);
    } else if (a == "--driver" && i + 1 < argc) {
      drivers.emplace_back(argv[++i]);
    } else if (a == "--no-registry") {
      registry = false;
    } else {
      std::fprintf(stderr, "hvxkernel: unknown argument \"%s\"\n", a.c_str());
      usage(stderr);
      return 1;
    }
  }
  auto dir = hvx::workstationDir("kernel");
  int lock = open((dir / "hvxkernel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "hvxkernel: another kernel serves the workstation %s [2]\n", hvx::workstationRoot().c_str());
    return 2;
  }
  std::string error;
  if (!server.listen(dir, &error)) {
    std::fprintf(stderr, "hvxkernel: %s [2]\n", error.c_str());
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  hvx::ntos::kernelStart();
  if (registry) {
    int n = hvx::ntos::loadRegisteredDrivers();
    std::printf("hvxkernel: %d driver(s) from the registry loaded\n", n);
  }
  for (auto& d : drivers) {
    NTSTATUS s = hvx::ntos::loadDriver(d);
    if (!NT_SUCCESS(s)) {
      std::fprintf(stderr, "hvxkernel: driver %s did not load [0x%08X]\n", d.c_str(), static_cast<unsigned>(s));
      return 3;
    }
    std::printf("hvxkernel: driver %s loaded\n", d.c_str());
  }
  std::printf("hvxkernel: serving %s\n", hvx::workstationRoot().c_str());
  std::fflush(stdout);
  server.run();
  std::printf("hvxkernel: stopped\n");
  return 0;
}
