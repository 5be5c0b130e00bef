// hvxcoredemo: drives the client core against a running simulated host the way a request
// service would: two drives attached, files and directories listed, created, copied, renamed
// and deleted, a dropped conversation survived by reconnecting, every working-directory
// handle given back at the end.
//
//   hvxcoredemo --port N [--user ID] [--password PW]
//
// Exit codes: 0 every step succeeded, 1 a step failed, 2 bad command line or workstation.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "connectionmanager.h"
#include "globalview.h"
#include "hvxroot.h"
#include "kfgstore.h"
#include "snanode.h"
#include "systemlist.h"

namespace {

constexpr const char* kSystem = "MXHOST";

int usage(const char* why) {
  std::fprintf(stderr,
               "hvxcoredemo: %s\n"
               "usage: hvxcoredemo --port N [--user ID] [--password PW]\n"
               "  --port N       the port the simulated host (hvxhost) listens on\n"
               "  --user ID      the host user ID (default ALICE)\n"
               "  --password PW  its password (default SECRET1)\n"
               "exit codes: 0 all steps done, 1 a step failed, 2 bad command line or workstation\n",
               why);
  return 2;
}

// The workstation: the SNA node's partner for the host's port, a configuration that enables
// the system for shared folders, and the user's sign-on data remembered.
bool prepareWorkstation(std::uint16_t port, const std::string& user, const std::string& password) {
  hvx::sna::NodeConfig node;
  node.state = hvx::sna::NodeState::ACTIVE;
  node.activeConfiguration = "NodeCfg";
  node.partners.push_back({kSystem, std::string("HVXNET.") + kSystem, port, "1 simulated host"});
  if (hvx::sna::writeNodeConfig(node) != hvx::sna::NodeResult::OK) return false;
  std::ofstream(hvx::konfig::storeFile("KFGSTORE.DAT"), std::ios::binary | std::ios::trunc)
      << "CONFIGURATION NodeCfg { SHARED_FOLDERS { } }\n";
  if (!hvx::setWorkstationSetting("default_configuration", "NodeCfg")) return false;
  GlobalView::InitConfig();
  SystemListFromRegistry list;
  if (list.addUserId(kSystem, user, password) != 1) return false;
  list.write();
  return list.status() == 0;
}

PiBsString text(const char* s) {
  PiBsString out;
  for (; *s; ++s) out.text.push_back(static_cast<char16_t>(*s));
  return out;
}

std::string narrow(PiBsString s) {
  s.toPC();
  std::string out;
  for (char16_t c : s.text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

class Demo {
 public:
  ConnectionManager& cm = theConnectionManager;
  int failures = 0;
  int reconnections = 0;

  // One step; a failed exchange is answered as a request service would: the broken session is
  // allowed to reconnect, re-established with a no-op, and the step runs once more.
  bool step(const std::string& what, char drive, const std::function<CLIENT_RETURN_CODE()>& run,
            CLIENT_RETURN_CODE expected = CLIENT_OK) {
    CLIENT_RETURN_CODE r = run();
    HostSession* s = cm.sessionOfDrive(&drive);
    if (r == CLIENT_COMM_FAILURE && s != nullptr && s->isBroken()) {
      std::printf("  the connection to the host was lost during '%s' (0x%04X); reconnecting\n", what.c_str(), r);
      s->allowReconnect();
      CLIENT_RETURN_CODE again = cm.noop(s);
      if (again != CLIENT_OK) {
        std::printf("  reconnecting failed (0x%04X)\n", again);
      } else {
        ++reconnections;
        std::printf("  reconnected; drives' working directories made again\n");
        r = run();
      }
    }
    bool ok = r == expected;
    std::printf("%s %s (0x%04X)\n", ok ? "done:  " : "FAILED:", what.c_str(), r);
    if (!ok) ++failures;
    return ok;
  }

  CLIENT_RETURN_CODE attach(char drive, const char* path) {
    HostSession* broken = nullptr;
    return cm.attachDrive(text(kSystem), text(kSystem), text(kSystem), &drive, text(path), &broken, 2, 0, 1);
  }

  // The names in a directory, printed; the listing's result.
  CLIENT_RETURN_CODE list(char drive, const char* dir, std::vector<std::string>* names = nullptr) {
    PiBsString path = text(dir), pattern = text("*");
    PiBsAttr a;
    std::uint32_t id = 0;
    CLIENT_RETURN_CODE r = cm.findFirst(&drive, path, pattern, &a, nullptr, nullptr, nullptr, 0, 0, &id, 1, 0xFFFF);
    if (r != CLIENT_OK) return r;
    std::vector<std::string> found;
    do {
      found.push_back(narrow(a.name) + ((a.fixedAttributes & BSFixedDirectory) ? "/" : ""));
    } while (cm.findNext(id, &a, nullptr) == CLIENT_OK);
    cm.findClose(id);
    cm.removeHandle(id);
    std::string line;
    for (const std::string& n : found) line += " " + n;
    std::printf("  %c:%s holds%s\n", drive, dir, line.c_str());
    if (names) *names = found;
    return CLIENT_OK;
  }

  // A temporary object of the drive for path and name, as the manager makes them.
  template <class Object>
  std::unique_ptr<Object> object(char drive, const char* dir, const char* name, CLIENT_RETURN_CODE& r) {
    HostSession* s = cm.sessionOfDrive(&drive);
    r = CLIENT_NOT_ATTACHED;
    if (s != nullptr) r = s->ensureConnected();
    if (r != CLIENT_OK) return nullptr;
    PiBsString path = text(dir), n = text(name);
    PiBsWDH* w = s->findWorkingDirectory(path);
    auto o = std::make_unique<Object>(drive, path, n, w);
    o->setSession(s);
    return o;
  }

  CLIENT_RETURN_CODE writeFile(char drive, const char* dir, const char* name, const std::string& content) {
    CLIENT_RETURN_CODE r;
    auto f = object<FileObject>(drive, dir, name, r);
    if (!f) return r;
    f->openMode = BSReplaceOrCreate;
    f->accessMode = BSAccessWrite;
    f->writeThrough = 0;
    std::uint32_t action = 0;
    if ((r = f->create(&action, nullptr, 0xFFFF, 0)) != CLIENT_OK) return r;
    auto* data = new PiBbBitStream;
    data->allocateBuffer(static_cast<std::uint32_t>(content.size()));
    std::memcpy(data->getBufferAddress(), content.data(), content.size());
    data->setDataLength(static_cast<std::uint32_t>(content.size()));
    PiBbBitStreamList chunks{data};
    r = f->write(0, 0, &chunks);
    CLIENT_RETURN_CODE closed = f->close(0, 0, nullptr);
    return r != CLIENT_OK ? r : closed;
  }

  CLIENT_RETURN_CODE copy(char drive, const char* dir, const char* from, const char* to) {
    CLIENT_RETURN_CODE r;
    auto o = object<PathObject>(drive, dir, from, r);
    if (!o) return r;
    o->openMode = BSCreateNew;
    return o->copyTo(text(dir), text(to));
  }

  CLIENT_RETURN_CODE renameDirectoryInUse(char drive, const char* dir, const char* from, const char* to) {
    PiBsString path = text(dir), name = text(from);
    std::uint32_t id = 0;
    CLIENT_RETURN_CODE r = cm.openDirectory(&drive, path, name, &id);
    if (r != CLIENT_OK) return r;
    r = cm.rename(&drive, text(dir), text(from), text(dir), text(to), 0);
    cm.closeDirectory(id);
    cm.removeHandle(id);
    return r;
  }
};

}  // namespace

int main(int argc, char** argv) {
  long port = -1;
  std::string user = "ALICE", password = "SECRET1";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage(("missing value for " + arg).c_str());
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port <= 0 || port > 65535) return usage("--port needs 1 to 65535");
    } else if (arg == "--user") {
      user = value;
    } else if (arg == "--password") {
      password = value;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (port < 0) return usage("--port is required");
  std::printf("preparing the workstation for host %s on port %ld\n", kSystem, port);
  if (!prepareWorkstation(static_cast<std::uint16_t>(port), user, password)) {
    std::fprintf(stderr, "hvxcoredemo: the workstation could not be prepared under %s\n",
                 hvx::workstationRoot().string().c_str());
    return 2;
  }

  Demo d;
  ConnectionManager& cm = d.cm;
  char e = 'E', f = 'F';
  if (!d.step("attach drive E to /", e, [&] { return d.attach(e, "/"); })) return 1;
  d.step("create directory /WORK", e, [&] {
    PiBsString p = text("/"), n = text("WORK");
    return cm.createDirectory(&e, p, n, nullptr);
  });
  if (!d.step("attach drive F to /WORK", f, [&] { return d.attach(f, "/WORK"); })) return 1;
  d.step("create F:/hello.txt", f, [&] { return d.writeFile(f, "/WORK/", "hello.txt", "hello from the core\n"); });
  d.step("list F:/", f, [&] { return d.list(f, "/WORK/"); });
  d.step("copy F:/hello.txt to F:/copy.txt", f, [&] { return d.copy(f, "/WORK/", "hello.txt", "copy.txt"); });
  d.step("rename F:/copy.txt to F:/renamed.txt", f,
         [&] { return cm.rename(&f, text("/WORK/"), text("copy.txt"), text("/WORK/"), text("renamed.txt"), 0); });
  d.step("create directory F:/sub", f, [&] {
    PiBsString p = text("/WORK/"), n = text("sub");
    return cm.createDirectory(&f, p, n, nullptr);
  });
  d.step("rename F:/sub (open as a directory) to F:/sub2", f,
         [&] { return d.renameDirectoryInUse(f, "/WORK/", "sub", "sub2"); });
  std::vector<std::string> names;
  d.step("list E:/WORK", e, [&] { return d.list(e, "/WORK/", &names); });
  d.step("delete F:/renamed.txt", f, [&] { return cm.deleteFile(&f, text("/WORK/"), text("renamed.txt")); });
  d.step("delete F:/hello.txt", f, [&] { return cm.deleteFile(&f, text("/WORK/"), text("hello.txt")); });
  d.step("delete directory F:/sub2", f, [&] { return cm.deleteDirectory(&f, text("/WORK/"), text("sub2")); });
  d.step(
      "list the empty F:/", f, [&] { return d.list(f, "/WORK/"); }, CLIENT_NO_ENTRIES);
  d.step("detach drive F", f, [&] { return cm.detachDrive(&f); });
  d.step("delete directory /WORK", e, [&] { return cm.deleteDirectory(&e, text("/"), text("WORK")); });

  HostSession* s = cm.sessionOfDrive(&e);
  std::uint32_t held = 0;
  if (s != nullptr) {
    d.step("detach drive E", e, [&] { return cm.detachDrive(&e); });
    // Every handle was given back: only the root entry, with the list's own reference.
    for (const auto& w : s->liveDirectories()) held += w->handle == 1 ? w->useCount - 1 : w->useCount;
    held += static_cast<std::uint32_t>(s->detachedDirectoryCount());
    s->noop();  // the handles' releases travel with it
    cm.deleteSession(s);
  }
  std::printf("working-directory references still held: %u; reconnections: %d\n", held, d.reconnections);
  if (held != 0) ++d.failures;
  if (d.failures) {
    std::printf("%d step(s) failed\n", d.failures);
    return 1;
  }
  std::printf("all steps done\n");
  return 0;
}
