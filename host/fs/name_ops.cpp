// Requests by name: attributes, delete, directories, copy and move; extended attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codes.h"
#include "conversation.h"

namespace hvxhost::fs {

bool parseEaList(std::span<const std::uint8_t> payload, std::vector<ExtendedAttribute>& out, bool& all) {
  out.clear();
  all = false;
  if (payload.size() < 2) return payload.empty();
  std::uint16_t count = be16(payload.data());
  if (count == 0xFFFF) {
    all = true;
    return true;
  }
  std::size_t pos = 2;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (payload.size() - pos < 10) return false;
    const std::uint8_t* e = payload.data() + pos;
    std::size_t nameLen = be16(e + 2), valueLen = be32(e + 6);
    if (payload.size() - pos - 10 < nameLen || payload.size() - pos - 10 - nameLen < valueLen) return false;
    ExtendedAttribute ea;
    ea.ccsid = be16(e);
    ea.flags = be16(e + 4);
    ea.name.assign(reinterpret_cast<const char*>(e + 10), nameLen);
    ea.value.assign(e + 10 + nameLen, e + 10 + nameLen + valueLen);
    out.push_back(std::move(ea));
    pos += 10 + nameLen + valueLen;
  }
  return true;
}

bool sameEaName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

// True when the request carries no EA item or one that lists attributes with their values (a
// names-only "every attribute" list cannot be set).
bool settableEas(const Item* eas) {
  if (!eas) return true;
  std::vector<ExtendedAttribute> check;
  bool all = false;
  return parseEaList(eas->payload, check, all) && !all;
}

}  // namespace

void FsConversation::Impl::applyEas(FileRecord& rec, const Item& item) {
  std::vector<ExtendedAttribute> list;
  bool all = false;
  if (!parseEaList(item.payload, list, all) || all) return;
  for (auto& ea : list) {
    if (ea.name.empty()) continue;
    auto it = std::find_if(rec.eas.begin(), rec.eas.end(),
                           [&](const ExtendedAttribute& o) { return sameEaName(o.name, ea.name); });
    // An attribute without a value is removed; otherwise it is added or replaced.
    if (ea.value.empty()) {
      if (it != rec.eas.end()) rec.eas.erase(it);
    } else if (it != rec.eas.end()) {
      *it = std::move(ea);
    } else {
      rec.eas.push_back(std::move(ea));
    }
  }
}

void FsConversation::Impl::changeFileAttributes(const Request& r, Replies& out) {
  auto fail = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::uint32_t handle = r.u32(2);
  HostPath p;
  OpenHandle* h = nullptr;
  if (handle) {
    h = handleOf(handle);
    if (!h) return fail(rc::InvalidHandle);
    p.components = h->components;
    p.exists = true;
  } else {
    std::u16string name;
    std::uint16_t code = nameItem(r, cp::FileName, name);
    if (!code) code = resolveName(r.u32(8), name, p);
    if (code) return fail(code);
    if (!p.exists) return fail(rc::FileNotFound);
  }
  const Item* eas = r.item(cp::EAs);
  if (!settableEas(eas)) return fail(rc::BadRequest);
  struct stat s {};
  FileRecord* rec = nullptr;
  if (h) {
    if (::fstat(h->fd, &s) != 0) return fail(codeOfErrno(errno));
    rec = &st.store.record(p.rel(), s);
  } else {
    rec = recordOf(p, &s);
    if (!rec) return fail(rc::FileNotFound);
  }
  std::uint16_t mask = r.u16(38);
  if (mask & 1) {
    if (S_ISDIR(s.st_mode) || (rec->fixedAttributes & attr::ReadOnly)) return fail(rc::AccessDenied);
    FileKey key{s.st_dev, s.st_ino};
    if (!h && st.shareConflict(key, 2, 0)) return fail(rc::SharingViolation);
    int rcTrunc = h ? ::ftruncate(h->fd, static_cast<off_t>(r.u32(44)))
                    : ::truncate(st.names.real(p.components).c_str(), static_cast<off_t>(r.u32(44)));
    if (rcTrunc != 0) return fail(codeOfErrno(errno));
    rec->versionStamp = st.store.nextStamp();
    struct stat after {};
    if (::stat(st.names.real(p.components).c_str(), &after) == 0) st.store.noteSeen(p.rel(), after);
  }
  // A time pair whose seconds word is 0 is left as it is.
  for (int i = 0; i < 3; ++i) {
    std::uint32_t seconds = r.u32(14 + 8 * i), second = r.u32(18 + 8 * i);
    if (seconds) rec->times[2 * i] = seconds, rec->times[2 * i + 1] = second;
  }
  if (mask & 2) rec->fixedAttributes = (rec->fixedAttributes & attr::Directory) | (r.u32(40) & attr::Settable);
  if (eas) applyEas(*rec, *eas);
  st.store.markDirty(p.rel());
  out.push_back(genericReply(r.correlation, rc::Ok));
}

