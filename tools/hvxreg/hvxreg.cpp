// hvxreg: shows and edits the registry of a workstation root.
//
//   hvxreg [--root DIR] list [KEY]                 keys and values below KEY (all hives without KEY)
//   hvxreg [--root DIR] get KEY VALUE              one value
//   hvxreg [--root DIR] set KEY VALUE TYPE DATA    TYPE: sz, dword or binary (DATA in hex digits)
//   hvxreg [--root DIR] delete-value KEY VALUE
//   hvxreg [--root DIR] delete-key KEY             refused while the key has subkeys
//
// KEY starts with a root: HKCU, HKLM, HKU, HKCR or their long names, then '\' (or '/') and
// the path. An empty VALUE ("") is the key's default value. Exit code 0 on success, 1 when
// the registry refused the request (what happened is printed, the Win32 error in brackets),
// 2 for a bad command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

struct Root {
  const char* shortName;
  const char* longName;
  HKEY key;
};

const Root kRoots[] = {
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

constexpr const char* kUsage =
    "usage: hvxreg [--root DIR] list [KEY]                 keys and values below KEY (every hive without KEY)\n"
    "       hvxreg [--root DIR] get KEY VALUE              one value\n"
    "       hvxreg [--root DIR] set KEY VALUE TYPE DATA    TYPE sz, dword or binary (DATA in hex digits)\n"
    "       hvxreg [--root DIR] delete-value KEY VALUE\n"
    "       hvxreg [--root DIR] delete-key KEY             refused while the key has subkeys\n"
    "  --root DIR   the workstation root (default $HVX_ROOT)\n"
    "  KEY          HKCU, HKLM, HKU or HKCR (or their long names), then \\ or / and the path\n"
    "  VALUE        a value name; \"\" is the key's default value\n"
    "exit codes: 0 done, 1 the registry refused (the reason is printed), 2 a bad command line\n";

int usage(const std::string& why = "") {
  if (!why.empty()) std::fprintf(stderr, "hvxreg: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// A Win32 registry error in words.
std::string errorText(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "there is no such key or value";
    case ERROR_ACCESS_DENIED: return "access is denied (a key with subkeys cannot be deleted)";
    case ERROR_INVALID_PARAMETER: return "the registry does not take it (a name, size or depth beyond its limits)";
    case ERROR_BADDB: return "the hive file is damaged; it is left as it is";
    case ERROR_CANTREAD: return "the hive file cannot be read";
    case ERROR_CANTWRITE: return "the hive file cannot be written";
    case ERROR_CANTOPEN: return "the hive file cannot be opened";
    case ERROR_KEY_DELETED: return "the key has been deleted";
    default: return "the registry refused the request";
  }
}

int refused(const std::string& what, LONG rc) {
  std::fprintf(stderr, "hvxreg: cannot %s: %s (%ld)\n", what.c_str(), errorText(rc).c_str(), static_cast<long>(rc));
  return 1;
}

// Splits "HKCU\Software\X" into the root and "Software\X".
bool parseKey(const std::string& text, HKEY& root, std::string& path, std::string& rootName) {
  std::string s = text;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  std::string head = s.substr(0, s.find('\\'));
  path = head.size() < s.size() ? s.substr(head.size() + 1) : std::string();
  while (!path.empty() && path.back() == '\\') path.pop_back();
  for (const Root& r : kRoots) {
    if (lstrcmpiA(head.c_str(), r.shortName) == 0 || lstrcmpiA(head.c_str(), r.longName) == 0) {
      root = r.key;
      rootName = r.longName;
      return true;
    }
  }
  return false;
}

std::string typeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return "type " + std::to_string(type);
  }
}

// Text values are shown as they are stored (no NUL is assumed); other bytes as escapes.
std::string showData(DWORD type, const std::vector<BYTE>& data) {
  char buf[32];
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && data.size() == 4) {
    DWORD v = type == REG_DWORD
                  ? static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24)
                  : static_cast<DWORD>(data[3] | data[2] << 8 | data[1] << 16 | static_cast<DWORD>(data[0]) << 24);
    std::snprintf(buf, sizeof buf, "%lu (0x%08lx)", static_cast<unsigned long>(v), static_cast<unsigned long>(v));
    return buf;
  }
  std::string out;
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    out += '"';
    for (BYTE b : data) {
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
        out += static_cast<char>(b);
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        out += buf;
      }
    }
    out += '"';
    return out;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", data[i]);
    out += buf;
  }
  return out.empty() ? "(empty)" : out;
}

