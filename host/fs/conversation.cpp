// The file server's entry points: the shared server, one conversation, request dispatch,
// working-directory handles and the connection requests (Exsat, Noop, QuerySpace, IOCTL).
#include "conversation.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <sstream>

#include "codes.h"

namespace hvxhost::fs {

namespace {

// Every request the file server knows: its name in the request log and the shortest template
// it must carry.
struct RequestShape {
  std::uint16_t function;
  const char* name;
  std::size_t minimumTemplate;
};

constexpr RequestShape requestShapes[] = {
    {fid::CopyFile, "CopyFile", 16},
    {fid::OpenFile, "OpenFile", 36},
    {fid::ReadFile, "ReadFile", 22},
    {fid::WriteFile, "WriteFile", 18},
    {fid::ChangeFileSize, "ChangeFileSize", 12},
    {fid::CommitFile, "CommitFile", 6},
    {fid::LockBytes, "LockBytes", 8},
    {fid::UnlockBytes, "UnlockBytes", 18},
    {fid::CloseFile, "CloseFile", 21},
    {fid::ListFileAttributes, "ListFileAttributes", 20},
    {fid::ChangeFileAttributes, "ChangeFileAttributes", 48},
    {fid::DeleteFile, "DeleteFile", 8},
    {fid::CreateDirectory, "CreateDirectory", 8},
    {fid::DeleteDirectory, "DeleteDirectory", 8},
    {fid::MoveFile, "MoveFile", 16},
    {fid::CreateWDH, "CreateWDH", 8},
    {fid::DeleteWDH, "DeleteWDH", 6},
    {fid::QuerySpace, "QuerySpace", 2},
    {fid::Exsat, "Exsat", 10},
    {fid::Noop, "Noop", 4},
    {fid::IOCTL, "IOCTL", 6},
};

// The shape of a known request, or null.
const RequestShape* shapeOf(std::uint16_t f) {
  for (const RequestShape& shape : requestShapes) {
    if (shape.function == f) return &shape;
  }
  return nullptr;
}

bool parseNumber(const std::string& s, std::uint32_t& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool parseHex(const std::string& s, std::vector<std::uint8_t>& out) {
  out.clear();
  if (s.size() % 2) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(s.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

}  // namespace

std::uint16_t codeOfErrno(int e) {
  switch (e) {
    case ENOENT: return rc::FileNotFound;
    case ENOTDIR: return rc::PathNotFound;
    case EEXIST: return rc::Exists;
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY: return rc::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return rc::DiskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return rc::InvalidName;
    case EBADF: return rc::InvalidHandle;
    default: return rc::AccessDenied;
  }
}

// ---- FileServer ----

FileServer::FileServer(std::filesystem::path root, std::filesystem::path store)
    : state_(std::make_unique<FileServerState>(std::move(root), std::move(store))) {}

FileServer::~FileServer() = default;

const std::string& FileServer::storeNotice() const { return state_->store.startNotice(); }

const std::string& FileServer::storeError() const { return state_->store.openError(); }

bool FileServer::configureFault(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> w;
  std::string t;
  while (in >> t && w.size() < 8) w.push_back(t);
  if (w.empty()) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  Faults& f = state_->faults;
  std::uint32_t n = 0, v = 0;
  if (w[0] == "fail-write" && w.size() >= 2 && parseNumber(w[1], n) && n > 0) {
    std::uint32_t code = rc::AccessDenied;
    if (w.size() >= 4 && w[2] == "code" && !(parseNumber(w[3], code) && code > 0 && code <= 0xFFFF)) return false;
    f.failWrite[n] = static_cast<std::uint16_t>(code);
    return true;
  }
  if (w[0] == "short-list-entry" && w.size() == 2 && parseNumber(w[1], n) && n > 0) return f.shortEntry.insert(n), true;
  if (w[0] == "bad-list-entry" && w.size() == 2 && parseNumber(w[1], n) && n > 0) return f.badEntry.insert(n), true;
  if (w[0] == "read-excess" && w.size() == 2 && parseNumber(w[1], n) && n <= 65536) return f.readExcess = n, true;
  if (w[0] == "ioctl-excess" && w.size() == 2 && parseNumber(w[1], n) && n <= 65536) return f.ioctlExcess = n, true;
  if (w[0] == "read-chunk" && w.size() == 2 && parseNumber(w[1], n) && n > 0) return state_->readChunk = n, true;
  if (w[0] == "exsat-ccsids" && w.size() == 3 && parseNumber(w[1], n) && n > 0) {
    std::vector<std::uint16_t> list;
    if (w[2] != "-") {
      std::istringstream parts(w[2]);
      for (std::string c; std::getline(parts, c, ',');) {
        if (!parseNumber(c, v) || v > 0xFFFF || list.size() >= 64) return false;
        list.push_back(static_cast<std::uint16_t>(v));
      }
    }
    f.exsatCcsids[n] = std::move(list);
    return true;
  }
  if (w[0] == "ioctl" && w.size() == 4 && parseNumber(w[1], n)) {
    IoctlAnswer a;
    if (w[2] == "data") {
      a.withData = true;
      if (w[3] != "-" && !parseHex(w[3], a.data)) return false;
    } else if (w[2] == "code" && parseNumber(w[3], v) && v <= 0xFFFF) {
      a.code = static_cast<std::uint16_t>(v);
    } else {
      return false;
    }
    f.ioctl[n] = std::move(a);
    return true;
  }
  return false;
}

std::uint32_t FileServer::workingDirectoriesHeld() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->wdhsHeld;
}

void FileServer::setExsatCcsids(std::vector<std::uint16_t> ccsids) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->exsatCcsids = std::move(ccsids);
}

void FileServer::setReadChunk(std::uint32_t bytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->readChunk = bytes ? bytes : 1;
}

// ---- FsConversation ----

FsConversation::Impl::Impl(FileServer& s, std::string u) : st(s.state()), user(std::move(u)) {
  std::lock_guard<std::mutex> lock(st.mutex);
  id = st.newConversation();
}

FsConversation::FsConversation(FileServer& server, std::string user)
    : impl_(std::make_unique<Impl>(server, std::move(user))) {}

FsConversation::~FsConversation() {
  std::lock_guard<std::mutex> lock(impl_->st.mutex);
  std::vector<std::uint32_t> mine;
  for (const auto& [hid, h] : impl_->st.handles)
    if (h.conversation == impl_->id) mine.push_back(hid);
  for (std::uint32_t hid : mine) impl_->st.closeHandle(hid);
  impl_->st.wdhsHeld -= static_cast<std::uint32_t>(impl_->wdhs.size());
  impl_->st.store.save();
}

void FsConversation::handle(std::span<const std::uint8_t> request, std::vector<std::vector<std::uint8_t>>& replies) {
  Request r;
  bool raw = request.size() >= 20 && be16(request.data() + 18) == fid::IOCTL;
  ParseResult pr = parseRequest(request, r, !raw);
  std::lock_guard<std::mutex> lock(impl_->st.mutex);
  if (pr == ParseResult::SHORT_HEADER) {
    replies.push_back(genericReply(0, rc::BadRequest));
    return;
  }
  bool noReply =
      r.tmpl.size() >= 2 && r.u16(0) == kNoReply &&
      (r.functionId == fid::DeleteWDH || r.functionId == fid::WriteFile || r.functionId == fid::ChangeFileSize);
  auto refuse = [&] {
    if (!noReply) replies.push_back(genericReply(r.correlation, rc::BadRequest));
    // A damaged write that asked for no reply is still told, at the handle's next commit or close.
    else if (r.tmpl.size() >= 6)
      impl_->deferError(r.u32(2), rc::BadRequest);
  };
  if (pr != ParseResult::OK || r.serverId != kFileServerId) return refuse();
  const RequestShape* shape = shapeOf(r.functionId);
  if (shape == nullptr) {
    replies.push_back(genericReply(r.correlation, rc::NotSupported));
    return;
  }
  if (r.tmpl.size() < shape->minimumTemplate) return refuse();
  std::size_t before = replies.size();
  std::uint64_t changesBefore = impl_->st.store.changes();
  try {
    impl_->dispatch(r, replies);
  } catch (const std::exception&) {
    // Out of memory or a file-system error the handler did not expect: this request fails, the
    // host and the conversation go on.
    replies.resize(before);
    if (!noReply) replies.push_back(genericReply(r.correlation, rc::GeneralFailure));
  }
  // Writes leave the store for later (their stamp is kept in memory and written with the next
  // request that saves, at close at the latest); everything else is written before answering,
  // and a request whose change cannot be saved answers the failure instead.
  // (A request that changed nothing only tries again to save what earlier ones left.)
  if (r.functionId != fid::WriteFile && !impl_->st.store.save() && impl_->st.store.changes() != changesBefore) {
    std::uint16_t code = codeOfErrno(errno);
    replies.resize(before);
    if (!noReply)
      replies.push_back(genericReply(r.correlation, code));
    else if (r.tmpl.size() >= 6)
      impl_->deferError(r.u32(2), code);
  }
}

void FsConversation::Impl::dispatch(const Request& r, Replies& out) {
  switch (r.functionId) {
    case fid::CopyFile: return copyOrMove(r, out, false);
    case fid::MoveFile: return copyOrMove(r, out, true);
    case fid::OpenFile: return openFile(r, out);
    case fid::ReadFile: return readFile(r, out);
    case fid::WriteFile: return writeFile(r, out);
    case fid::ChangeFileSize: return changeFileSize(r, out);
    case fid::CommitFile: return commitFile(r, out);
    case fid::LockBytes: return lockBytes(r, out);
    case fid::UnlockBytes: return unlockBytes(r, out);
    case fid::CloseFile: return closeFile(r, out);
    case fid::ListFileAttributes: return listFileAttributes(r, out);
    case fid::ChangeFileAttributes: return changeFileAttributes(r, out);
    case fid::DeleteFile: return deleteFile(r, out);
    case fid::CreateDirectory: return createDirectory(r, out);
    case fid::DeleteDirectory: return deleteDirectory(r, out);
    case fid::CreateWDH: return createWdh(r, out);
    case fid::DeleteWDH: return deleteWdh(r, out);
    case fid::QuerySpace: return querySpace(r, out);
    case fid::Exsat: return exsat(r, out);
    case fid::Noop: out.push_back(genericReply(r.correlation, rc::Ok)); return;
    case fid::IOCTL: return ioctl(r, out);
    default: out.push_back(genericReply(r.correlation, rc::NotSupported)); return;
  }
}

// ---- helpers ----

std::uint16_t FsConversation::Impl::nameItem(const Request& r, std::uint16_t cpv, std::u16string& out) const {
  out.clear();
  const Item* i = r.item(cpv);
  if (!i) return rc::Ok;
  auto s = utf16FromWire(i->payload);
  if (!s) return rc::BadRequest;
  out = std::move(*s);
  return rc::Ok;
}

std::uint16_t FsConversation::Impl::resolveName(std::uint32_t wdh, const std::u16string& name, HostPath& out) const {
  const WorkingDirectory* handle = nullptr;
  bool absolute = !name.empty() && (name[0] == u'/' || name[0] == u'\\');
  if (wdh != 1 && !absolute) {
    auto it = wdhs.find(wdh);
    if (it == wdhs.end()) return rc::InvalidHandle;
    handle = &it->second;
  }
  auto parts = NameResolver::split(name);
  if (!parts) return rc::AccessDenied;
  // The handle's folder is walked again from the root for every request: it may have gone or
  // been replaced (by a link leading out, too) since the handle was made.
  static const std::vector<std::string> root;
  if (!handle) return st.names.resolve(root, *parts, out);
  return st.names.resolve(handle->components, *parts, out, &handle->identity);
}

std::uint16_t FsConversation::Impl::resolveDirectoryName(std::uint32_t wdh, const std::u16string& name,
                                                         HostPath& out) const {
  std::uint16_t r = resolveName(wdh, name, out);
  if (r == rc::FileNotFound) return rc::PathNotFound;
  if (r) return r;
  if (!out.exists || !out.isDirectory) return rc::PathNotFound;
  return rc::Ok;
}

void FsConversation::Impl::deferError(std::uint32_t handle, std::uint16_t code) {
  OpenHandle* h = handleOf(handle);
  if (h && !h->deferredError) h->deferredError = code;
}

OpenHandle* FsConversation::Impl::handleOf(std::uint32_t value) {
  auto it = st.handles.find(value);
  if (it == st.handles.end() || it->second.conversation != id) return nullptr;
  return &it->second;
}

FileRecord* FsConversation::Impl::recordOf(const HostPath& p, struct stat* stOut) {
  struct stat s {};
  if (::stat(st.names.real(p.components).c_str(), &s) != 0) return nullptr;
  if (stOut) *stOut = s;
  return &st.store.record(p.rel(), s);
}

ObjectAttributes FsConversation::Impl::attributesOf(const FileRecord& rec, const struct stat& s) const {
  ObjectAttributes a;
  for (int i = 0; i < 6; ++i) a.times[i] = rec.times[i];
  a.isDirectory = S_ISDIR(s.st_mode);
  a.size = a.isDirectory ? 0 : (s.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(s.st_size));
  a.fixedAttributes = rec.fixedAttributes;
  a.versionStamp = rec.versionStamp;
  a.accessPattern = rec.accessPattern;
  return a;
}

void FsConversation::Impl::touchModified(OpenHandle& h) {
  struct stat s {};
  if (::fstat(h.fd, &s) != 0) return;
  HostPath p;
  p.components = h.components;
  FileRecord& rec = st.store.record(p.rel(), s);
  rec.versionStamp = st.store.nextStamp();
  std::uint32_t now = hostTimeNow();
  rec.times[2] = now;
  rec.times[3] = 0;
  rec.times[4] = now;
  rec.times[5] = 0;
  st.store.noteSeen(p.rel(), s);
  h.modified = true;
}

// ---- working-directory handles ----

void FsConversation::Impl::createWdh(const Request& r, Replies& out) {
  std::u16string name;
  HostPath p;
  std::uint16_t code = nameItem(r, cp::DirectoryName, name);
  if (!code) code = resolveDirectoryName(r.u32(4), name, p);
  if (code) return out.push_back(genericReply(r.correlation, code));
  // Handles are never reused within a conversation; the table is bounded by the requests sent.
  DirectoryIdentity identity;
  if (std::uint16_t gone = st.names.identify(p.components, identity))
    return out.push_back(genericReply(r.correlation, gone));
  std::uint32_t h = nextWdh++;
  wdhs[h] = WorkingDirectory{p.components, identity};
  ++st.wdhsHeld;
  ReplyBuilder b(rid::WDHandle, r.correlation, 6);
  b.put32(2, h);
  out.push_back(b.finish());
}

void FsConversation::Impl::deleteWdh(const Request& r, Replies& out) {
  std::uint32_t h = r.u32(2);
  std::uint16_t code = rc::Ok;
  if (h != 1 && !wdhs.erase(h))
    code = rc::InvalidHandle;
  else if (h != 1)
    --st.wdhsHeld;
  if (r.u16(0) != kNoReply) out.push_back(genericReply(r.correlation, code));
}

// ---- connection requests ----

void FsConversation::Impl::exsat(const Request& r, Replies& out) {
  const std::vector<std::uint16_t>* offered = &st.exsatCcsids;
  auto scripted = st.faults.exsatCcsids.find(++st.faults.exsatSeen);
  if (scripted != st.faults.exsatCcsids.end()) offered = &scripted->second;
  const auto& list = *offered;
  nameCcsid = list.empty() ? kCcsidHostUnicode : list.front();
  ReplyBuilder b(rid::Exsat, r.correlation, 10);
  b.put16(2, r.u16(2));
  b.put16(4, r.u16(4));
  b.put32(6, r.u32(6));
  if (!list.empty()) {
    std::vector<std::uint8_t> payload(list.size() * 2);
    for (std::size_t i = 0; i < list.size(); ++i) putBe16(payload.data() + 2 * i, list[i]);
    b.addItem(cp::CcsidList, payload);
  }
  out.push_back(b.finish());
}

void FsConversation::Impl::querySpace(const Request& r, Replies& out) {
  struct statvfs v {};
  if (::statvfs(st.names.root().c_str(), &v) != 0)
    return out.push_back(genericReply(r.correlation, codeOfErrno(errno)));
  std::uint64_t unit = v.f_frsize ? v.f_frsize : 512;
  std::uint64_t total = v.f_blocks, avail = v.f_bavail;
  // Larger units until both counts fit 32 bits; at most 32 doublings.
  for (int i = 0; i < 32 && total > 0xFFFFFFFFull && unit <= 0x40000000ull; ++i) {
    unit *= 2;
    total /= 2;
    avail /= 2;
  }
  ReplyBuilder b(rid::QuerySpace, r.correlation, 14);
  b.put32(2, static_cast<std::uint32_t>(unit));
  b.put32(6, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFull)));
  b.put32(10, static_cast<std::uint32_t>(std::min<std::uint64_t>(avail, 0xFFFFFFFFull)));
  out.push_back(b.finish());
}

