// Requests on files: open, read, write, size, commit, byte locks and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codes.h"
#include "conversation.h"

namespace hvxhost::fs {

namespace {

constexpr std::uint64_t kMaxReadLength = 16u << 20;

bool validAccess(std::uint16_t a) { return a >= 1 && a <= 4; }

// The six time words, size and fixed attributes of the open reply (from t+18, 32 bytes); the
// extra words behind them stay zero.
void putAttributes(ReplyBuilder& b, std::size_t at, const ObjectAttributes& a) {
  for (int i = 0; i < 6; ++i) b.put32(at + 4 * i, a.times[i]);
  b.put32(at + 24, a.size);
  b.put32(at + 28, a.fixedAttributes);
}

// pwrite of the whole buffer; bounded by the progress of every call.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t pos) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(pos));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    pos += static_cast<std::uint64_t>(w);
  }
  return true;
}

}  // namespace

void FsConversation::Impl::openFile(const Request& r, Replies& out) {
  std::uint32_t wdh = r.u32(4);
  std::uint16_t dataCcsid = r.u16(8), access = r.u16(10), share = r.u16(12), mode = r.u16(16);
  std::uint32_t createSize = r.u32(18), createAttributes = r.u32(22);
  auto fail = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  if (!validAccess(access) || share > 3 ||
      (mode != openmode::OpenOrCreate && mode != openmode::ReplaceOrCreate && mode != openmode::CreateNew &&
       mode != openmode::OpenExisting && mode != openmode::ReplaceExisting))
    return fail(rc::BadRequest);
  std::u16string name;
  HostPath p;
  std::uint16_t code = nameItem(r, cp::FileName, name);
  if (!code) code = resolveName(wdh, name, p);
  if (code) return fail(code);
  if (p.exists && p.isDirectory) return fail(rc::AccessDenied);

  std::filesystem::path real = st.names.real(p.components);
  std::string rel = p.rel();
  std::uint16_t act = action::Opened;
  bool replace = false;
  if (p.exists) {
    if (mode == openmode::CreateNew) return fail(rc::Exists);
    replace = mode == openmode::ReplaceOrCreate || mode == openmode::ReplaceExisting;
    if (replace) act = action::Replaced;
  } else {
    if (mode == openmode::OpenExisting || mode == openmode::ReplaceExisting) return fail(rc::FileNotFound);
    act = action::Created;
  }

  int fd = -1;
  if (p.exists) {
    struct stat s {};
    FileRecord* rec = recordOf(p, &s);
    if (!rec) return fail(rc::FileNotFound);
    FileKey key{s.st_dev, s.st_ino};
    bool writes = wantsWrite(access) || replace;
    if (writes && (rec->fixedAttributes & attr::ReadOnly)) return fail(rc::AccessDenied);
    if (st.shareConflict(key, replace ? static_cast<std::uint16_t>(access | 2) : access, share))
      return fail(rc::SharingViolation);
    fd = ::open(real.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) fd = ::open(real.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return fail(codeOfErrno(errno));
  } else {
    fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno == ENOENT ? rc::PathNotFound : codeOfErrno(errno));
    st.store.erase(rel);
  }
  // A replaced file loses its old content; a new or replaced file starts at the create size.
  if (act != action::Opened &&
      ((act == action::Replaced && ::ftruncate(fd, 0) != 0) || ::ftruncate(fd, static_cast<off_t>(createSize)) != 0)) {
    int e = errno;
    ::close(fd);
    if (act == action::Created) ::unlink(real.c_str());
    return fail(codeOfErrno(e));
  }
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    ::close(fd);
    return fail(codeOfErrno(errno));
  }
  FileRecord& rec = st.store.record(rel, s);
  if (act != action::Opened) {
    std::uint32_t now = hostTimeNow();
    if (act == action::Created) rec.times[0] = now, rec.times[1] = 0;
    rec.times[2] = now, rec.times[3] = 0, rec.times[4] = now, rec.times[5] = 0;
    rec.fixedAttributes = createAttributes & attr::Settable;
    rec.versionStamp = st.store.nextStamp();
    rec.accessPattern = 0;
    rec.eas.clear();
    if (const Item* eas = r.item(cp::EAs)) applyEas(rec, *eas);
    st.store.noteSeen(rel, s);
  }

  OpenHandle h;
  h.id = st.newHandle();
  h.conversation = id;
  h.fd = fd;
  h.key = FileKey{s.st_dev, s.st_ino};
  h.components = p.components;
  h.access = access;
  h.share = share;
  h.dataCcsid = dataCcsid;
  st.files[h.key].handles.push_back(h.id);
  st.handles[h.id] = h;

  ObjectAttributes a = attributesOf(rec, s);
  ReplyBuilder b(rid::Open, r.correlation, 69);
  b.put32(2, h.id);
  std::uint64_t fileId = (static_cast<std::uint64_t>(s.st_dev & 0xFFFF) << 48) ^ static_cast<std::uint64_t>(s.st_ino);
  b.put32(6, static_cast<std::uint32_t>(fileId >> 32));
  b.put32(10, static_cast<std::uint32_t>(fileId));
  b.put16(14, dataCcsid);
  b.put16(16, act);
  putAttributes(b, 18, a);
  b.put32(62, a.versionStamp);
  b.put16(66, kCloseParameter);
  b.tmpl()[68] = a.accessPattern;
  out.push_back(b.finish());
}

