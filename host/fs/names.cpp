// Resolving wire names against the served tree.
#include "names.h"

#include <sys/stat.h>

#include "codec.h"
#include "codes.h"

namespace hvxhost::fs {

char16_t foldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool equalsFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

bool hasWildcards(const std::u16string& s) { return s.find_first_of(u"*?") != std::u16string::npos; }

bool matchPattern(const std::u16string& pattern, const std::u16string& name, bool caseSensitive) {
  // Iterative match with one back-track point for the last '*': O(pattern x name) steps at most.
  std::size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
  auto same = [&](char16_t a, char16_t b) { return caseSensitive ? a == b : foldCase(a) == foldCase(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::string HostPath::rel() const {
  std::string s;
  for (const auto& c : components) {
    if (!s.empty()) s.push_back('/');
    s += c;
  }
  return s;
}

NameResolver::NameResolver(std::filesystem::path root) : root_(std::move(root)) {
  std::error_code ec;
  canonicalRoot_ = std::filesystem::canonical(root_, ec);
  if (ec) canonicalRoot_ = std::filesystem::absolute(root_, ec);
}

std::filesystem::path NameResolver::real(const std::vector<std::string>& components) const {
  std::filesystem::path p = root_;
  for (const auto& c : components) p /= c;
  return p;
}

std::optional<std::vector<std::u16string>> NameResolver::split(const std::u16string& name) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  auto flush = [&]() -> bool {
    if (cur == u"..") return false;
    if (!cur.empty() && cur != u".") parts.push_back(cur);
    cur.clear();
    return true;
  };
  for (char16_t c : name) {
    if (c == u'/' || c == u'\\') {
      if (!flush()) return std::nullopt;
    } else if (c < 0x20) {
      return std::nullopt;
    } else {
      cur.push_back(c);
    }
  }
  if (!flush()) return std::nullopt;
  return parts;
}

bool NameResolver::caseSensitiveBelow(const std::vector<std::string>& components) {
  if (components.empty()) return false;
  auto first = utf16FromUtf8(components[0]);
  return first && equalsFolded(*first, u"ZPOSIXFS");
}

std::optional<std::string> NameResolver::findChild(const std::filesystem::path& dir, const std::u16string& part,
                                                   bool caseSensitive) const {
  std::string exact = utf8FromUtf16(part);
  struct stat st {};
  if (::lstat((dir / exact).c_str(), &st) == 0) return exact;
  if (caseSensitive) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> best;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    auto u = utf16FromUtf8(n);
    if (u && equalsFolded(*u, part) && (!best || n < *best)) best = n;
  }
  return best;
}

std::uint16_t NameResolver::checkLink(const std::filesystem::path& p) const {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return rc::Ok;
  std::error_code ec;
  auto target = std::filesystem::canonical(p, ec);
  if (ec) return rc::FileNotFound;  // dangling
  auto rootStr = canonicalRoot_.native();
  const auto& t = target.native();
  if (t == rootStr ||
      (t.size() > rootStr.size() && t.compare(0, rootStr.size(), rootStr) == 0 && t[rootStr.size()] == '/'))
    return rc::Ok;
  return rc::AccessDenied;
}

std::uint16_t NameResolver::identify(const std::vector<std::string>& components, DirectoryIdentity& out) const {
  std::filesystem::path cur = root_;
  struct stat st {};
  // Every step is checked: a link anywhere on the way may lead out.
  for (const auto& c : components) {
    cur /= c;
    if (checkLink(cur) != rc::Ok) return rc::PathNotFound;
  }
  if (::stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return rc::PathNotFound;
  out = DirectoryIdentity{st.st_dev, st.st_ino};
  return rc::Ok;
}

std::uint16_t NameResolver::resolve(const std::vector<std::string>& base, const std::vector<std::u16string>& parts,
                                    HostPath& out, const DirectoryIdentity* baseIdentity) const {
  out = HostPath{};
  out.components = base;
  DirectoryIdentity found;
  if (std::uint16_t r = identify(base, found)) return r;
  if (baseIdentity && !(found == *baseIdentity)) return rc::PathNotFound;
  std::filesystem::path cur = real(base);
  struct stat st {};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    auto child = findChild(cur, parts[i], caseSensitiveBelow(out.components));
    if (!child) {
      if (!last) return rc::PathNotFound;
      out.components.push_back(utf8FromUtf16(parts[i]));
      out.exists = false;
      return rc::Ok;
    }
    std::filesystem::path next = cur / *child;
    if (std::uint16_t r = checkLink(next)) return last && r == rc::FileNotFound ? rc::FileNotFound : r;
    out.components.push_back(*child);
    if (::stat(next.c_str(), &st) != 0) return last ? rc::FileNotFound : rc::PathNotFound;
    if (!last && !S_ISDIR(st.st_mode)) return rc::PathNotFound;
    cur = next;
  }
  if (::stat(cur.c_str(), &st) != 0) return rc::PathNotFound;
  out.exists = true;
  out.isDirectory = S_ISDIR(st.st_mode);
  return rc::Ok;
}

}  // namespace hvxhost::fs
