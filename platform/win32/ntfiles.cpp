// The Win32 file calls on kernel paths: devices, drive letters and UNC names become
// requests to the kernel process; their UTF-16 forms on local paths go to the local calls.
#include "ntfiles.h"

#include <cstring>
#include <vector>

#include <hvxbyteorder.h>
#include <hvxkernelproto.h>

#include "hvxtext.h"
#include "kernelclient.h"
#include "winternl.h"

namespace hvx::win32::detail {
namespace {

using namespace hvx::kernelproto;
using hvx::byteorder::getLe32;
using hvx::byteorder::getLe64;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

// NT create dispositions and options (the values the kernel takes).
constexpr DWORD kOpen = 1, kCreate = 2, kOpenIf = 3, kOverwrite = 4, kOverwriteIf = 5;
constexpr DWORD kOptDirectory = 0x1, kOptWriteThrough = 0x2, kOptSequential = 0x4, kOptNoBuffering = 0x8,
                kOptSyncNonAlert = 0x20, kOptNonDirectory = 0x40, kOptRandom = 0x800, kOptDeleteOnClose = 0x1000,
                kOptBackup = 0x4000;
constexpr DWORD kFileOpened = 1, kFileOverwritten = 3;
// Information classes.
constexpr DWORD kBothDirectory = 3, kBasic = 4, kStandard = 5, kRename = 10, kDisposition = 13, kPosition = 14,
                kEndOfFile = 20;
constexpr DWORD kFsVolume = 1, kFsSize = 3, kFsAttribute = 5;

struct KernelFileObject : HandleObject {
  KernelFileObject() : HandleObject(Kind::KernelFile) {}
  ~KernelFileObject() override {
    KernelMessage m;
    m.u32(handle);
    kernelCall(OP_CLOSE, m);
  }
  std::uint32_t handle = 0;
};

struct KernelSearchObject : HandleObject {
  KernelSearchObject() : HandleObject(Kind::KernelSearch) {}
  std::shared_ptr<KernelFileObject> directory;
  std::u16string pattern;
  std::vector<std::uint8_t> entries;
  std::size_t next = 0;  // offset of the next entry in `entries`, or entries.size()
  bool done = false;
};

// A Win32 search over local files answered in UTF-16: FindFirstFileA's handle is kept.
bool failWith(NTSTATUS s) {
  setError(RtlNtStatusToDosError(s));
  return false;
}

std::uint32_t handleOf(HandleObject& o) { return static_cast<KernelFileObject&>(o).handle; }

// The "no kernel" answer as Windows would give it for this kind of path.
NTSTATUS missingKernelStatus(std::u16string_view ntPath) {
  if (ntPath.rfind(u"\\??\\UNC\\", 0) == 0) return STATUS_BAD_NETWORK_PATH;
  if (ntPath.size() >= 6 && ntPath[5] == u':') return STATUS_OBJECT_PATH_NOT_FOUND;
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

KernelReply openKernel(const std::u16string& ntPath, DWORD access, DWORD attributes, DWORD share, DWORD disposition,
                       DWORD options) {
  KernelMessage m;
  m.u32(access).u32(attributes).u32(share).u32(disposition).u32(options).u64(0);
  m.u32(static_cast<std::uint32_t>(ntPath.size() * 2)).text(ntPath);
  KernelReply r = kernelCall(OP_CREATE, m);
  if (r.status == kNoKernel) r.status = missingKernelStatus(ntPath);
  if (NT_SUCCESS(r.status) && r.body.size() < 4) r.status = STATUS_UNSUCCESSFUL;
  return r;
}

std::shared_ptr<KernelFileObject> openPath(std::u16string_view win32Path, DWORD access, DWORD options, NTSTATUS* status,
                                           DWORD disposition = kOpen) {
  auto nt = kernelPath(win32Path);
  if (!nt) {
    *status = STATUS_NOT_IMPLEMENTED;
    return nullptr;
  }
  KernelReply r = openKernel(*nt, access | SYNCHRONIZE, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             disposition, options | kOptSyncNonAlert);
  *status = r.status;
  if (!NT_SUCCESS(r.status)) return nullptr;
  auto f = std::make_shared<KernelFileObject>();
  f->handle = getLe32(r.body.data(), 0);
  return f;
}

KernelReply queryInformation(std::uint32_t handle, DWORD infoClass, DWORD length, bool volume = false) {
  KernelMessage m;
  m.u32(handle).u32(infoClass).u32(length);
  return kernelCall(volume ? OP_QUERY_VOLUME : OP_QUERY_INFORMATION, m);
}

NTSTATUS setInformation(std::uint32_t handle, DWORD infoClass, const std::vector<std::uint8_t>& data) {
  KernelMessage m;
  m.u32(handle).u32(infoClass).u32(static_cast<std::uint32_t>(data.size())).bytes(data.data(), data.size());
  return kernelCall(OP_SET_INFORMATION, m).status;
}

FILETIME fileTime(const std::uint8_t* p, std::size_t offset) {
  std::uint64_t v = getLe64(p, offset);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

std::uint64_t timeValue(const FILETIME* t) {
  return t ? (static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime : 0;
}

// The basic and standard records of an open file.
bool basicAndStandard(std::uint32_t handle, std::vector<std::uint8_t>* basic, std::vector<std::uint8_t>* standard) {
  KernelReply b = queryInformation(handle, kBasic, 40);
  if (!NT_SUCCESS(b.status) || b.body.size() < 36)
    return failWith(NT_SUCCESS(b.status) ? STATUS_UNSUCCESSFUL : b.status);
  KernelReply s = queryInformation(handle, kStandard, 24);
  if (!NT_SUCCESS(s.status) || s.body.size() < 22)
    return failWith(NT_SUCCESS(s.status) ? STATUS_UNSUCCESSFUL : s.status);
  *basic = std::move(b.body);
  *standard = std::move(s.body);
  return true;
}

std::uint64_t position(HandleObject& file, NTSTATUS* status) {
  KernelReply r = queryInformation(handleOf(file), kPosition, 8);
  *status = NT_SUCCESS(r.status) && r.body.size() < 8 ? STATUS_UNSUCCESSFUL : r.status;
  return NT_SUCCESS(*status) ? getLe64(r.body.data(), 0) : 0;
}

std::uint64_t endOfFile(HandleObject& file, NTSTATUS* status) {
  KernelReply r = queryInformation(handleOf(file), kStandard, 24);
  *status = NT_SUCCESS(r.status) && r.body.size() < 16 ? STATUS_UNSUCCESSFUL : r.status;
  return NT_SUCCESS(*status) ? getLe64(r.body.data(), 8) : 0;
}

BOOL transfer(HandleObject& file, bool reading, std::uint8_t* buffer, DWORD length, LPDWORD done,
              LPOVERLAPPED overlapped) {
  DWORD total = 0;
  std::uint64_t offset =
      overlapped ? (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset : 0;
  do {
    DWORD piece = length - total < kMaxTransfer ? length - total : kMaxTransfer;
    KernelMessage m;
    m.u32(handleOf(file)).u32(piece).u32(overlapped ? 1 : 0).u64(offset + total).u32(0);
    if (!reading) m.bytes(buffer + total, piece);
    KernelReply r = kernelCall(reading ? OP_READ : OP_WRITE, m);
    if (reading && r.status == STATUS_END_OF_FILE) break;
    if (!NT_SUCCESS(r.status)) {
      if (done) *done = total;
      return failWith(r.status);
    }
    DWORD n = r.information > piece ? piece : r.information;
    if (reading) {
      if (r.body.size() < n) n = static_cast<DWORD>(r.body.size());
      if (n) std::memcpy(buffer + total, r.body.data(), n);
    }
    total += n;
    if (n < piece) break;
  } while (total < length);
  if (done) *done = total;
  if (overlapped) overlapped->InternalHigh = total;
  setError(ERROR_SUCCESS);
  return TRUE;
}

DWORD toDisposition(DWORD win32) {
  switch (win32) {
    case CREATE_NEW: return kCreate;
    case CREATE_ALWAYS: return kOverwriteIf;
    case OPEN_EXISTING: return kOpen;
    case OPEN_ALWAYS: return kOpenIf;
    case TRUNCATE_EXISTING: return kOverwrite;
    default: return 0xFFFFFFFFu;
  }
}

std::uint32_t control(HandleObject& file, bool fileSystem, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                      DWORD outLength, NTSTATUS* status) {
  KernelMessage m;
  bool neither = (code & 3u) == 3u;
  auto address = [](const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
  auto above = [](const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 32) != 0; };
  if (neither && ((inLength && above(in)) || (outLength && above(out)))) {
    *status = STATUS_ACCESS_VIOLATION;  // not in the arena, which lies below 4 GB
    return 0;
  }
  if (!neither && (inLength > kMaxTransfer || outLength > kMaxTransfer)) {
    *status = STATUS_INVALID_PARAMETER;
    return 0;
  }
  m.u32(handleOf(file)).u32(code).u32(neither ? address(in) : 0).u32(inLength).u32(neither ? address(out) : 0);
  m.u32(outLength).u32(neither ? 0 : 1);
  if (!neither) m.bytes(in, inLength);
  KernelReply r = kernelCall(fileSystem ? OP_FS_CONTROL : OP_DEVICE_CONTROL, m);
  *status = r.status;
  if (!neither && out) {
    std::size_t n = r.body.size() < outLength ? r.body.size() : outLength;
    if (n) std::memcpy(out, r.body.data(), n);
  }
  return r.information;
}

ObjectPtr kernelObject(HANDLE h) {
  ObjectPtr o = lookupHandle(h);
  if (!o || o->kind != Kind::KernelFile) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

void copyName(WCHAR* target, std::size_t room, std::u16string_view name) {
  std::size_t n = name.size() < room - 1 ? name.size() : room - 1;
  std::memcpy(target, name.data(), n * 2);
  target[n] = 0;
}

// Fills a find record from a FILE_BOTH_DIR_INFORMATION entry (bounds checked).
bool fillFromEntry(const std::vector<std::uint8_t>& e, std::size_t at, LPWIN32_FIND_DATAW data) {
  if (at + 94 > e.size()) return false;
  const std::uint8_t* p = e.data() + at;
  std::uint32_t nameLength = getLe32(p, 60);
  if (at + 94 + nameLength > e.size()) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = getLe32(p, 56);
  data->ftCreationTime = fileTime(p, 8);
  data->ftLastAccessTime = fileTime(p, 16);
  data->ftLastWriteTime = fileTime(p, 24);
  std::uint64_t size = getLe64(p, 40);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  std::u16string name(nameLength / 2, u'\0');
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(hvx::byteorder::getLe16(p, 94 + 2 * i));
  copyName(data->cFileName, MAX_PATH, name);
  std::uint8_t shortLength = p[68];
  std::u16string shortName(shortLength / 2 <= 12 ? shortLength / 2 : 12, u'\0');
  for (std::size_t i = 0; i < shortName.size(); ++i)
    shortName[i] = static_cast<char16_t>(hvx::byteorder::getLe16(p, 70 + 2 * i));
  copyName(data->cAlternateFileName, 14, shortName);
  return true;
}

// The next entry of a kernel search, asking the kernel for more when the buffer is used up.
bool nextEntry(KernelSearchObject& s, bool restart, LPWIN32_FIND_DATAW data) {
  for (;;) {
    if (s.next < s.entries.size()) {
      std::size_t at = s.next;
      if (at + 4 > s.entries.size()) return failWith(STATUS_UNSUCCESSFUL);
      std::uint32_t step = getLe32(s.entries.data(), at);
      s.next = step == 0 ? s.entries.size() : at + step;
      if (!fillFromEntry(s.entries, at, data)) return failWith(STATUS_UNSUCCESSFUL);
      return true;
    }
    if (s.done) return failWith(STATUS_NO_MORE_FILES);
    KernelMessage m;
    m.u32(s.directory->handle).u32(kBothDirectory).u32(16384).u32(restart ? 1 : 0).u32(0);
    m.u32(static_cast<std::uint32_t>(s.pattern.size() * 2)).text(s.pattern);
    KernelReply r = kernelCall(OP_QUERY_DIRECTORY, m);
    restart = false;
    if (!NT_SUCCESS(r.status) || r.body.empty()) {
      s.done = true;
      return failWith(r.status == STATUS_NO_MORE_FILES || NT_SUCCESS(r.status) ? STATUS_NO_MORE_FILES : r.status);
    }
    s.entries = std::move(r.body);
    s.next = 0;
  }
}

// Runs an operation on a kernel path opened for it: the file is closed afterwards.
template <class Body>
BOOL onPath(LPCWSTR path, DWORD access, DWORD options, Body body) {
  NTSTATUS s;
  auto f = openPath(path, access, options, &s);
  if (!f) return failWith(s);
  return body(*f);
}

std::u16string wideOf(LPCWSTR s) {
  std::u16string r;
  if (s)
    while (*s) r.push_back(*s++);
  return r;
}

}  // namespace

std::u16string widen(std::string_view s) { return hvx::win32::utf16FromUtf8(s); }

std::string narrow(std::u16string_view s) { return hvx::win32::utf8FromUtf16(s); }

std::optional<std::u16string> kernelPath(std::u16string_view path) {
  auto sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  std::u16string p(path);
  for (auto& c : p)
    if (c == u'/') c = u'\\';
  if (p.size() >= 4 && sep(path[0]) && sep(path[1]) && (p[2] == u'.' || p[2] == u'?') && p[3] == u'\\') {
    std::u16string rest = p.substr(4);
    std::u16string lower;
    for (char16_t c : rest.substr(0, 9)) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    if (lower == u"mailslot\\" || rest.empty()) return std::nullopt;
    return u"\\??\\" + rest;
  }
  if (p.size() >= 3 && p[0] == u'\\' && p[1] == u'\\' && p[2] != u'\\') return u"\\??\\UNC\\" + p.substr(2);
  bool letter = p.size() >= 2 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':';
  if (letter && (p.size() == 2 || p[2] == u'\\')) {
    std::u16string drive = p.substr(0, 2);
    if (drive[0] >= u'a') drive[0] = static_cast<char16_t>(drive[0] - 32);
    return u"\\??\\" + drive + (p.size() == 2 ? u"\\" : p.substr(2));
  }
  return std::nullopt;
}

HANDLE kernelCreateFile(std::u16string_view, const std::u16string& ntPath, DWORD access, DWORD share, DWORD disposition,
                        DWORD flags) {
  if (flags & FILE_FLAG_OVERLAPPED) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
  }
  DWORD nt = toDisposition(disposition);
  if (nt == 0xFFFFFFFFu) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD options = kOptSyncNonAlert;
  options |= (flags & FILE_FLAG_BACKUP_SEMANTICS) ? kOptBackup : kOptNonDirectory;
  if (flags & FILE_FLAG_WRITE_THROUGH) options |= kOptWriteThrough;
  if (flags & FILE_FLAG_NO_BUFFERING) options |= kOptNoBuffering;
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) options |= kOptDeleteOnClose;
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= kOptSequential;
  if (flags & FILE_FLAG_RANDOM_ACCESS) options |= kOptRandom;
  KernelReply r = openKernel(ntPath, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, flags & 0x7FFFu, share, nt, options);
  if (r.status == STATUS_OBJECT_NAME_COLLISION) {
    // A file that is already there, as CreateFile reports it (a directory call says 183).
    setError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!NT_SUCCESS(r.status)) {
    failWith(r.status);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<KernelFileObject>();
  f->handle = getLe32(r.body.data(), 0);
  HANDLE h = insertHandle(f);
  bool existed = (disposition == CREATE_ALWAYS && r.information == kFileOverwritten) ||
                 (disposition == OPEN_ALWAYS && r.information == kFileOpened);
  setError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL kernelReadFile(HandleObject& file, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped) {
  return transfer(file, true, static_cast<std::uint8_t*>(buffer), length, done, overlapped);
}

BOOL kernelWriteFile(HandleObject& file, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED overlapped) {
  return transfer(file, false, static_cast<std::uint8_t*>(const_cast<void*>(buffer)), length, done, overlapped);
}

BOOL kernelFlush(HandleObject& file) {
  KernelMessage m;
  m.u32(handleOf(file));
  NTSTATUS s = kernelCall(OP_FLUSH, m).status;
  return NT_SUCCESS(s) ? TRUE : failWith(s);
}

DWORD kernelGetFileSize(HandleObject& file, LPDWORD high) {
  NTSTATUS s;
  std::uint64_t size = endOfFile(file, &s);
  if (!NT_SUCCESS(s)) {
    failWith(s);
    return INVALID_FILE_SIZE;
  }
  if (high) *high = static_cast<DWORD>(size >> 32);
  setError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

DWORD kernelSetFilePointer(HandleObject& file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  std::int64_t move =
      distanceHigh ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                               static_cast<DWORD>(distance))
                   : distance;
  NTSTATUS s = STATUS_SUCCESS;
  std::int64_t base = 0;
  if (moveMethod == FILE_CURRENT)
    base = static_cast<std::int64_t>(position(file, &s));
  else if (moveMethod == FILE_END)
    base = static_cast<std::int64_t>(endOfFile(file, &s));
  else if (moveMethod != FILE_BEGIN)
    s = STATUS_INVALID_PARAMETER;
  if (!NT_SUCCESS(s)) {
    failWith(s);
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t target = base + move;
  if (target < 0) {
    setError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  std::vector<std::uint8_t> record(8);
  putLe64(record.data(), 0, static_cast<std::uint64_t>(target));
  s = setInformation(handleOf(file), kPosition, record);
  if (!NT_SUCCESS(s)) {
    failWith(s);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(target) >> 32);
  setError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL kernelSetEndOfFile(HandleObject& file) {
  NTSTATUS s;
  std::uint64_t at = position(file, &s);
  if (!NT_SUCCESS(s)) return failWith(s);
  std::vector<std::uint8_t> record(8);
  putLe64(record.data(), 0, at);
  s = setInformation(handleOf(file), kEndOfFile, record);
  if (!NT_SUCCESS(s)) return failWith(s);
  setError(ERROR_SUCCESS);
  return TRUE;
}

NTSTATUS kernelQueryInformation(HandleObject& file, bool volume, ULONG infoClass, PVOID buffer, ULONG length,
                                std::uint32_t* information) {
  if (length > kMaxTransfer || (length && !buffer)) return STATUS_INVALID_PARAMETER;
  KernelReply r = queryInformation(handleOf(file), infoClass, length, volume);
  std::size_t n = r.body.size() < length ? r.body.size() : length;
  if (n) std::memcpy(buffer, r.body.data(), n);
  *information = r.information;
  return r.status;
}

NTSTATUS kernelSetInformation(HandleObject& file, ULONG infoClass, const void* buffer, ULONG length,
                              std::uint32_t* information) {
  if (length > kMaxTransfer || (length && !buffer)) return STATUS_INVALID_PARAMETER;
  KernelMessage m;
  m.u32(handleOf(file)).u32(infoClass).u32(length).bytes(buffer, length);
  KernelReply r = kernelCall(OP_SET_INFORMATION, m);
  *information = r.information;
  return r.status;
}

// Used by the NT native calls (ntdll.cpp).
std::uint32_t kernelTransferNt(HandleObject& file, bool reading, std::uint8_t* buffer, DWORD length,
                               const std::int64_t* offset, DWORD key, NTSTATUS* status) {
  if (length > kMaxTransfer) {
    *status = STATUS_INVALID_PARAMETER;
    return 0;
  }
  KernelMessage m;
  m.u32(handleOf(file)).u32(length).u32(offset ? 1 : 0).u64(offset ? static_cast<std::uint64_t>(*offset) : 0).u32(key);
  if (!reading) m.bytes(buffer, length);
  KernelReply r = kernelCall(reading ? OP_READ : OP_WRITE, m);
  *status = r.status;
  std::uint32_t n = r.information > length ? length : r.information;
  if (reading) {
    if (r.body.size() < n) n = static_cast<std::uint32_t>(r.body.size());
    if (n) std::memcpy(buffer, r.body.data(), n);
  }
  return n;
}

std::uint32_t kernelControl(HandleObject& file, bool fileSystem, DWORD code, LPVOID in, DWORD inLength, LPVOID out,
                            DWORD outLength, NTSTATUS* status) {
  return control(file, fileSystem, code, in, inLength, out, outLength, status);
}

HANDLE kernelOpenNt(const std::u16string& ntPath, DWORD access, DWORD share, DWORD options, NTSTATUS* status,
                    std::uint32_t* action) {
  KernelReply r = openKernel(ntPath, access, 0, share, kOpen, options);
  *status = r.status;
  *action = r.information;
  if (!NT_SUCCESS(r.status)) return nullptr;
  auto f = std::make_shared<KernelFileObject>();
  f->handle = getLe32(r.body.data(), 0);
  return insertHandle(f);
}

}  // namespace hvx::win32::detail

namespace hvx::win32 {

std::u16string utf16FromUtf8(std::string_view s) {
  std::u16string r;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      r.push_back(c);
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      r.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      r.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
      i += 3;
    } else {
      r.push_back(u'?');
      i += 1;
    }
  }
  return r;
}

std::string utf8FromUtf16(std::u16string_view s) {
  std::string r;
  for (char16_t c : s) {
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xE0 | (c >> 12));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

}  // namespace hvx::win32

using namespace hvx::win32::detail;

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  std::u16string name = wideOf(fileName);
  if (auto nt = kernelPath(name))
    return kernelCreateFile(name, *nt, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  return CreateFileA(narrow(name).c_str(), desiredAccess, shareMode, attributes, creationDisposition,
                     flagsAndAttributes, templateFile);
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                            DWORD outputLength, LPDWORD bytesReturned, LPOVERLAPPED overlapped) {
  if (bytesReturned) *bytesReturned = 0;
  if (overlapped) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  ObjectPtr o = kernelObject(device);
  if (!o) return FALSE;
  NTSTATUS s;
  std::uint32_t n = control(*o, false, code, input, inputLength, output, outputLength, &s);
  if (bytesReturned) *bytesReturned = NT_ERROR(s) ? 0 : n;
  if (!NT_SUCCESS(s)) return failWith(s);
  setError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  LONG high = distance.HighPart;
  DWORD low = SetFilePointer(file, static_cast<LONG>(distance.LowPart), &high, moveMethod);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return FALSE;
  if (newPosition) newPosition->QuadPart = (static_cast<LONGLONG>(high) << 32) | low;
  return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
  size->QuadPart = (static_cast<LONGLONG>(high) << 32) | low;
  return TRUE;
}

static BOOL lockCall(HANDLE file, std::uint8_t minor, std::uint8_t flags, DWORD lengthLow, DWORD lengthHigh,
                     LPOVERLAPPED overlapped) {
  ObjectPtr o = kernelObject(file);
  if (!o) return FALSE;
  if (!overlapped) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KernelMessage m;
  m.u32(handleOf(*o)).u32(minor).u32(flags);
  m.u64((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
  m.u64((static_cast<std::uint64_t>(lengthHigh) << 32) | lengthLow).u32(0);
  NTSTATUS s = kernelCall(OP_LOCK, m).status;
  return NT_SUCCESS(s) ? TRUE : failWith(s);
}

BOOL WINAPI LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD lengthLow, DWORD lengthHigh, LPOVERLAPPED overlapped) {
  std::uint8_t sl = ((flags & LOCKFILE_FAIL_IMMEDIATELY) ? 1 : 0) | ((flags & LOCKFILE_EXCLUSIVE_LOCK) ? 2 : 0);
  return lockCall(file, 1, sl, lengthLow, lengthHigh, overlapped);
}

BOOL WINAPI UnlockFileEx(HANDLE file, DWORD, DWORD lengthLow, DWORD lengthHigh, LPOVERLAPPED overlapped) {
  return lockCall(file, 2, 0, lengthLow, lengthHigh, overlapped);
}

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  ObjectPtr o = kernelObject(file);
  if (!o) return FALSE;
  std::vector<std::uint8_t> basic, standard;
  if (!basicAndStandard(handleOf(*o), &basic, &standard)) return FALSE;
  std::memset(information, 0, sizeof *information);
  information->dwFileAttributes = getLe32(basic.data(), 32);
  information->ftCreationTime = fileTime(basic.data(), 0);
  information->ftLastAccessTime = fileTime(basic.data(), 8);
  information->ftLastWriteTime = fileTime(basic.data(), 16);
  std::uint64_t size = getLe64(standard.data(), 8);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = getLe32(standard.data(), 16);
  return TRUE;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || !information) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* data = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(information);
  std::u16string name = wideOf(fileName);
  if (!kernelPath(name)) {
    DWORD a = GetFileAttributesA(narrow(name).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return FALSE;
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = a;
    return TRUE;
  }
  return onPath(fileName, FILE_READ_ATTRIBUTES, kOptBackup, [&](KernelFileObject& f) -> BOOL {
    std::vector<std::uint8_t> basic, standard;
    if (!basicAndStandard(f.handle, &basic, &standard)) return FALSE;
    data->dwFileAttributes = getLe32(basic.data(), 32);
    data->ftCreationTime = fileTime(basic.data(), 0);
    data->ftLastAccessTime = fileTime(basic.data(), 8);
    data->ftLastWriteTime = fileTime(basic.data(), 16);
    std::uint64_t size = getLe64(standard.data(), 8);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
  });
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

static BOOL setBasic(std::uint32_t handle, const FILETIME* creation, const FILETIME* access, const FILETIME* write,
                     DWORD attributes) {
  std::vector<std::uint8_t> record(40, 0);
  putLe64(record.data(), 0, timeValue(creation));
  putLe64(record.data(), 8, timeValue(access));
  putLe64(record.data(), 16, timeValue(write));
  putLe32(record.data(), 32, attributes);
  NTSTATUS s = setInformation(handle, kBasic, record);
  return NT_SUCCESS(s) ? TRUE : failWith(s);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  std::u16string name = wideOf(fileName);
  if (!kernelPath(name)) return SetFileAttributesA(narrow(name).c_str(), attributes);
  // FILE_ATTRIBUTE_NORMAL alone is sent as itself; 0 would mean "leave the attributes".
  return onPath(fileName, FILE_WRITE_ATTRIBUTES, kOptBackup, [&](KernelFileObject& f) {
    return setBasic(f.handle, nullptr, nullptr, nullptr, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
  });
}

BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  ObjectPtr o = kernelObject(file);
  if (!o) return FALSE;
  return setBasic(handleOf(*o), creation, lastAccess, lastWrite, 0);
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName) {
  std::u16string name = wideOf(fileName);
  if (!kernelPath(name)) return DeleteFileA(narrow(name).c_str());
  return onPath(fileName, DELETE, kOptNonDirectory, [](KernelFileObject& f) -> BOOL {
    NTSTATUS s = setInformation(f.handle, kDisposition, std::vector<std::uint8_t>{1});
    return NT_SUCCESS(s) ? TRUE : failWith(s);
  });
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName) {
  std::u16string name = wideOf(pathName);
  if (!kernelPath(name)) return RemoveDirectoryA(narrow(name).c_str());
  return onPath(pathName, DELETE, kOptDirectory, [](KernelFileObject& f) -> BOOL {
    NTSTATUS s = setInformation(f.handle, kDisposition, std::vector<std::uint8_t>{1});
    return NT_SUCCESS(s) ? TRUE : failWith(s);
  });
}

BOOL WINAPI MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
  std::u16string from = wideOf(existingName), to = wideOf(newName);
  auto target = kernelPath(to);
  if (!kernelPath(from) && !target) return MoveFileA(narrow(from).c_str(), narrow(to).c_str());
  if (!kernelPath(from) || !target) {
    setError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return onPath(existingName, DELETE, 0, [&](KernelFileObject& f) -> BOOL {
    // FILE_RENAME_INFORMATION as the 32-bit system lays it out: replace flag, root handle, length, name.
    std::vector<std::uint8_t> record(12 + target->size() * 2, 0);
    putLe32(record.data(), 8, static_cast<std::uint32_t>(target->size() * 2));
    for (std::size_t i = 0; i < target->size(); ++i) hvx::byteorder::putLe16(record.data(), 12 + 2 * i, (*target)[i]);
    NTSTATUS s = setInformation(f.handle, kRename, record);
    return NT_SUCCESS(s) ? TRUE : failWith(s);
  });
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES attributes) {
  std::u16string name = wideOf(pathName);
  if (!kernelPath(name)) return CreateDirectoryA(narrow(name).c_str(), attributes);
  NTSTATUS s;
  auto f = openPath(name, FILE_LIST_DIRECTORY, kOptDirectory, &s, kCreate);
  return f ? TRUE : failWith(s);
}

HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  std::u16string name = wideOf(fileName);
  if (!kernelPath(name)) {
    WIN32_FIND_DATAA a;
    HANDLE h = FindFirstFileA(narrow(name).c_str(), &a);
    if (h == INVALID_HANDLE_VALUE) return h;
    std::memcpy(findData, &a, offsetof(WIN32_FIND_DATAA, cFileName));
    copyName(findData->cFileName, MAX_PATH, widen(a.cFileName));
    copyName(findData->cAlternateFileName, 14, widen(a.cAlternateFileName));
    return h;
  }
  std::size_t cut = name.find_last_of(u"\\/");
  if (cut == std::u16string::npos || cut + 1 >= name.size()) {
    setError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<KernelSearchObject>();
  search->pattern = name.substr(cut + 1);
  NTSTATUS s;
  search->directory = openPath(name.substr(0, cut + 1), FILE_LIST_DIRECTORY, kOptDirectory, &s);
  if (!search->directory) {
    failWith(s);
    return INVALID_HANDLE_VALUE;
  }
  if (!nextEntry(*search, true, findData)) {
    if (GetLastError() == ERROR_NO_MORE_FILES) setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return insertHandle(search);
}

BOOL WINAPI FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW findData) {
  ObjectPtr o = lookupHandle(search);
  if (o && o->kind == Kind::KernelSearch) return nextEntry(static_cast<KernelSearchObject&>(*o), false, findData);
  WIN32_FIND_DATAA a;
  if (!FindNextFileA(search, &a)) return FALSE;
  std::memcpy(findData, &a, offsetof(WIN32_FIND_DATAA, cFileName));
  copyName(findData->cFileName, MAX_PATH, widen(a.cFileName));
  copyName(findData->cAlternateFileName, 14, widen(a.cAlternateFileName));
  return TRUE;
}

BOOL WINAPI GetVolumeInformationW(LPCWSTR rootPath, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                                  LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                                  DWORD fileSystemNameSize) {
  if (!kernelPath(wideOf(rootPath))) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  return onPath(rootPath, FILE_READ_ATTRIBUTES, kOptBackup, [&](KernelFileObject& f) -> BOOL {
    KernelReply v = queryInformation(f.handle, kFsVolume, 1024, true);
    if (NT_SUCCESS(v.status) && v.body.size() >= 18) {
      if (serialNumber) *serialNumber = getLe32(v.body.data(), 8);
      std::uint32_t n = getLe32(v.body.data(), 12);
      std::u16string label;
      for (std::uint32_t i = 0; i < n / 2 && 18 + 2 * i + 2 <= v.body.size(); ++i)
        label.push_back(static_cast<char16_t>(hvx::byteorder::getLe16(v.body.data(), 18 + 2 * i)));
      if (volumeName && volumeNameSize) copyName(volumeName, volumeNameSize, label);
    } else if (volumeName && volumeNameSize) {
      volumeName[0] = 0;
    }
    KernelReply a = queryInformation(f.handle, kFsAttribute, 1024, true);
    if (!NT_SUCCESS(a.status) || a.body.size() < 12)
      return failWith(NT_SUCCESS(a.status) ? STATUS_UNSUCCESSFUL : a.status);
    if (fileSystemFlags) *fileSystemFlags = getLe32(a.body.data(), 0);
    if (maximumComponentLength) *maximumComponentLength = getLe32(a.body.data(), 4);
    std::uint32_t n = getLe32(a.body.data(), 8);
    std::u16string fs;
    for (std::uint32_t i = 0; i < n / 2 && 12 + 2 * i + 2 <= a.body.size(); ++i)
      fs.push_back(static_cast<char16_t>(hvx::byteorder::getLe16(a.body.data(), 12 + 2 * i)));
    if (fileSystemName && fileSystemNameSize) copyName(fileSystemName, fileSystemNameSize, fs);
    return TRUE;
  });
}

BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                              LPDWORD totalClusters) {
  if (!kernelPath(wideOf(rootPath))) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  return onPath(rootPath, FILE_READ_ATTRIBUTES, kOptBackup, [&](KernelFileObject& f) -> BOOL {
    KernelReply r = queryInformation(f.handle, kFsSize, 24, true);
    if (!NT_SUCCESS(r.status) || r.body.size() < 24)
      return failWith(NT_SUCCESS(r.status) ? STATUS_UNSUCCESSFUL : r.status);
    auto clamp = [](std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(v); };
    if (totalClusters) *totalClusters = clamp(getLe64(r.body.data(), 0));
    if (freeClusters) *freeClusters = clamp(getLe64(r.body.data(), 8));
    if (sectorsPerCluster) *sectorsPerCluster = getLe32(r.body.data(), 16);
    if (bytesPerSector) *bytesPerSector = getLe32(r.body.data(), 20);
    return TRUE;
  });
}

BOOL WINAPI DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath) {
  std::u16string name = wideOf(deviceName), target = wideOf(targetPath);
  KernelMessage m;
  m.u32(flags & ~DDD_NO_BROADCAST_SYSTEM).u32(static_cast<std::uint32_t>(name.size() * 2));
  m.u32(static_cast<std::uint32_t>(target.size() * 2)).text(name).text(target);
  NTSTATUS s = kernelCall(OP_DEFINE_DOS_DEVICE, m).status;
  if (s == kNoKernel) s = STATUS_OBJECT_PATH_NOT_FOUND;
  return NT_SUCCESS(s) ? TRUE : failWith(s);
}

DWORD WINAPI QueryDosDeviceW(LPCWSTR deviceName, LPWSTR targetPath, DWORD maxCharacters) {
  std::u16string name = wideOf(deviceName);
  KernelMessage m;
  m.u32(static_cast<std::uint32_t>(name.size() * 2)).text(name);
  KernelReply r = kernelCall(OP_QUERY_DOS_DEVICE, m);
  if (r.status == kNoKernel) r.status = STATUS_OBJECT_NAME_NOT_FOUND;
  if (!NT_SUCCESS(r.status)) {
    failWith(r.status);
    return 0;
  }
  DWORD n = static_cast<DWORD>(r.body.size() / 2);
  if (n > maxCharacters || !targetPath) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (DWORD i = 0; i < n; ++i) targetPath[i] = static_cast<WCHAR>(hvx::byteorder::getLe16(r.body.data(), 2 * i));
  setError(ERROR_SUCCESS);
  return n;
}

}  // extern "C"