void FsConversation::Impl::readFile(const Request& r, Replies& out) {
  OpenHandle* h = handleOf(r.u32(2));
  if (!h) return out.push_back(genericReply(r.correlation, rc::InvalidHandle));
  if (!wantsRead(h->access)) return out.push_back(genericReply(r.correlation, rc::AccessDenied));
  std::uint64_t pos = std::uint64_t{r.u32(6)} + r.u32(10);
  std::uint32_t length = r.u32(14);
  if (st.lockedAgainst(h->key, h->id, pos, length, false))
    return out.push_back(genericReply(r.correlation, rc::LockViolation));
  struct stat s {};
  if (::fstat(h->fd, &s) != 0) return out.push_back(genericReply(r.correlation, codeOfErrno(errno)));
  std::uint64_t size = static_cast<std::uint64_t>(s.st_size);
  // No client reads more than its data buffer at once; a longer request gets the first part.
  std::uint64_t n = pos >= size ? 0 : std::min<std::uint64_t>({length, size - pos, kMaxReadLength});
  std::vector<std::uint8_t> data(static_cast<std::size_t>(n));
  std::size_t got = 0;
  // Bounded: every pass either advances or ends the loop.
  while (got < data.size()) {
    ssize_t k = ::pread(h->fd, data.data() + got, data.size() - got, static_cast<off_t>(pos + got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<std::size_t>(k);
  }
  data.resize(got);
  if (st.faults.readExcess) data.insert(data.end(), st.faults.readExcess, 0xEE);
  std::size_t chunk = st.readChunk ? st.readChunk : 1;
  std::size_t at = 0;
  // One message per chunk; an empty read (end of file) is one message without data.
  do {
    std::size_t k = std::min(chunk, data.size() - at);
    ReplyBuilder b(rid::Read, r.correlation, 10);
    b.setChained(at + k < data.size());
    b.put32(4, static_cast<std::uint32_t>(k));
    b.put16(8, h->dataCcsid);
    b.append(std::span<const std::uint8_t>(data.data() + at, k));
    out.push_back(b.finish());
    at += k;
  } while (at < data.size());
}

void FsConversation::Impl::writeFile(const Request& r, Replies& out) {
  bool wantReply = r.u16(0) != kNoReply;
  std::uint16_t flags = r.u16(14);
  const Item* data = r.item(cp::WriteData);
  std::size_t n = data ? data->payload.size() : 0;
  OpenHandle* h = handleOf(r.u32(2));
  std::uint16_t code = rc::Ok;
  std::uint32_t nth = ++st.faults.writesSeen;
  if (auto f = st.faults.failWrite.find(nth); f != st.faults.failWrite.end())
    code = f->second;
  else if (!h)
    code = rc::InvalidHandle;
  else if (!wantsWrite(h->access))
    code = rc::AccessDenied;
  else {
    std::uint64_t pos = std::uint64_t{r.u32(6)} + r.u32(10);
    if (st.lockedAgainst(h->key, h->id, pos, n, true))
      code = rc::LockViolation;
    else if (n > 0 && !writeAll(h->fd, data->payload.data(), n, pos))
      code = codeOfErrno(errno);
    else if ((flags & kWriteThrough) && ::fdatasync(h->fd) != 0)
      code = codeOfErrno(errno);
    if (!code && n > 0) touchModified(*h);
  }
  if (!wantReply) {
    if (code) deferError(r.u32(2), code);
    return;
  }
  ReplyBuilder b(rid::Write, r.correlation, 8);
  b.put16(2, code);
  b.put32(4, code ? 0 : static_cast<std::uint32_t>(n));
  out.push_back(b.finish());
}

void FsConversation::Impl::changeFileSize(const Request& r, Replies& out) {
  bool wantReply = r.u16(0) != kNoReply;
  std::uint16_t flags = r.u16(10);
  OpenHandle* h = handleOf(r.u32(2));
  std::uint16_t code = rc::Ok;
  if (!h)
    code = rc::InvalidHandle;
  else if (!wantsWrite(h->access))
    code = rc::AccessDenied;
  else if (::ftruncate(h->fd, static_cast<off_t>(r.u32(6))) != 0)
    code = codeOfErrno(errno);
  else {
    if ((flags & kWriteThrough) && ::fsync(h->fd) != 0) code = codeOfErrno(errno);
    touchModified(*h);
  }
  if (!wantReply) {
    if (code) deferError(r.u32(2), code);
    return;
  }
  out.push_back(genericReply(r.correlation, code));
}

void FsConversation::Impl::commitFile(const Request& r, Replies& out) {
  OpenHandle* h = handleOf(r.u32(2));
  if (!h) return out.push_back(genericReply(r.correlation, rc::InvalidHandle));
  std::uint16_t code = h->deferredError;
  h->deferredError = 0;
  if (!code && ::fsync(h->fd) != 0) code = codeOfErrno(errno);
  out.push_back(genericReply(r.correlation, code));
}

void FsConversation::Impl::lockBytes(const Request& r, Replies& out) {
  OpenHandle* h = handleOf(r.u32(2));
  const Item* range = r.item(cp::LockRange);
  auto reply = [&](std::uint16_t code, std::uint32_t size) {
    ReplyBuilder b(rid::Lock, r.correlation, 8);
    b.put16(2, code);
    b.put32(4, size);
    out.push_back(b.finish());
  };
  if (!h) return reply(rc::InvalidHandle, 0xFFFFFFFF);
  if (!range || range->payload.size() < 14) return reply(rc::BadRequest, 0xFFFFFFFF);
  const std::uint8_t* p = range->payload.data();
  std::uint16_t type = be16(p);
  if (type > 1) return reply(rc::BadRequest, 0xFFFFFFFF);
  ByteLock l;
  l.start = std::uint64_t{be32(p + 2)} + be32(p + 6);
  l.length = be32(p + 10);
  l.exclusive = type == 1;
  l.handle = h->id;
  OpenFile& f = st.files[h->key];
  for (const ByteLock& o : f.locks)
    if ((o.exclusive || l.exclusive) && rangesOverlap(o.start, o.length, l.start, l.length))
      return reply(rc::LockViolation, 0xFFFFFFFF);
  f.locks.push_back(l);
  struct stat s {};
  std::uint32_t size =
      ::fstat(h->fd, &s) == 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(s.st_size, 0xFFFFFFFF)) : 0xFFFFFFFF;
  reply(rc::Ok, size);
}

void FsConversation::Impl::unlockBytes(const Request& r, Replies& out) {
  OpenHandle* h = handleOf(r.u32(2));
  if (!h) return out.push_back(genericReply(r.correlation, rc::InvalidHandle));
  std::uint64_t start = std::uint64_t{r.u32(6)} + r.u32(10);
  std::uint64_t length = r.u32(14);
  auto& locks = st.files[h->key].locks;
  auto it = std::find_if(locks.begin(), locks.end(), [&](const ByteLock& l) {
    return l.handle == h->id && l.start == start && l.length == length;
  });
  if (it == locks.end()) return out.push_back(genericReply(r.correlation, rc::LockViolation));
  locks.erase(it);
  out.push_back(genericReply(r.correlation, rc::Ok));
}

void FsConversation::Impl::closeFile(const Request& r, Replies& out) {
  OpenHandle* h = handleOf(r.u32(2));
  std::uint16_t flags = r.u16(6);
  ReplyBuilder b(rid::Close, r.correlation, 8);
  if (!h) {
    b.put16(2, rc::InvalidHandle);
    return out.push_back(b.finish());
  }
  std::uint16_t code = h->deferredError;
  if ((flags & kCloseFlush) && h->modified && ::fsync(h->fd) != 0 && !code) code = codeOfErrno(errno);
  std::uint8_t pattern = r.tmpl[12];
  std::uint32_t modSeconds = be32(r.tmpl.data() + 13), modSecond = be32(r.tmpl.data() + 17);
  struct stat s {};
  std::uint32_t stamp = 0;
  if (::fstat(h->fd, &s) == 0) {
    HostPath p;
    p.components = h->components;
    FileRecord& rec = st.store.record(p.rel(), s);
    if (modSeconds) rec.times[2] = modSeconds, rec.times[3] = modSecond;
    rec.accessPattern = pattern;
    if (flags & kCloseSetReadOnly) rec.fixedAttributes |= attr::ReadOnly;
    st.store.markDirty(p.rel());
    stamp = rec.versionStamp;
  }
  st.closeHandle(h->id);
  b.put16(2, code);
  if (flags & kCloseReturnVersion) b.put32(4, stamp);
  out.push_back(b.finish());
}

}  // namespace hvxhost::fs
