// The registry hive file: format, checksum, locking, and the parsed-hive cache.
#include "hive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace hvx::win32::detail {
namespace {

constexpr char kMagic[8] = {'H', 'V', 'X', 'H', 'I', 'V', 'E', '1'};
constexpr std::size_t kHeader = 32;
constexpr int kMaxDepth = 512;

int compareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct Reader {
  const std::vector<BYTE>& b;
  std::size_t at;
  std::size_t end;
  std::uint32_t keys = 0;
  bool ok = true;

  bool need(std::size_t n) {
    if (!ok || end - at < n) ok = false;
    return ok;
  }
  std::uint64_t u(int bytes) {
    if (!need(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    at += static_cast<std::size_t>(bytes);
    return v;
  }
  std::string str(std::size_t n) {
    if (!need(n)) return {};
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    at += n;
    return s;
  }
};

std::unique_ptr<RegKey> readKey(Reader& r, int depth) {
  if (depth > kMaxDepth) {
    r.ok = false;
    return nullptr;
  }
  auto key = std::make_unique<RegKey>();
  key->name = r.str(static_cast<std::size_t>(r.u(2)));
  key->lastWrite = r.u(8);
  std::uint64_t values = r.u(4);
  for (std::uint64_t i = 0; i < values && r.ok; ++i) {
    RegValue v;
    v.name = r.str(static_cast<std::size_t>(r.u(2)));
    v.type = static_cast<DWORD>(r.u(4));
    std::size_t len = static_cast<std::size_t>(r.u(4));
    if (!r.need(len)) break;
    v.data.assign(r.b.begin() + static_cast<std::ptrdiff_t>(r.at),
                  r.b.begin() + static_cast<std::ptrdiff_t>(r.at + len));
    r.at += len;
    key->values.push_back(std::move(v));
  }
  std::uint64_t subkeys = r.u(4);
  for (std::uint64_t i = 0; i < subkeys && r.ok; ++i) {
    auto child = readKey(r, depth + 1);
    if (!child) break;
    // Subkeys are stored in name order; a name out of order or twice means a damaged file.
    if (!key->subkeys.empty() && compareNoCase(key->subkeys.back()->name, child->name) >= 0) {
      r.ok = false;
      break;
    }
    key->subkeys.push_back(std::move(child));
  }
  ++r.keys;
  return r.ok ? std::move(key) : nullptr;
}

void put(std::vector<BYTE>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::uint32_t writeKey(std::vector<BYTE>& out, const RegKey& k) {
  put(out, k.name.size(), 2);
  out.insert(out.end(), k.name.begin(), k.name.end());
  put(out, k.lastWrite, 8);
  put(out, k.values.size(), 4);
  for (const auto& v : k.values) {
    put(out, v.name.size(), 2);
    out.insert(out.end(), v.name.begin(), v.name.end());
    put(out, v.type, 4);
    put(out, v.data.size(), 4);
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  put(out, k.subkeys.size(), 4);
  std::uint32_t count = 1;
  for (const auto& s : k.subkeys) count += writeKey(out, *s);
  return count;
}

// One process-wide entry per hive file: a lock for this process's threads and the hive as
// last read, valid while the file is the same (inode, size and time).
struct CacheEntry {
  std::shared_mutex lock;
  std::unique_ptr<RegKey> root;
  bool damaged = false;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool valid = false;
};

std::mutex cacheLock;
CacheEntry& entryFor(const std::string& path) {
  static auto* m = new std::map<std::string, std::unique_ptr<CacheEntry>>;
  std::lock_guard<std::mutex> g(cacheLock);
  auto& e = (*m)[path];
  if (!e) e = std::make_unique<CacheEntry>();
  return *e;
}

class FileLock {
 public:
  FileLock(const std::string& path, int how) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, how) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Brings the entry up to date with the file (the caller holds the file lock).
LONG refresh(CacheEntry& e, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return static_cast<LONG>(ERROR_CANTREAD);
    e.root = std::make_unique<RegKey>();
    e.damaged = false;
    e.valid = true;
    e.ino = 0;
    e.size = -1;
    return ERROR_SUCCESS;
  }
  if (e.valid && e.ino == st.st_ino && e.size == st.st_size && e.mtime.tv_sec == st.st_mtim.tv_sec &&
      e.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return e.damaged ? static_cast<LONG>(ERROR_BADDB) : static_cast<LONG>(ERROR_SUCCESS);
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<LONG>(ERROR_CANTREAD);
  std::vector<BYTE> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  if (got != bytes.size()) return static_cast<LONG>(ERROR_CANTREAD);
  e.root = parseHive(bytes);
  e.damaged = e.root == nullptr;
  e.ino = st.st_ino;
  e.size = st.st_size;
  e.mtime = st.st_mtim;
  e.valid = true;
  return e.damaged ? static_cast<LONG>(ERROR_BADDB) : static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace

RegKey* RegKey::child(std::string_view n) const {
  auto it = std::lower_bound(
      subkeys.begin(), subkeys.end(), n,
      [](const std::unique_ptr<RegKey>& k, std::string_view x) { return compareNoCase(k->name, x) < 0; });
  if (it != subkeys.end() && compareNoCase((*it)->name, n) == 0) return it->get();
  return nullptr;
}

RegValue* RegKey::value(std::string_view n) {
  for (auto& v : values) {
    if (compareNoCase(v.name, n) == 0) return &v;
  }
  return nullptr;
}

RegKey* RegKey::addChild(std::string_view n) {
  auto it = std::lower_bound(
      subkeys.begin(), subkeys.end(), n,
      [](const std::unique_ptr<RegKey>& k, std::string_view x) { return compareNoCase(k->name, x) < 0; });
  auto key = std::make_unique<RegKey>();
  key->name = std::string(n);
  key->lastWrite = fileTimeNow();
  return subkeys.insert(it, std::move(key))->get();
}

std::uint32_t crc32(const BYTE* data, std::size_t length) {
  static std::uint32_t table[256];
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  });
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::unique_ptr<RegKey> parseHive(const std::vector<BYTE>& bytes) {
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, 8) != 0) return nullptr;
  Reader h{bytes, 8, kHeader};
  std::uint32_t version = static_cast<std::uint32_t>(h.u(4));
  std::uint32_t length = static_cast<std::uint32_t>(h.u(4));
  std::uint32_t crc = static_cast<std::uint32_t>(h.u(4));
  std::uint32_t keys = static_cast<std::uint32_t>(h.u(4));
  if (version != 1 || length != bytes.size() - kHeader) return nullptr;
  for (std::size_t i = 24; i < kHeader; ++i) {
    if (bytes[i] != 0) return nullptr;  // the reserved bytes are zero
  }
  if (crc32(bytes.data() + kHeader, length) != crc) return nullptr;
  Reader r{bytes, kHeader, bytes.size()};
  auto root = readKey(r, 0);
  if (!root || !r.ok || r.at != r.end || r.keys != keys) return nullptr;
  return root;
}

std::vector<BYTE> serializeHive(const RegKey& root) {
  std::vector<BYTE> payload;
  std::uint32_t keys = writeKey(payload, root);
  std::vector<BYTE> out(kMagic, kMagic + 8);
  put(out, 1, 4);
  put(out, payload.size(), 4);
  put(out, crc32(payload.data(), payload.size()), 4);
  put(out, keys, 4);
  put(out, 0, 8);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

LONG readHive(const std::string& path, const std::function<LONG(const RegKey&)>& read) {
  CacheEntry& e = entryFor(path);
  std::unique_lock<std::shared_mutex> g(e.lock);  // refresh may replace the cached tree
  FileLock lock(path, LOCK_SH);
  if (!lock.ok()) return static_cast<LONG>(ERROR_CANTOPEN);
  LONG rc = refresh(e, path);
  if (rc != ERROR_SUCCESS) return rc;
  return read(*e.root);
}

LONG changeHive(const std::string& path, const std::function<LONG(RegKey&)>& change) {
  CacheEntry& e = entryFor(path);
  std::unique_lock<std::shared_mutex> g(e.lock);
  FileLock lock(path, LOCK_EX);
  if (!lock.ok()) return static_cast<LONG>(ERROR_CANTOPEN);
  LONG rc = refresh(e, path);
  if (rc != ERROR_SUCCESS) return rc;
  rc = change(*e.root);
  if (rc != ERROR_SUCCESS) {
    e.valid = false;  // a change may have been left half done: read the file again next time
    return rc;
  }
  std::vector<BYTE> bytes = serializeHive(*e.root);
  // Nothing replaces the file that its readers would refuse (a key deeper than they take, say):
  // the change is dropped and the file stays as it was.
  if (!parseHive(bytes)) {
    e.valid = false;
    return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  }
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) {
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
  }
  ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
  e.valid = false;
  if (!ok) {
    unlink(tmp.c_str());
    return static_cast<LONG>(ERROR_CANTWRITE);
  }
  refresh(e, path);
  return ERROR_SUCCESS;
}

}  // namespace hvx::win32::detail
