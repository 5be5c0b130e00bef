// Name resolution of the simulated host: a name sent relative to a working directory becomes a
// path inside the served root. Matching ignores case except below "/ZPOSIXFS"; "..", names
// that climb out and symbolic links that point out of the root are refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hvxhost::fs {

// Which directory a working-directory handle was made on: a folder replaced later (by another
// folder or a link) is no longer the handle's.
struct DirectoryIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DirectoryIdentity&) const = default;
};

// A resolved object: its actual path components below the root (as the tree spells them).
struct HostPath {
  std::vector<std::string> components;  // UTF-8, actual case; empty for the root itself
  bool exists = false;
  bool isDirectory = false;
  std::string rel() const;  // "a/b/c", "" for the root
};

// Upper-casing used for case-blind matching (ASCII and Latin-1 letters).
char16_t foldCase(char16_t c);
bool equalsFolded(const std::u16string& a, const std::u16string& b);
// '*' and '?' pattern match, case-blind unless caseSensitive.
bool matchPattern(const std::u16string& pattern, const std::u16string& name, bool caseSensitive);
bool hasWildcards(const std::u16string& s);

class NameResolver {
 public:
  explicit NameResolver(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path real(const std::vector<std::string>& components) const;

  // Splits a wire name into components: "/" and "\" separate, empty and "." parts drop out;
  // ".." and control characters are refused (nullopt).
  static std::optional<std::vector<std::u16string>> split(const std::u16string& name);

  // Resolves base + parts, the whole path from the root at the time of the call: every part
  // but the last must be an existing directory (else PathNotFound); the last may be missing
  // (exists false); no symbolic link on the way may lead out of the root. With a base
  // identity (a working-directory handle's), a base that is gone, leads out or is no longer
  // that directory answers PathNotFound. Returns a host return code.
  std::uint16_t resolve(const std::vector<std::string>& base, const std::vector<std::u16string>& parts, HostPath& out,
                        const DirectoryIdentity* baseIdentity = nullptr) const;
  // The identity of the directory at components (walked as resolve walks); PathNotFound when
  // it is none.
  std::uint16_t identify(const std::vector<std::string>& components, DirectoryIdentity& out) const;
  // True when names below these components match with case.
  static bool caseSensitiveBelow(const std::vector<std::string>& components);

  // The entry of dir whose name matches part (exact spelling first); nullopt when none.
  std::optional<std::string> findChild(const std::filesystem::path& dir, const std::u16string& part,
                                       bool caseSensitive) const;
  // Refuses (AccessDenied) a symbolic link that leads out of the root; 0 otherwise.
  std::uint16_t checkLink(const std::filesystem::path& p) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path canonicalRoot_;
};

}  // namespace hvxhost::fs