void FsConversation::Impl::ioctl(const Request& r, Replies& out) {
  auto it = st.faults.ioctl.find(r.u32(2));
  if (it == st.faults.ioctl.end()) return out.push_back(genericReply(r.correlation, rc::NotSupported));
  const IoctlAnswer& a = it->second;
  if (!a.withData) return out.push_back(genericReply(r.correlation, a.code));
  ReplyBuilder b(rid::IOCTL, r.correlation, 2);
  b.append(a.data);
  if (st.faults.ioctlExcess) b.append(std::vector<std::uint8_t>(st.faults.ioctlExcess, 0xEE));
  out.push_back(b.finish());
}

// ---- the request log ----

std::string FsConversation::describe(std::span<const std::uint8_t> request) {
  std::ostringstream s;
  if (request.size() < 20) {
    s << "short datastream of " << request.size() << " bytes";
    return s.str();
  }
  Request r;
  bool raw = be16(request.data() + 18) == fid::IOCTL;
  ParseResult pr = parseRequest(request, r, !raw);
  char fidText[8];
  std::snprintf(fidText, sizeof fidText, "%04X", r.functionId);
  const RequestShape* shape = shapeOf(r.functionId);
  s << "corr=" << r.correlation << " fid=0x" << fidText << ' ' << (shape ? shape->name : "unknown");
  if (pr != ParseResult::OK) {
    s << " malformed";
    return s.str();
  }
  auto name = [&](std::uint16_t cpv) -> std::string {
    const Item* i = r.item(cpv);
    if (!i) return "";
    auto u = utf16FromWire(i->payload);
    return u ? utf8FromUtf16(*u) : "?";
  };
  auto hex = [](std::uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08X", v);
    return std::string(b);
  };
  switch (r.functionId) {
    case fid::OpenFile:
      s << " wdh=" << r.u32(4) << " mode=" << r.u16(16) << " access=" << r.u16(10) << " share=" << r.u16(12)
        << " readahead=" << r.u32(32) << " name=\"" << name(cp::FileName) << '"';
      break;
    case fid::ReadFile:
      s << " handle=" << hex(r.u32(2)) << " offset=" << (std::uint64_t{r.u32(6)} + r.u32(10)) << " length=" << r.u32(14)
        << " readahead=" << r.u32(18);
      break;
    case fid::WriteFile: {
      const Item* d = r.item(cp::WriteData);
      s << " handle=" << hex(r.u32(2)) << " offset=" << (std::uint64_t{r.u32(6)} + r.u32(10))
        << " length=" << (d ? d->payload.size() : 0) << " flags=" << r.u16(14);
      break;
    }
    case fid::ChangeFileSize: s << " handle=" << hex(r.u32(2)) << " size=" << r.u32(6); break;
    case fid::CommitFile: s << " handle=" << hex(r.u32(2)); break;
    case fid::CloseFile: s << " handle=" << hex(r.u32(2)) << " flags=" << r.u16(6); break;
    case fid::UnlockBytes:
      s << " handle=" << hex(r.u32(2)) << " offset=" << (std::uint64_t{r.u32(6)} + r.u32(10))
        << " length=" << r.u32(14);
      break;
    case fid::LockBytes: s << " handle=" << hex(r.u32(2)); break;
    case fid::ListFileAttributes:
      s << " wdh=" << r.u32(8) << " handle=" << hex(r.u32(2)) << " max=" << r.u16(14) << " name=\""
        << name(cp::FileName) << '"';
      break;
    case fid::ChangeFileAttributes:
      s << " wdh=" << r.u32(8) << " handle=" << hex(r.u32(2)) << " mask=" << r.u16(38) << " name=\""
        << name(cp::FileName) << '"';
      break;
    case fid::DeleteFile: s << " wdh=" << r.u32(4) << " name=\"" << name(cp::FileName) << '"'; break;
    case fid::CreateDirectory:
    case fid::DeleteDirectory:
    case fid::CreateWDH: s << " wdh=" << r.u32(4) << " name=\"" << name(cp::DirectoryName) << '"'; break;
    case fid::CopyFile:
    case fid::MoveFile:
      s << " wdh=" << r.u32(6) << " source=\"" << name(cp::SourceName) << "\" targetWdh=" << r.u32(10) << " target=\""
        << name(cp::TargetName) << "\" option=" << r.u16(14);
      break;
    case fid::DeleteWDH: s << " wdh=" << r.u32(2); break;
    case fid::IOCTL: s << " code=" << r.u32(2) << " length=" << (r.body.size() > 6 ? r.body.size() - 6 : 0); break;
    default: break;
  }
  return s.str();
}

}  // namespace hvxhost::fs
