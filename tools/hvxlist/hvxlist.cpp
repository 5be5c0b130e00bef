// hvxlist: starts the simulated host serving a folder, signs on to it, starts a work queue,
// lists the root of the served folder with ListFileAttributes, prints it, and stops everything.
//
//   hvxlist --serve DIR [--users FILE] [--faults FILE] [--user ID] [--password PW] [--system ALIAS]
//
// The workstation root is $HVX_ROOT. User ID and password not given on the command line are
// asked for in the sign-on prompt (on the console when standard input is a terminal).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <hvxhostprocess.h>
#include <hvxroot.h>
#include <pibs.h>
#include <picosystemworkqueue.h>
#include <pisysecurity.h>
#include <snanode.h>
#include <windows.h>

namespace {

struct Options {
  std::string serve;
  std::string users;
  std::string faults;
  std::string user;
  std::string password;
  std::string system = "HVXHOST";
  bool passwordGiven = false;
};

constexpr const char* kUsage =
    "usage: hvxlist --serve DIR [--users FILE] [--faults FILE] [--user ID] [--password PW] [--system ALIAS]\n"
    "  --serve DIR        the folder the simulated host serves\n"
    "  --users FILE       the host's user table\n"
    "  --faults FILE      the host's fault script\n"
    "  --user ID          the host user ID (asked for in the sign-on prompt when missing)\n"
    "  --password PW      its password (asked for in the sign-on prompt when missing)\n"
    "  --system ALIAS     the host system's alias in the SNA node (default HVXHOST)\n"
    "  --help             this text\n"
    "exit codes: 0 the folder was listed, 1 the host, the sign-on or the listing failed (the\n"
    "reason on standard error), 2 a bad command line\n";

int usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "hvxlist: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "hvxlist: %s\n", message.c_str());
  return 1;
}

// What a sign-on result means to the person at the console.
std::string signOnMessage(const std::string& system, unsigned rc) {
  std::string text = "sign-on to " + system;
  switch (rc) {
    case 1:
    case 13: text += " failed: the host does not know the user ID"; break;
    case 2:
    case 3: text += " failed: the password is wrong"; break;
    case 14: text += " failed: no host system was named"; break;
    case 17: text += " failed: the sign-on conversation with the host could not be held"; break;
    case 19: text += " failed: the host's sign-on reply is malformed"; break;
    case 257: text += " failed: the password has expired"; break;
    case 0xFFFF: text += " was cancelled at the prompt, or failed after it"; break;
    default: text += " was refused by the host"; break;
  }
  return text + " (" + std::to_string(rc) + ")";
}

// What a work-queue result means.
std::string queueMessage(const std::string& what, unsigned rc) {
  std::string text = what;
  switch (rc) {
    case PiCoSystemWorkQueue::RC_NOT_VERIFIED: text += ": the sign-on was not verified"; break;
    case PiCoSystemWorkQueue::RC_NO_CONVERSATION: text += ": no conversation with the host could be started"; break;
    case PiCoSystemWorkQueue::RC_SEND_FAILED:
    case PiCoSystemWorkQueue::RC_CONVERSATION_FAILED:
      text += ": the line to the host dropped or the host stopped answering";
      break;
    default: text += ": the work queue answered an error"; break;
  }
  return text + " (" + std::to_string(rc) + ")";
}

// Starts the simulated host serving the folder; its port, or 0 with the reason told.
std::uint16_t startHost(const Options& options, std::unique_ptr<hvx::test::HostProcess>& host) {
  std::vector<std::string> args = {"--root", options.serve, "--port", "0"};
  if (!options.users.empty()) args.insert(args.end(), {"--users", options.users});
  if (!options.faults.empty()) args.insert(args.end(), {"--faults", options.faults});
  host = std::make_unique<hvx::test::HostProcess>(args, false);  // its own messages go to stderr
  std::string error;
  std::uint16_t port = host->readPort(&error);
  if (port == 0) fail("the host did not start: " + error);
  return port;
}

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

// Lists the served root; the title goes out once the host has answered the attribute exchange.
int listRoot(PiCoSystemWorkQueue& queue, const std::string& title) {
  PiBsExsat exsat;
  exsat.ccsidList = {0xF200};
  PiBsExsatReply exsatReply;
  if (exsat.makeSendable() != 0) return 1;
  PiCoSingleWorkOrder first(&exsat, &exsatReply);
  first.setCorrelationID(queue.getCorrelationID());
  unsigned rc = queue.enq(first);
  if (rc == 0) rc = queue.deqWait(first);
  if (rc != 0 || exsatReply.getRC() != 0) {
    if (rc != 0) return fail(queueMessage("the attribute exchange with the host failed", rc));
    return fail("the host refused the attribute exchange (" + std::to_string(exsatReply.getRC()) + ")");
  }
  std::printf("%s\n", title.c_str());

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
    status = fail(queueMessage("listing the folder failed", rc));
  } else if (reply.getRC() != 0 && entries.empty()) {
    status = fail("the host refused to list the folder (" + std::to_string(reply.getRC()) + ")");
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
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool known = true, ok = true;
    if (a == "--serve")
      ok = value(options.serve);
    else if (a == "--users")
      ok = value(options.users);
    else if (a == "--faults")
      ok = value(options.faults);
    else if (a == "--user")
      ok = value(options.user);
    else if (a == "--password")
      ok = options.passwordGiven = value(options.password);
    else if (a == "--system")
      ok = value(options.system);
    else
      known = false;
    if (!known) return usage("unknown option " + a);
    if (!ok) return usage("the option " + a + " needs a value");
  }
  if (options.serve.empty()) return usage("--serve names the folder to serve");

  hvx::win32::setInteractive(true);
  std::unique_ptr<hvx::test::HostProcess> host;
  std::uint16_t port = startHost(options, host);
  if (port == 0) return 1;
  if (!configureNode(options.system, port)) return fail("the SNA node configuration cannot be written");

  PiSySecurity security;
  if (!options.user.empty()) security.setUserId(PiNlString(options.user));
  if (options.passwordGiven) security.setPassword(PiNlString(options.password));
  unsigned signOn = security.verifySignOnData(PiNlString(options.system));
  if (signOn != 0) return fail(signOnMessage(options.system, signOn));

  PiCoSystemWorkQueue queue(0);
  unsigned started = queue.start(PiNlString(options.system), security);
  if (started != 0) return fail(queueMessage("the work queue to " + options.system + " did not start", started));
  int status = listRoot(queue, "Contents of " + options.serve + " on " + options.system + ":");
  queue.stop();
  host->stop();
  return status;
}
