// The configuration store of KONFIG2: an in-memory tree of keyword entries, its parser and its
// writer, and where the store file lives under the workstation root.
//
// Store file syntax (a text file, normally <root>/konfig2/KFGSTORE.DAT):
//
//   # a comment runs to the end of the line
//   CONFIGURATION "DEFAULT" {
//     SHARED_FOLDERS {
//       CACHE_SIZE = 256
//       EXTENSION_LIST {
//         EXTENSION = TXT
//         EXTENSION = BAT
//       }
//     }
//     PARTNER_LU {
//       PARTNER_LU_ALIAS = HOSTA
//       FQ_PLU_NAME = NETA.HOSTA
//       DESCRIPTION = "1 file server"
//     }
//   }
//
// The file holds named configurations, each "CONFIGURATION name { ... }". Inside, an entry is
// either "KEYWORD = value" or a block "KEYWORD [value] { entries }"; the same keyword may appear
// any number of times and the entries keep their order. Keywords are letters, digits and '_'
// and are matched ignoring case; configuration names are matched ignoring case too. A value is a
// bare word (no blanks and none of { } = " #) or a quoted string in which \" and \\ stand for "
// and \. Line breaks carry no meaning. Limits: 1 MiB per file, 4096 bytes per value, 32 levels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvx::konfig {

struct Entry {
  std::string keyword;
  std::optional<std::string> value;
  std::vector<std::unique_ptr<Entry>> children;
  bool block = false;  // written as "KEYWORD [value] { ... }"
  int line = 0;

  // First child with this keyword (ignoring case), or null.
  Entry* child(std::string_view kw) const;
  // Deep copy.
  std::unique_ptr<Entry> clone() const;
};

// The top-level entries are the configurations: keyword "CONFIGURATION", value = name.
struct Store {
  std::vector<std::unique_ptr<Entry>> configurations;
  Entry* find(std::string_view name) const;
};

struct ParseError {
  int line = 0;
  std::string text;
};

bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A keyword: letters, digits and '_', not starting with a digit.
bool isKeyword(std::string_view s);

// Parses the text of a store file; false with the first error's line and text.
bool parseStore(std::string_view text, Store& store, ParseError& error);
// The text of a store file that parses back into the same tree.
std::string writeStore(const Store& store);

enum class LoadResult { OK, MISSING, UNREADABLE, DAMAGED };
LoadResult loadStore(const std::filesystem::path& file, Store& store, ParseError& error);
// Writes to a temporary file beside it and renames it over the store; false on failure, and
// for a tree whose text would not parse back (nothing is written then).
bool saveStore(const std::filesystem::path& file, const Store& store);

// The store file for the path a caller names: the file name after its last '\' or '/' (the
// installed product's directory means nothing here) in the folder "konfig2" under the workstation
// root. An empty name gives KFGSTORE.DAT; a name that is "." or ".." gives an empty path.
std::filesystem::path storeFile(std::string_view requestedPath);

}  // namespace hvx::konfig
