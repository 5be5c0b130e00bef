// The host's metadata store: records per path, the stamp counter, the snapshot and the journal.
//
// Both files are text, one record a line, fields separated by single spaces. The snapshot
// "hostfs.store" starts "hvxhostfs-store 1", the journal "hostfs.journal" "hvxhostfs-journal 1";
// then lines of these kinds, applied in order (the journal after the snapshot):
//   stamp <counter>
//   f <path-hex> <fixed> <t0> <t1> <t2> <t3> <t4> <t5> <stamp> <pattern> <mtime-ns> <size> <n-eas>
//     followed on the same line by n-eas groups <ccsid> <flags> <name-hex> <value-hex>
//   d <path-hex>            (journal: the record of that path is gone)
// Numbers are decimal; "-" stands for empty hex. Every save appends the records changed since
// the last one to the journal before the request is answered; once the journal holds more lines
// than the store has records (and at least kCompactLines), a fresh snapshot is written beside,
// renamed over the old one and the journal starts again. Journal lines are whole states, so
// replaying a journal that a kill left behind over a newer snapshot changes nothing. A file with
// a bad first line or lines that do not parse is moved aside whole (nothing it held is
// overwritten) and a fresh store is written from the records that did parse.
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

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

constexpr std::size_t kCompactLines = 4096;
constexpr const char* kStoreHead = "hvxhostfs-store";
constexpr const char* kJournalHead = "hvxhostfs-journal";

// The keys at or below rel form one run of the map: rel itself, then "rel/..." (every key with
// that prefix sorts between "rel/" and "rel0", '0' following '/').
template <typename Map>
std::pair<typename Map::iterator, typename Map::iterator> subtree(Map& m, const std::string& rel) {
  if (rel.empty()) return {m.end(), m.end()};
  return {m.lower_bound(rel + '/'), m.lower_bound(rel + '0')};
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
  journal_ = dir / "hostfs.journal";
  if (!std::filesystem::is_directory(dir, ec)) {
    openError_ = "the host store folder " + dir.string() + " cannot be made (" +
                 (ec ? ec.message() : std::string("a file of that name is in the way")) + ")";
    return;
  }
  bool hadFile = false;
  for (const auto& [file, head] : {std::pair{file_, kStoreHead}, std::pair{journal_, kJournalHead}}) {
    if (saveBlocked_ || !std::filesystem::exists(file, ec)) continue;
    hadFile = true;
    std::size_t badLines = 0;
    bool loaded = load(file, head, badLines);
    checkDamage(file, loaded, badLines);
  }
  // Stamps handed out after the last save (writes are saved lazily) must never come again after
  // a restart: the counter resumes well past the saved value.
  if (hadFile) stampCounter_ += 0x10000;
  if (saveBlocked_) return;
  if (!openJournal()) {
    openError_ = "the host store journal " + journal_.string() + " cannot be written (" + std::strerror(errno) + ")";
    return;
  }
  if (snapshotDue_ && !compact())
    openError_ = "the host store " + file_.string() + " cannot be written (" + std::strerror(errno) + ")";
}

MetaStore::~MetaStore() {
  if (openError_.empty()) compact();
}

void MetaStore::checkDamage(const std::filesystem::path& file, bool loaded, std::size_t badLines) {
  if (loaded) return;
  std::string what = badLines ? std::to_string(badLines) + " line(s) that do not parse" : "not a store file";
  std::filesystem::path aside = setAside(file);
  if (aside.empty()) {
    // Kept where it is and never overwritten: this run's changes are not saved.
    saveBlocked_ = true;
    startNotice_ = "host store " + file.string() + " is damaged (" + what +
                   ") and cannot be moved aside; it is left as it is and nothing is saved";
  } else {
    startNotice_ = "host store " + file.string() + " is damaged (" + what + "); kept as " + aside.string() +
                   ", a fresh store is started";
    snapshotDue_ = true;  // the fresh store holds what did parse
  }
}

