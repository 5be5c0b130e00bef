// hvxkonfig: shows and edits the configuration service's store file of a workstation root.
//
//   hvxkonfig path                          where the store file is
//   hvxkonfig show [NAME]                   the whole store, or one configuration
//   hvxkonfig check                         parses the store; reports the first error
//   hvxkonfig set NAME PATH VALUE           sets the first entry at PATH (created when missing)
//   hvxkonfig add NAME PATH [VALUE] [KEY=VALUE ...]
//                                           appends an entry at PATH, with its own value and
//                                           sub-entries
//   hvxkonfig remove NAME PATH [VALUE]      removes the entries at PATH (only those with VALUE)
//   hvxkonfig default [NAME]                shows or sets the default configuration name
//
// PATH is a list of keywords separated by '/', for example SHARED_FOLDERS/CACHE_SIZE; every
// keyword but the last is the first entry of that keyword, created as a block when missing.
// A configuration named by set or add is created when missing. Values may hold no control
// characters (a line break would become a line of its own). Exit codes: 0 done, 1 the store
// or the setting cannot be read or written (the reason on standard error), 2 a bad command line.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hvxroot.h"
#include "kfgstore.h"

namespace {

using hvx::konfig::Entry;

constexpr const char* kUsage =
    "usage: hvxkonfig path                          where the store file is\n"
    "       hvxkonfig show [NAME]                   the whole store, or one configuration\n"
    "       hvxkonfig check                         parses the store; reports the first error\n"
    "       hvxkonfig set NAME PATH VALUE           sets the first entry at PATH (created when missing)\n"
    "       hvxkonfig add NAME PATH [VALUE] [KEY=VALUE ...]\n"
    "                                               appends an entry at PATH with its value and sub-entries\n"
    "       hvxkonfig remove NAME PATH [VALUE]      removes the entries at PATH (only those with VALUE)\n"
    "       hvxkonfig default [NAME]                shows or sets the default configuration name\n"
    "  PATH is keywords separated by '/', for example SHARED_FOLDERS/CACHE_SIZE\n"
    "exit codes: 0 done, 1 the store or the setting cannot be read or written, 2 a bad command line\n";

int usage(const std::string& why = "") {
  if (!why.empty()) std::cerr << "hvxkonfig: " << why << '\n';
  std::cerr << kUsage;
  return 2;
}

// The first control character of a value, or npos.
std::size_t controlCharacter(const std::string& value) {
  for (std::size_t i = 0; i < value.size(); ++i)
    if (static_cast<unsigned char>(value[i]) < 0x20 || value[i] == 0x7F) return i;
  return std::string::npos;
}

// A usage error when one of the values holds a control character.
std::optional<int> refuseControlCharacters(const std::vector<std::string>& values) {
  for (const std::string& v : values) {
    std::size_t at = controlCharacter(v);
    if (at == std::string::npos) continue;
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(v[at]));
    return usage("the value '" + v.substr(0, at) + "...' holds a control character (" + code +
                 "); values are one line of printable text");
  }
  return std::nullopt;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

std::unique_ptr<Entry> makeEntry(const std::string& kw, std::optional<std::string> value, bool block) {
  auto e = std::make_unique<Entry>();
  e->keyword = kw;
  e->value = std::move(value);
  e->block = block;
  return e;
}

// The parent block of the path's last keyword, created as needed.
Entry* parentOf(Entry* config, const std::vector<std::string>& parts) {
  Entry* cur = config;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Entry* next = cur->child(parts[i]);
    if (next == nullptr) {
      cur->children.push_back(makeEntry(parts[i], std::nullopt, true));
      next = cur->children.back().get();
    }
    if (!next->block) {
      std::cerr << "hvxkonfig: " << parts[i] << " holds a value, not entries\n";
      return nullptr;
    }
    cur = next;
  }
  return cur;
}