// Prints the key and everything below it; the first error met (a damaged hive, say), or 0.
LONG listKey(HKEY key, const std::string& name, int depth) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::printf("%s[%s]\n", indent.c_str(), name.c_str());
  LONG rc = ERROR_SUCCESS;
  for (DWORD i = 0;; ++i) {
    char valueName[16384];
    DWORD nameSize = sizeof valueName;
    DWORD type = 0;
    DWORD size = 0;
    rc = RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    nameSize = sizeof valueName;
    rc = RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) break;
    data.resize(size);
    std::printf("%s  %s = %s %s\n", indent.c_str(), nameSize ? valueName : "(default)", typeName(type).c_str(),
                showData(type, data).c_str());
  }
  if (rc != ERROR_NO_MORE_ITEMS) return rc;
  for (DWORD i = 0;; ++i) {
    char sub[256];
    DWORD size = sizeof sub;
    rc = RegEnumKeyExA(key, i, sub, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    HKEY child;
    rc = RegOpenKeyExA(key, sub, 0, KEY_READ, &child);
    if (rc == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (rc != ERROR_SUCCESS) return rc;
    rc = listKey(child, name + "\\" + sub, depth + 1);
    RegCloseKey(child);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

bool parseHex(const std::string& text, std::vector<BYTE>& out) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != ':' && c != ',') digits += c;
  }
  if (digits.size() % 2) return false;
  // Only hex digits: strtoul alone would also take a sign or a blank ("-f" read as f1).
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--root") {
    setenv("HVX_ROOT", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string cmd = args[0];

  if (cmd == "list" && args.size() <= 2) {
    if (args.size() == 1) {
      int status = 0;
      for (const Root& r : kRoots) {
        LONG rc = listKey(r.key, r.longName, 0);
        if (rc != ERROR_SUCCESS) status = refused("list " + std::string(r.longName), rc);
      }
      return status;
    }
    HKEY root;
    std::string path, rootName;
    if (!parseKey(args[1], root, path, rootName)) return usage("'" + args[1] + "' does not start with a root key");
    std::string name = path.empty() ? rootName : rootName + "\\" + path;
    HKEY key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return refused("open " + name, rc);
    rc = listKey(key, name, 0);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : refused("list " + name, rc);
  }

  if (args.size() < 2) return usage("the command " + cmd + " needs a key");
  HKEY root;
  std::string path, rootName;
  if (!parseKey(args[1], root, path, rootName)) return usage("'" + args[1] + "' does not start with a root key");
  const std::string name = path.empty() ? rootName : rootName + "\\" + path;

  if (cmd == "get" && args.size() == 3) {
    HKEY key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return refused("open " + name, rc);
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueExA(key, args[2].c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(key, args[2].c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return refused("read " + name + " " + args[2], rc);
    data.resize(size);
    std::printf("%s %s\n", typeName(type).c_str(), showData(type, data).c_str());
    return 0;
  }
  if (cmd == "set" && args.size() == 5) {
    std::vector<BYTE> data;
    DWORD type = 0;
    const std::string& kind = args[3];
    const std::string& text = args[4];
    if (kind == "sz") {
      type = REG_SZ;
      data.assign(text.begin(), text.end());  // stored without a NUL, as the system writes its values
    } else if (kind == "dword") {
      char* end = nullptr;
      unsigned long v = std::strtoul(text.c_str(), &end, 0);
      if (text.empty() || *end != '\0' || v > 0xFFFFFFFFul) return usage("'" + text + "' is no 32-bit number");
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
    } else if (kind == "binary") {
      type = REG_BINARY;
      if (!parseHex(text, data)) return usage("'" + text + "' is not pairs of hex digits");
    } else {
      return usage("the type '" + kind + "' is none of sz, dword and binary");
    }
    HKEY key;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return refused("create " + name, rc);
    rc = RegSetValueExA(key, args[2].c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : refused("set " + name + " " + args[2], rc);
  }
  if (cmd == "delete-value" && args.size() == 3) {
    HKEY key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS) return refused("open " + name, rc);
    rc = RegDeleteValueA(key, args[2].c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : refused("delete " + name + " " + args[2], rc);
  }
  if (cmd == "delete-key" && args.size() == 2) {
    if (path.empty()) return usage("a root key cannot be deleted");
    LONG rc = RegDeleteKeyA(root, path.c_str());
    return rc == ERROR_SUCCESS ? 0 : refused("delete " + name, rc);
  }
  return usage("'" + cmd + "' with these arguments is no command");
}
