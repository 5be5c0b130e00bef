// hvxnet: maps and unmaps host drives, lists the mappings, browses systems and folders and
// delivers a logon, through the WNet calls of the provider router only.
#include <errorwords.h>
#include <hvxtext.h>
#include <winnetwk.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitError = 2;

int usage() {
  std::fprintf(stderr,
               "usage: hvxnet use [DEVICE REMOTE | DEVICE /delete]\n"
               "       hvxnet view [\\\\SYSTEM]\n"
               "       hvxnet logon USER [PASSWORD] [/domain:NAME]\n"
               "  use DEVICE REMOTE   maps a drive letter (\"X:\") or port (\"LPT1\") to \\\\SYSTEM\\PATH\n"
               "  use DEVICE /delete  removes the mapping\n"
               "  use                 lists the mapped devices with their state\n"
               "  view                lists the configured host systems; with \\\\SYSTEM its folders\n"
               "  logon               tells the network providers about an interactive logon\n"
               "exit codes: 0 done, 1 bad usage, 2 the network refused the request (its error in brackets)\n");
  return kExitUsage;
}

const char* errorText(DWORD code) {
  const char* words = hvx::tools::errorWords(code);
  return words != nullptr ? words : "The request failed.";
}

int fail(DWORD code) {
  std::fprintf(stderr, "System error %u has occurred.\n\n%s [%u]\n", code, errorText(code), code);
  return kExitError;
}

int done() {
  std::printf("The command completed successfully.\n");
  return kExitOk;
}

// Equal ignoring ASCII case; prefix: only the first word.size() characters of text.
bool sameWord(const char* text, std::string_view word, bool prefix = false) {
  std::size_t n = std::strlen(text);
  if (prefix ? n < word.size() : n != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

struct Entry {
  std::string local, remote, provider;
};

std::u16string wide(const std::string& s) { return hvx::win32::utf16FromUtf8(s); }
std::string narrow(const char16_t* s) { return s ? hvx::win32::utf8FromUtf16(s) : std::string(); }

// Every record of an enumeration, or the error that ended it.
DWORD enumerateAll(DWORD scope, DWORD type, NETRESOURCEW* resource, std::vector<Entry>& found) {
  HANDLE h = nullptr;
  DWORD r = WNetOpenEnumW(scope, type, 0, resource, &h);
  if (r != 0) return r;
  alignas(8) static std::uint8_t buffer[16384];
  for (;;) {
    DWORD count = 0xFFFFFFFF, size = sizeof buffer;
    r = WNetEnumResourceW(h, &count, buffer, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != 0) {
      WNetCloseEnum(h);
      return r;
    }
    auto* records = reinterpret_cast<NETRESOURCEW*>(buffer);
    for (DWORD i = 0; i < count; ++i)
      found.push_back({narrow(records[i].lpLocalName), narrow(records[i].lpRemoteName), narrow(records[i].lpProvider)});
  }
  WNetCloseEnum(h);
  return 0;
}

int listConnections() {
  std::vector<Entry> found;
  // The mapped drives: a provider may enumerate no connection of type "any" (Windows 95).
  DWORD r = enumerateAll(RESOURCE_CONNECTED, RESOURCETYPE_DISK, nullptr, found);
  if (r != 0) return fail(r);
  if (found.empty()) {
    std::printf("There are no entries in the list.\n");
    return kExitOk;
  }
  std::printf("%-13s%-10s%-26s%s\n", "Status", "Local", "Remote", "Network");
  std::printf("-------------------------------------------------------------------------------\n");
  for (const Entry& e : found) {
    char16_t remote[600];
    DWORD length = 600;
    std::u16string local = wide(e.local);
    const char* state = WNetGetConnectionW(local.c_str(), remote, &length) == 0 ? "OK" : "Unavailable";
    std::printf("%-13s%-10s%-26s%s\n", state, e.local.c_str(), e.remote.c_str(), e.provider.c_str());
  }
  return done();
}

int view(const char* system) {
  std::vector<Entry> found;
  std::u16string name = system ? wide(system) : std::u16string();
  NETRESOURCEW nr{};
  nr.lpRemoteName = name.data();
  DWORD r =
      enumerateAll(RESOURCE_GLOBALNET, system ? RESOURCETYPE_DISK : RESOURCETYPE_ANY, system ? &nr : nullptr, found);
  if (r != 0) return fail(r);
  if (system) {
    std::printf("Shared resources at %s\n\n%-40s%s\n", system, "Share name", "Type");
  } else {
    std::printf("%-40s%s\n", "Server Name", "Network");
  }
  std::printf("-------------------------------------------------------------------------------\n");
  for (const Entry& e : found) {
    std::string shown = system ? e.remote.substr(e.remote.rfind('\\') + 1) : e.remote;
    std::printf("%-40s%s\n", shown.c_str(), system ? "Disk" : e.provider.c_str());
  }
  return done();
}

int use(int argc, char** argv) {
  if (argc == 2) return listConnections();
  if (argc != 4) return usage();
  std::u16string local = wide(argv[2]);
  if (sameWord(argv[3], "/delete") || sameWord(argv[3], "/d")) {
    DWORD r = WNetCancelConnection2W(local.c_str(), 0, FALSE);
    if (r != 0) return fail(r);
    std::printf("%s was deleted successfully.\n", argv[2]);
    return kExitOk;
  }
  std::u16string remote = wide(argv[3]);
  NETRESOURCEW nr{};
  nr.dwType = RESOURCETYPE_DISK;
  nr.lpLocalName = local.data();
  nr.lpRemoteName = remote.data();
  DWORD r = WNetAddConnection2W(&nr, nullptr, nullptr, 0);
  return r != 0 ? fail(r) : done();
}

int logon(int argc, char** argv) {
  std::string user, password, domain;
  for (int i = 2; i < argc; ++i) {
    if (sameWord(argv[i], "/domain:", true)) {
      domain = argv[i] + 8;
    } else if (user.empty()) {
      user = argv[i];
    } else if (password.empty()) {
      password = argv[i];
    } else {
      return usage();
    }
  }
  if (user.empty()) return usage();
  std::u16string d = wide(domain), u = wide(user), p = wide(password);
  DWORD r = WNetLogonNotify(d.c_str(), u.c_str(), p.c_str(), nullptr);
  for (auto& c : p) c = 0;
  for (auto& c : password) c = 0;
  return r != 0 ? fail(r) : done();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "use") return use(argc, argv);
  if (command == "view" && argc <= 3) return view(argc == 3 ? argv[2] : nullptr);
  if (command == "logon") return logon(argc, argv);
  return usage();
}