void FsConversation::Impl::deleteFile(const Request& r, Replies& out) {
  auto reply = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::u16string name;
  HostPath p;
  std::uint16_t code = nameItem(r, cp::FileName, name);
  if (!code) code = resolveName(r.u32(4), name, p);
  if (code) return reply(code);
  if (!p.exists) return reply(rc::FileNotFound);
  if (p.isDirectory) return reply(rc::AccessDenied);
  struct stat s {};
  FileRecord* rec = recordOf(p, &s);
  if (!rec) return reply(rc::FileNotFound);
  if (rec->fixedAttributes & attr::ReadOnly) return reply(rc::AccessDenied);
  if (st.isOpen(FileKey{s.st_dev, s.st_ino})) return reply(rc::SharingViolation);
  if (::unlink(st.names.real(p.components).c_str()) != 0) return reply(codeOfErrno(errno));
  st.store.erase(p.rel());
  reply(rc::Ok);
}

void FsConversation::Impl::createDirectory(const Request& r, Replies& out) {
  auto reply = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::u16string name;
  HostPath p;
  std::uint16_t code = nameItem(r, cp::DirectoryName, name);
  if (!code) code = resolveName(r.u32(4), name, p);
  if (code == rc::FileNotFound) code = rc::PathNotFound;
  if (code) return reply(code);
  if (p.exists) return reply(rc::Exists);
  const Item* eas = r.item(cp::EAs);
  if (!settableEas(eas)) return reply(rc::BadRequest);
  std::string real = st.names.real(p.components).string();
  if (::mkdir(real.c_str(), 0777) != 0) return reply(errno == ENOENT ? rc::PathNotFound : codeOfErrno(errno));
  st.store.erase(p.rel());
  FileRecord* rec = recordOf(p);
  if (rec) {
    std::uint32_t now = hostTimeNow();
    for (int i = 0; i < 6; i += 2) rec->times[i] = now, rec->times[i + 1] = 0;
    if (eas) applyEas(*rec, *eas);
    st.store.markDirty(p.rel());
  }
  reply(rc::Ok);
}

void FsConversation::Impl::deleteDirectory(const Request& r, Replies& out) {
  auto reply = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::u16string name;
  HostPath p;
  std::uint16_t code = nameItem(r, cp::DirectoryName, name);
  if (!code) code = resolveDirectoryName(r.u32(4), name, p);
  if (code) return reply(code);
  if (p.components.empty()) return reply(rc::AccessDenied);
  FileRecord* rec = recordOf(p);
  if (rec && (rec->fixedAttributes & attr::ReadOnly)) return reply(rc::AccessDenied);
  if (::rmdir(st.names.real(p.components).c_str()) != 0) return reply(codeOfErrno(errno));
  st.store.erase(p.rel());
  reply(rc::Ok);
}

std::uint16_t FsConversation::Impl::replaceableTarget(std::uint32_t wdh, const std::u16string& name, bool mayReplace,
                                                      HostPath& dst) {
  HostPath existing;
  if (resolveName(wdh, name, existing) || existing.isDirectory) return rc::AccessDenied;
  if (!mayReplace) return rc::Exists;
  struct stat ts {};
  FileRecord* tr = recordOf(existing, &ts);
  if (tr && (tr->fixedAttributes & attr::ReadOnly)) return rc::AccessDenied;
  if (st.isOpen(FileKey{ts.st_dev, ts.st_ino})) return rc::SharingViolation;
  dst.components = existing.components;
  return rc::Ok;
}