std::filesystem::path MetaStore::setAside(const std::filesystem::path& file) {
  // Neither call replaces an existing name, so an earlier damaged file stays as it is; link()
  // serves where the file system cannot rename without replacing.
  for (unsigned n = 0; n < 1000; ++n) {
    std::filesystem::path aside = file;
    aside += n == 0 ? std::string(".damaged") : "." + std::to_string(n) + ".damaged";
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EINVAL || errno == ENOSYS) {
      if (::link(file.c_str(), aside.c_str()) == 0) {
        ::unlink(file.c_str());
        return aside;
      }
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

bool MetaStore::load(const std::filesystem::path& file, const char* head, std::size_t& badLines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // A journal's last line without its line end was being written when the host was killed: its
  // request was never answered, so it is dropped; the next save starts the files afresh. (The
  // snapshot is renamed into place whole and is never cut short.)
  if (head == std::string_view(kJournalHead) && !text.empty() && text.back() != '\n') {
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    snapshotDue_ = true;
  }
  std::istringstream lines(text);
  std::string line;
  std::size_t count = 0;
  // Bounded by the file's size: every pass consumes one line.
  while (std::getline(lines, line)) {
    ++count;
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (count == 1) {
      int version = 0;
      ls >> version;
      if (kind != head || version != 1) return false;
      continue;
    }
    if (kind == "stamp") {
      std::uint32_t v = 0;
      if (ls >> v)
        stampCounter_ = std::max(stampCounter_, v);
      else
        ++badLines;
      continue;
    }
    std::string pathHex, path;
    if (kind == "d") {
      if (ls >> pathHex && fromHex(pathHex, path))
        records_.erase(path);
      else
        ++badLines;
      continue;
    }
    if (kind != "f") {
      ++badLines;
      continue;
    }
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
  return badLines == 0;
}

std::string MetaStore::recordLine(const std::string& path, const FileRecord& r) const {
  std::ostringstream out;
  out << "f " << toHex(path.data(), path.size()) << ' ' << r.fixedAttributes;
  for (auto t : r.times) out << ' ' << t;
  out << ' ' << r.versionStamp << ' ' << unsigned{r.accessPattern} << ' ' << r.seenMtimeNs << ' ' << r.seenSize << ' '
      << r.eas.size();
  for (const auto& ea : r.eas)
    out << ' ' << ea.ccsid << ' ' << ea.flags << ' ' << toHex(ea.name.data(), ea.name.size()) << ' '
        << toHex(ea.value.data(), ea.value.size());
  out << '\n';
  return out.str();
}

bool MetaStore::openJournal() {
  // Opened for each save, so a journal that can no longer be written fails the save that meets it.
  if (journalFd_ >= 0) ::close(journalFd_);
  journalFd_ = ::open(journal_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (journalFd_ < 0) return false;
  struct stat st {};
  if (::fstat(journalFd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(journalFd_);
    journalFd_ = -1;
    errno = EISDIR;
    return false;
  }
  if (st.st_size == 0) return appendJournal(std::string(kJournalHead) + " 1\n");
  return true;
}

bool MetaStore::appendJournal(const std::string& text) {
  off_t before = ::lseek(journalFd_, 0, SEEK_END);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(journalFd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : ENOSPC;
      // Nothing half written stays behind for the next line to be glued to.
      if (before >= 0 && ::ftruncate(journalFd_, before) != 0) snapshotDue_ = true;
      errno = e;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool MetaStore::save() {
  if (saveBlocked_) return true;  // documented: that run saves nothing
  if (!openError_.empty()) {
    errno = EIO;
    return false;
  }
  if (snapshotDue_) return compact();
  std::string text;
  std::size_t lines = 0;
  if (stampCounter_ != savedStamp_) {
    text += "stamp " + std::to_string(stampCounter_) + "\n";
    ++lines;
  }
  for (const std::string& path : dirty_) {
    auto it = records_.find(path);
    text += it != records_.end() ? recordLine(path, it->second) : "d " + toHex(path.data(), path.size()) + "\n";
    ++lines;
  }
  if (lines == 0) return true;
  if (!openJournal() || !appendJournal(text)) {
    int e = errno;
    if (journalFd_ >= 0) ::close(journalFd_);
    journalFd_ = -1;
    errno = e;
    return false;
  }
  ::close(journalFd_);
  journalFd_ = -1;
  dirty_.clear();
  savedStamp_ = stampCounter_;
  journalLines_ += lines;
  // The journal is saved; a snapshot that cannot be written now is tried again later.
  if (journalLines_ >= kCompactLines && journalLines_ > records_.size()) compact();
  return true;
}

bool MetaStore::compact() {
  if (saveBlocked_) return true;
  std::filesystem::path tmp = file_;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
    if (!out) return false;
    out << kStoreHead << " 1\n";
    out << "stamp " << stampCounter_ << "\n";
    for (const auto& [path, r] : records_) out << recordLine(path, r);
    out.flush();
    if (!out) {
      errno = errno ? errno : ENOSPC;
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file_, ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  // The snapshot holds everything; the journal starts again (a kill before this point leaves
  // lines that the snapshot already holds).
  int fd = ::open(journal_.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  std::string head = std::string(kJournalHead) + " 1\n";
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  ::close(fd);
  if (!ok) return false;
  dirty_.clear();
  savedStamp_ = stampCounter_;
  journalLines_ = 0;
  snapshotDue_ = false;
  return true;
}

std::uint32_t MetaStore::nextStamp() {
  ++changes_;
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
    noteChange(rel);
    return records_.emplace(rel, std::move(r)).first->second;
  }
  FileRecord& r = it->second;
  if (!isDir && (r.seenMtimeNs != mtimeNs(st) || r.seenSize != static_cast<std::uint64_t>(st.st_size))) {
    r.versionStamp = nextStamp();
    r.times[2] = hostTimeFromUnix(st.st_mtim.tv_sec);
    r.times[3] = 0;
    r.seenMtimeNs = mtimeNs(st);
    r.seenSize = static_cast<std::uint64_t>(st.st_size);
    noteChange(rel);
  }
  std::uint32_t fixed = isDir ? (r.fixedAttributes | attr::Directory) : (r.fixedAttributes & ~attr::Directory);
  if (fixed != r.fixedAttributes) {
    r.fixedAttributes = fixed;
    noteChange(rel);
  }
  return r;
}

void MetaStore::noteSeen(const std::string& rel, const struct stat& st) {
  auto it = records_.find(rel);
  if (it == records_.end()) return;
  it->second.seenMtimeNs = mtimeNs(st);
  it->second.seenSize = static_cast<std::uint64_t>(st.st_size);
  noteChange(rel);
}

void MetaStore::erase(const std::string& rel) {
  if (records_.erase(rel)) noteChange(rel);
  auto [first, last] = subtree(records_, rel);
  for (auto it = first; it != last; ++it) noteChange(it->first);
  records_.erase(first, last);
}

void MetaStore::rename(const std::string& from, const std::string& to) {
  if (from == to) return;
  erase(to);
  std::vector<std::pair<std::string, FileRecord>> moved;
  if (auto it = records_.find(from); it != records_.end()) {
    moved.emplace_back(to, std::move(it->second));
    records_.erase(it);
    noteChange(from);
  }
  auto [first, last] = subtree(records_, from);
  for (auto it = first; it != last; ++it) {
    moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
    noteChange(it->first);
  }
  records_.erase(first, last);
  for (auto& [k, v] : moved) {
    noteChange(k);
    records_[k] = std::move(v);
  }
}

}  // namespace hvxhost::fs