bool load(const std::filesystem::path& file, hvx::konfig::Store& store, bool missingOk) {
  hvx::konfig::ParseError err;
  auto r = hvx::konfig::loadStore(file, store, err);
  if (r == hvx::konfig::LoadResult::OK) return true;
  if (r == hvx::konfig::LoadResult::MISSING && missingOk) return true;
  std::cerr << "hvxkonfig: " << file.string();
  if (err.line > 0) std::cerr << ":" << err.line;
  std::cerr << ": " << err.text << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command given");
  const std::string& cmd = args[0];
  if (cmd == "--help" || cmd == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() > 1) {
    if (auto refused = refuseControlCharacters({args.begin() + 1, args.end()})) return *refused;
  }
  auto file = hvx::konfig::storeFile("KFGSTORE.DAT");

  if (cmd == "path" && args.size() == 1) {
    std::cout << file.string() << '\n';
    return 0;
  }
  if (cmd == "default") {
    if (args.size() == 1) {
      std::cout << hvx::workstationSetting("default_configuration", "DEFAULT") << '\n';
      return 0;
    }
    if (args.size() == 2) {
      if (hvx::setWorkstationSetting("default_configuration", args[1])) return 0;
      std::cerr << "hvxkonfig: the workstation settings cannot be written\n";
      return 1;
    }
    return usage("default takes at most one name");
  }

  hvx::konfig::Store store;
  if (cmd == "check" && args.size() == 1) {
    if (!load(file, store, false)) return 1;
    std::cout << store.configurations.size() << " configuration(s)\n";
    return 0;
  }
  if (cmd == "show" && args.size() <= 2) {
    if (!load(file, store, false)) return 1;
    if (args.size() == 1) {
      std::cout << hvx::konfig::writeStore(store);
      return 0;
    }
    Entry* c = store.find(args[1]);
    if (c == nullptr) {
      std::cerr << "hvxkonfig: no configuration named " << args[1] << '\n';
      return 1;
    }
    hvx::konfig::Store one;
    one.configurations.push_back(c->clone());
    std::cout << hvx::konfig::writeStore(one);
    return 0;
  }

  bool edit = (cmd == "set" && args.size() == 4) || (cmd == "add" && args.size() >= 3) ||
              (cmd == "remove" && (args.size() == 3 || args.size() == 4));
  if (!edit) return usage("'" + cmd + "' with these arguments is no command");
  auto parts = splitPath(args[2]);
  for (const auto& p : parts) {
    if (!hvx::konfig::isKeyword(p)) {
      std::cerr << "hvxkonfig: bad keyword '" << p << "' in " << args[2] << '\n';
      return 2;
    }
  }
  if (args[1].empty()) return usage("the configuration name is empty");
  if (!load(file, store, true)) return 1;
  Entry* config = store.find(args[1]);
  if (config == nullptr) {
    if (cmd == "remove") {
      std::cerr << "hvxkonfig: no configuration named " << args[1] << '\n';
      return 1;
    }
    store.configurations.push_back(makeEntry("CONFIGURATION", args[1], true));
    config = store.configurations.back().get();
  }
  Entry* parent = parentOf(config, parts);
  if (parent == nullptr) return 1;
  const std::string& last = parts.back();

  if (cmd == "set") {
    Entry* e = parent->child(last);
    if (e == nullptr) {
      parent->children.push_back(makeEntry(last, args[3], false));
    } else {
      e->value = args[3];
    }
  } else if (cmd == "add") {
    std::optional<std::string> value;
    std::vector<std::pair<std::string, std::string>> subs;
    for (std::size_t i = 3; i < args.size(); ++i) {
      auto eq = args[i].find('=');
      if (eq == std::string::npos) {
        if (value || !subs.empty()) return usage("the entry's own value comes before its KEY=VALUE sub-entries");
        value = args[i];
      } else {
        std::string kw = args[i].substr(0, eq);
        if (!hvx::konfig::isKeyword(kw)) {
          std::cerr << "hvxkonfig: bad keyword '" << kw << "'\n";
          return 2;
        }
        subs.emplace_back(kw, args[i].substr(eq + 1));
      }
    }
    auto e = makeEntry(last, value, !subs.empty() || !value);
    for (auto& [kw, v] : subs) e->children.push_back(makeEntry(kw, v, false));
    parent->children.push_back(std::move(e));
  } else {
    auto& kids = parent->children;
    std::size_t before = kids.size();
    std::erase_if(kids, [&](const std::unique_ptr<Entry>& c) {
      return hvx::konfig::equalsIgnoreCase(c->keyword, last) && (args.size() == 3 || c->value == args[3]);
    });
    if (kids.size() == before) {
      std::cerr << "hvxkonfig: nothing at " << args[2] << '\n';
      return 1;
    }
  }
  if (!hvx::konfig::saveStore(file, store)) {
    std::cerr << "hvxkonfig: " << file.string()
              << " not written (the edit goes past the store's limits, or the file cannot be written)\n";
    return 1;
  }
  return 0;
}