void FsConversation::Impl::copyOrMove(const Request& r, Replies& out, bool move) {
  auto reply = [&](std::uint16_t code) { out.push_back(genericReply(r.correlation, code)); };
  std::uint16_t option = r.u16(14);
  std::u16string sourceName, targetName;
  HostPath src, dst;
  std::uint16_t code = nameItem(r, cp::SourceName, sourceName);
  if (!code) code = nameItem(r, cp::TargetName, targetName);
  if (!code && (sourceName.empty() || targetName.empty())) code = rc::InvalidName;
  if (!code) code = resolveName(r.u32(6), sourceName, src);
  if (!code && !src.exists) code = rc::FileNotFound;
  if (code) return reply(code);
  code = resolveName(r.u32(10), targetName, dst);
  if (code == rc::FileNotFound) code = rc::PathNotFound;
  if (code) return reply(code);
  if (src.components.empty() || dst.components.empty()) return reply(rc::AccessDenied);

  std::filesystem::path srcReal = st.names.real(src.components);
  struct stat ss {};
  FileRecord* srcRec = recordOf(src, &ss);
  if (!srcRec) return reply(rc::FileNotFound);
  FileKey srcKey{ss.st_dev, ss.st_ino};
  bool same = false;
  if (dst.exists) {
    struct stat ds {};
    if (::stat(st.names.real(dst.components).c_str(), &ds) == 0)
      same = ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino;
  }
  // The target keeps the spelling the client gave for its last part.
  auto parts = NameResolver::split(targetName);
  if (!parts || parts->empty()) return reply(rc::InvalidName);
  dst.components.back() = utf8FromUtf16(parts->back());
  std::filesystem::path dstReal = st.names.real(dst.components);

  if (move) {
    if (st.isOpen(srcKey)) return reply(rc::SharingViolation);
    if (src.isDirectory && dst.components.size() > src.components.size() &&
        std::equal(src.components.begin(), src.components.end(), dst.components.begin()))
      return reply(rc::AccessDenied);
    if (dst.exists && !same) {
      if (option != 1) return reply(rc::Exists);
      if (src.isDirectory) return reply(rc::AccessDenied);
      if (std::uint16_t refused = replaceableTarget(r.u32(10), targetName, true, dst)) return reply(refused);
      dstReal = st.names.real(dst.components);
    }
    if (same) {
      // A change of spelling: rename through the old spelling's real entry.
      if (src.components == dst.components) return reply(rc::Ok);
    }
    if (::rename(srcReal.c_str(), dstReal.c_str()) != 0) return reply(codeOfErrno(errno));
    st.store.rename(src.rel(), dst.rel());
    st.renameOpen(src.components, dst.components);
    return reply(rc::Ok);
  }

  // Copy: files only. The copy option reads as an open mode for the target: with 1, 2 or 16 set
  // an existing target is replaced (the client's default 5 does), otherwise it is refused.
  if (src.isDirectory) return reply(rc::AccessDenied);
  if (same) return reply(rc::AccessDenied);
  if (st.shareConflict(srcKey, 1, 0)) return reply(rc::SharingViolation);
  bool mayReplace = (option & (openmode::OpenOrCreate | openmode::ReplaceOrCreate | openmode::ReplaceExisting)) != 0;
  if (dst.exists) {
    if (std::uint16_t refused = replaceableTarget(r.u32(10), targetName, mayReplace, dst)) return reply(refused);
    dstReal = st.names.real(dst.components);
  }
  FileRecord copy = *srcRec;
  std::error_code ec;
  std::filesystem::copy_file(srcReal, dstReal, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return reply(codeOfErrno(ec.value()));
  st.store.erase(dst.rel());
  struct stat ds {};
  if (::stat(dstReal.c_str(), &ds) != 0) return reply(codeOfErrno(errno));
  FileRecord& rec = st.store.record(dst.rel(), ds);
  std::uint32_t stamp = rec.versionStamp;
  rec = copy;
  rec.versionStamp = stamp;
  rec.times[0] = hostTimeNow();
  rec.times[1] = 0;
  st.store.noteSeen(dst.rel(), ds);
  reply(rc::Ok);
}

}  // namespace hvxhost::fs
