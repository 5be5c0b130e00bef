// hvxlist: starts the simulated host serving a folder, signs on to it, starts a work queue,
// lists the root of the served folder with ListFileAttributes, prints it, and stops everything.
//
//   hvxlist --serve DIR [--users FILE] [--user ID] [--password PW] [--system ALIAS]
//
// The workstation root is $HVX_ROOT. User ID and password not given on the command line are
// asked for in the sign-on prompt (on the console when standard input is a terminal).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <hvxroot.h>
#include <pibs.h>
#include <picosystemworkqueue.h>
#include <pisysecurity.h>
#include <snanode.h>
#include <windows.h>

extern char** environ;

namespace {

struct Options {
  std::string serve;
  std::string users;
  std::string user;
  std::string password;
  std::string system = "HVXHOST";
  bool passwordGiven = false;
};

int usage() {
  std::fprintf(stderr, "usage: hvxlist --serve DIR [--users FILE] [--user ID] [--password PW] [--system ALIAS]\n");
  return 2;
}

// The simulated host as a child process, stopped when this object goes.
class HostProcess {
 public:
  ~HostProcess() { stop(); }

  bool start(const Options& options, std::uint16_t& port) {
    std::filesystem::path program = hvx::programDir() / "hvxhost";
    std::vector<std::string> args = {program.string(), "--root", options.serve, "--port", "0"};
    if (!options.users.empty()) {
      args.push_back("--users");
      args.push_back(options.users);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      pid_ = -1;
      std::fprintf(stderr, "hvxlist: cannot start %s: %s\n", argv[0], std::strerror(rc));
      return false;
    }
    // The host prints its port on its first line; wait for it at most 10 seconds.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      char buffer[256];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) {
        line.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else {
        usleep(20000);
      }
    }
    close(out[0]);
    std::size_t digit = line.find_first_of("0123456789");
    if (digit == std::string::npos) {
      std::fprintf(stderr, "hvxlist: the host did not report its port\n");
      return false;
    }
    port = static_cast<std::uint16_t>(std::stoul(line.substr(digit)));
    return port != 0;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(50000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool configureNode(const std::string& alias, std::uint16_t port) {
  auto result = hvx::sna::updateNodeConfig([&](hvx::sna::NodeConfig& config) {
    std::erase_if(config.partners, [&](const hvx::sna::PartnerLu& p) { return p.alias == alias; });
    hvx::sna::PartnerLu partner;
    partner.alias = alias;
    partner.fqName = "HVXNET." + alias;
    partner.port = port;
    partner.description = "1 MX/770 host";
    config.partners.push_back(partner);
    return true;
  });
  return result == hvx::sna::NodeResult::OK;
}

std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The name item of a list entry, as UTF-8 (UTF-16 big-endian on the wire).
std::string entryName(const unsigned char* entry, std::uint32_t length) {
  if (length < 61) return "?";
  std::uint32_t at = u16(entry);
  while (at + 6 <= length) {
    std::uint32_t ll = u32(entry + at);
    std::uint16_t cp = u16(entry + at + 4);
    if (ll < 6 || at + ll > length) break;
    if (cp == 0x0002) {
      std::string name;
      for (std::uint32_t i = at + 6; i + 1 < at + ll; i += 2) {
        char16_t c = static_cast<char16_t>(entry[i] << 8 | entry[i + 1]);
        if (c < 0x80) {
          name.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
          name.push_back(static_cast<char>(0xC0 | c >> 6));
          name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
          name.push_back(static_cast<char>(0xE0 | c >> 12));
          name.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
          name.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
      }
      return name;
    }
    at += ll;
  }
  return "?";
}

int listRoot(PiCoSystemWorkQueue& queue) {
  PiBsExsat exsat;
  exsat.ccsidList = {0xF200};
  PiBsExsatReply exsatReply;
  if (exsat.makeSendable() != 0) return 1;
  PiCoSingleWorkOrder first(&exsat, &exsatReply);
  first.setCorrelationID(queue.getCorrelationID());
  unsigned rc = queue.enq(first);
  if (rc == 0) rc = queue.deqWait(first);
  if (rc != 0 || exsatReply.getRC() != 0) {
    std::fprintf(stderr, "hvxlist: attribute exchange failed (queue %u, host %u)\n", rc, exsatReply.getRC());
    return 1;
  }

  PiBsListFileAttributesDataStream list;
  list.pathName = PiBsString(u"/");
  list.fileName = PiBsString(u"*");
  list.setCCSID(exsatReply.ccsidList.empty() ? 0xF200 : exsatReply.ccsidList.front());
  PiBbBitStreamList entries;
  PiBsListFileAttributesReply reply(entries);
  if (list.makeSendable() != 0) return 1;
  PiCoSingleWorkOrder order(&list, &reply);
  order.setCorrelationID(queue.getCorrelationID());
  rc = queue.enq(order);
  if (rc == 0) rc = queue.deqWait(order);
  int status = 0;
  if (rc != 0) {
    std::fprintf(stderr, "hvxlist: listing failed (queue %u)\n", rc);
    status = 1;
  } else if (reply.getRC() != 0 && entries.empty()) {
    std::fprintf(stderr, "hvxlist: the host answered %u\n", reply.getRC());
    status = 1;
  }
  for (PiBbBitStream* entry : entries) {
    const unsigned char* e = entry->getBufferAddress();
    std::uint32_t n = entry->getDataLength();
    if (e != nullptr && n >= 61) {
      bool directory = (u32(e + 30) & 0x10) != 0;
      std::printf("%s %10u  %s\n", directory ? "<DIR>" : "     ", u32(e + 26), entryName(e, n).c_str());
    }
    delete entry;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--serve") ok = value(options.serve);
    else if (a == "--users") ok = value(options.users);
    else if (a == "--user") ok = value(options.user);
    else if (a == "--password") ok = options.passwordGiven = value(options.password);
    else if (a == "--system") ok = value(options.system);
    else ok = false;
    if (!ok) return usage();
  }
  if (options.serve.empty()) return usage();

  hvx::win32::setInteractive(true);
  HostProcess host;
  std::uint16_t port = 0;
  if (!host.start(options, port)) return 1;
  if (!configureNode(options.system, port)) {
    std::fprintf(stderr, "hvxlist: cannot write the SNA node configuration\n");
    return 1;
  }

  PiSySecurity security;
  if (!options.user.empty()) security.setUserId(PiNlString(options.user));
  if (options.passwordGiven) security.setPassword(PiNlString(options.password));
  unsigned signOn = security.verifySignOnData(PiNlString(options.system));
  if (signOn != 0) {
    std::fprintf(stderr, "hvxlist: sign-on to %s failed (%u)\n", options.system.c_str(), signOn);
    return 1;
  }

  PiCoSystemWorkQueue queue(0);
  unsigned started = queue.start(PiNlString(options.system), security);
  if (started != 0) {
    std::fprintf(stderr, "hvxlist: the work queue did not start (%u)\n", started);
    return 1;
  }
  std::printf("Contents of %s on %s:\n", options.serve.c_str(), options.system.c_str());
  int status = listRoot(queue);
  queue.stop();
  host.stop();
  return status;
}
