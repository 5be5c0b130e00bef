// The host's metadata store: records per path, the stamp counter, and the store file.
//
// File format (text, one record a line, fields separated by single spaces):
//   hvxhostfs-store 1
//   stamp <counter>
//   f <path-hex> <fixed> <t0> <t1> <t2> <t3> <t4> <t5> <stamp> <pattern> <mtime-ns> <size> <n-eas>
//     followed on the same line by n-eas groups <ccsid> <flags> <name-hex> <value-hex>
// Numbers are decimal; "-" stands for empty hex. A file with a bad first line or lines that do
// not parse is moved aside whole (nothing it held is overwritten) and a fresh store is written
// from the records that did parse.
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "codes.h"

namespace hvxhost::fs {

namespace {

std::string toHex(const void* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  if (n == 0) return "-";
  std::string s;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

bool fromHex(const std::string& s, std::string& out) {
  out.clear();
  if (s == "-") return true;
  if (s.size() % 2) return false;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int a = nib(s[i]), b = nib(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<char>(a * 16 + b));
  }
  return true;
}

std::int64_t mtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool isBelow(const std::string& rel, const std::string& dir) {
  return rel.size() > dir.size() && rel.compare(0, dir.size(), dir) == 0 && rel[dir.size()] == '/';
}

}  // namespace

std::uint32_t hostTimeFromUnix(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  std::int64_t v = unixSeconds + local.tm_gmtoff;
  if (v < 0) return 0;
  if (v > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t hostTimeNow() { return hostTimeFromUnix(std::time(nullptr)); }

MetaStore::MetaStore(std::filesystem::path dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  file_ = dir / "hostfs.store";
  bool hadFile = std::filesystem::exists(file_, ec);
  std::size_t badLines = 0;
  if (hadFile && !load(badLines)) {
    std::string what = badLines ? std::to_string(badLines) + " line(s) that do not parse" : "not a store file";
    std::filesystem::path aside = setAside();
    if (aside.empty()) {
      // Kept where it is and never overwritten: this run's changes are not saved.
      saveBlocked_ = true;
      startNotice_ = "host store " + file_.string() + " is damaged (" + what +
                     ") and cannot be moved aside; it is left as it is and nothing is saved";
    } else {
      startNotice_ = "host store " + file_.string() + " is damaged (" + what + "); kept as " + aside.string() +
                     ", a fresh store is started";
      dirty_ = true;  // the fresh store holds what did parse
    }
  }
  // Stamps handed out after the last save (writes are saved lazily) must never come again after
  // a restart: the counter resumes well past the saved value.
  if (hadFile) stampCounter_ += 0x10000;
}

std::filesystem::path MetaStore::setAside() {
  // Neither call replaces an existing name, so an earlier damaged file stays as it is; link()
  // serves where the file system cannot rename without replacing.
  for (unsigned n = 0; n < 1000; ++n) {
    std::filesystem::path aside = file_;
    aside += n == 0 ? std::string(".damaged") : "." + std::to_string(n) + ".damaged";
    if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(file_.c_str(), aside.c_str()) == 0) {
        ::unlink(file_.c_str());
        return aside;
      }
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

bool MetaStore::load(std::size_t& badLines) {
  std::ifstream in(file_);
  if (!in) return false;
  std::string line;
  std::size_t lines = 0;
  // Bounded by the file's size: every pass consumes one line.
  while (std::getline(in, line)) {
    ++lines;
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (lines == 1) {
      int version = 0;
      ls >> version;
      if (kind != "hvxhostfs-store" || version != 1) return false;
      continue;
    }
    if (kind == "stamp") {
      std::uint32_t v = 0;
      if (ls >> v) stampCounter_ = std::max(stampCounter_, v);
      else ++badLines;
      continue;
    }
    if (kind != "f") {
      ++badLines;
      continue;
    }
    std::string pathHex, path;
    FileRecord r;
    unsigned pattern = 0;
    std::size_t neas = 0;
    ls >> pathHex >> r.fixedAttributes;
    for (auto& t : r.times) ls >> t;
    ls >> r.versionStamp >> pattern >> r.seenMtimeNs >> r.seenSize >> neas;
    if (!ls || !fromHex(pathHex, path) || neas > 65535) {
      ++badLines;
      continue;
    }
    r.accessPattern = static_cast<std::uint8_t>(pattern);
    bool ok = true;
    for (std::size_t i = 0; i < neas && ok; ++i) {
      ExtendedAttribute ea;
      std::string nameHex, valueHex, value;
      ls >> ea.ccsid >> ea.flags >> nameHex >> valueHex;
      ok = ls && fromHex(nameHex, ea.name) && fromHex(valueHex, value);
      ea.value.assign(value.begin(), value.end());
      r.eas.push_back(std::move(ea));
    }
    if (!ok) {
      ++badLines;
      continue;
    }
    stampCounter_ = std::max(stampCounter_, r.versionStamp);
    records_[path] = std::move(r);
  }
  // An empty file holds nothing to keep and counts as clean.
  return badLines == 0 && !in.bad();
}

bool MetaStore::save() {
  if (saveBlocked_) return false;
  if (!dirty_) return true;
  std::filesystem::path tmp = file_;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << "hvxhostfs-store 1\n";
    out << "stamp " << stampCounter_ << "\n";
    for (const auto& [path, r] : records_) {
      out << "f " << toHex(path.data(), path.size()) << ' ' << r.fixedAttributes;
      for (auto t : r.times) out << ' ' << t;
      out << ' ' << r.versionStamp << ' ' << unsigned{r.accessPattern} << ' ' << r.seenMtimeNs << ' '
          << r.seenSize << ' ' << r.eas.size();
      for (const auto& ea : r.eas)
        out << ' ' << ea.ccsid << ' ' << ea.flags << ' ' << toHex(ea.name.data(), ea.name.size()) << ' '
            << toHex(ea.value.data(), ea.value.size());
      out << '\n';
    }
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file_, ec);
  if (ec) return false;
  dirty_ = false;
  return true;
}

std::uint32_t MetaStore::nextStamp() {
  dirty_ = true;
  ++stampCounter_;
  if (stampCounter_ == 0) stampCounter_ = 1;
  return stampCounter_;
}

FileRecord& MetaStore::record(const std::string& rel, const struct stat& st) {
  auto it = records_.find(rel);
  bool isDir = S_ISDIR(st.st_mode);
  if (it == records_.end()) {
    FileRecord r;
    std::uint32_t m = hostTimeFromUnix(st.st_mtim.tv_sec);
    r.times[0] = m;
    r.times[2] = m;
    r.times[4] = hostTimeFromUnix(st.st_atim.tv_sec);
    r.fixedAttributes = isDir ? attr::Directory : 0u;
    if (!(st.st_mode & S_IWUSR)) r.fixedAttributes |= attr::ReadOnly;
    r.versionStamp = nextStamp();
    r.seenMtimeNs = mtimeNs(st);
    r.seenSize = static_cast<std::uint64_t>(st.st_size);
    dirty_ = true;
    return records_.emplace(rel, std::move(r)).first->second;
  }
  FileRecord& r = it->second;
  if (!isDir && (r.seenMtimeNs != mtimeNs(st) || r.seenSize != static_cast<std::uint64_t>(st.st_size))) {
    r.versionStamp = nextStamp();
    r.times[2] = hostTimeFromUnix(st.st_mtim.tv_sec);
    r.times[3] = 0;
    r.seenMtimeNs = mtimeNs(st);
    r.seenSize = static_cast<std::uint64_t>(st.st_size);
    dirty_ = true;
  }
  if (isDir) r.fixedAttributes |= attr::Directory;
  else r.fixedAttributes &= ~attr::Directory;
  return r;
}

void MetaStore::noteSeen(const std::string& rel, const struct stat& st) {
  auto it = records_.find(rel);
  if (it == records_.end()) return;
  it->second.seenMtimeNs = mtimeNs(st);
  it->second.seenSize = static_cast<std::uint64_t>(st.st_size);
  dirty_ = true;
}

void MetaStore::erase(const std::string& rel) {
  // std::map keeps "a/b" entries right after "a/" is passed over; a plain scan is simple and bounded.
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->first == rel || isBelow(it->first, rel)) {
      it = records_.erase(it);
      dirty_ = true;
    } else {
      ++it;
    }
  }
}

void MetaStore::rename(const std::string& from, const std::string& to) {
  if (from == to) return;
  erase(to);
  std::vector<std::pair<std::string, FileRecord>> moved;
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->first == from || isBelow(it->first, from)) {
      moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [k, v] : moved) records_[k] = std::move(v);
  dirty_ = true;
}

}  // namespace hvxhost::fs
