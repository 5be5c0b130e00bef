// Files and directory searches: CreateFileA (files and mailslot write ends), ReadFile,
// WriteFile, file size and position, attributes, and FindFirstFileA / FindNextFileA.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"
#include "mailslot.h"
#include "ntfiles.h"

namespace hvx::win32::detail {
namespace {

struct FileObject : HandleObject {
  FileObject() : HandleObject(Kind::File) {}
  ~FileObject() override {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
};

struct SearchObject : HandleObject {
  SearchObject() : HandleObject(Kind::Search) {}
  std::string dir;
  std::vector<std::string> names;
  std::size_t next = 0;
};

constexpr std::uint64_t kEpochDifference = 116444736000000000ull;  // 1601 to 1970 in 100 ns

FILETIME toFileTime(const timespec& t) {
  std::uint64_t v = kEpochDifference + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
                    static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

DWORD attributesOf(const struct stat& st, const std::string& name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Windows wildcards: '*' any run, '?' any one character (or none at the end or before a dot),
// compared without case; "*.*" matches every name.
bool matches(const char* p, const char* n) {
  if (*p == '\0') return *n == '\0';
  if (*p == '*') {
    if (p[1] == '.' && p[2] == '*' && p[3] == '\0') return true;
    for (const char* s = n;; ++s) {
      if (matches(p + 1, s)) return true;
      if (*s == '\0') return false;
    }
  }
  if (*p == '?') {
    if (*n == '\0' || *n == '.') return matches(p + 1, n) || (*n == '.' && matches(p + 1, n + 1));
    return matches(p + 1, n + 1);
  }
  if (*n == '\0' || fold(*p) != fold(*n)) return false;
  return matches(p + 1, n + 1);
}

bool fillFindData(const std::string& dir, const std::string& name, LPWIN32_FIND_DATAA data) {
  struct stat st;
  if (lstat((dir + "/" + name).c_str(), &st) != 0) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = attributesOf(st, name);
  data->ftCreationTime = toFileTime(st.st_ctim);
  data->ftLastAccessTime = toFileTime(st.st_atim);
  data->ftLastWriteTime = toFileTime(st.st_mtim);
  std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
  return true;
}

bool isDevicePath(std::string_view p) {
  return p.size() >= 4 && p[0] == '\\' && p[1] == '\\' && (p[2] == '.' || p[2] == '?') && p[3] == '\\';
}

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (fileName == nullptr || fileName[0] == '\0') {
    setError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view name(fileName);
  if (auto nt = kernelPath(widen(name)))
    return kernelCreateFile(widen(name), *nt, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  if (isDevicePath(name)) {
    if (name.size() > 13 && equalNoCase(name.substr(4, 9), "mailslot\\")) return openMailslotClient(fileName);
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (flagsAndAttributes & FILE_FLAG_OVERLAPPED) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return INVALID_HANDLE_VALUE;
  }
  bool read = (desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
  bool write = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  std::string path = hostPath(name);
  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!write) {
        setError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: setError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (existed && S_ISDIR(st.st_mode)) {
    setError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!checkSecurity(attributes)) return INVALID_HANDLE_VALUE;
  mode_t mode = modeFromSecurity(attributes, 0666);
  if (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) mode &= ~0222u;
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) {
    DWORD e = errno == EEXIST ? ERROR_FILE_EXISTS : errnoToWin32(errno);
    if (e == ERROR_FILE_NOT_FOUND && path.find('/') != std::string::npos) {
      std::string parent = path.substr(0, path.rfind('/'));
      struct stat pst;
      if (!parent.empty() && stat(parent.c_str(), &pst) != 0) e = ERROR_PATH_NOT_FOUND;
    }
    setError(e);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->canRead = read;
  file->canWrite = write;
  bool reportExisting = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  HANDLE h = insertHandle(file);
  setError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Moves `count` bytes between the file and `buffer`, at the OVERLAPPED offset when one is
// given (the file position stays) or at the file position otherwise. A read stops early at
// the end of the file; both retry after a signal.
static BOOL transferAll(int fd, void* buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped, bool writing) {
  DWORD total = 0;
  off_t offset =
      overlapped ? static_cast<off_t>((static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset)
                 : -1;
  while (total < count) {
    char* at = static_cast<char*>(buffer) + total;
    DWORD left = count - total;
    ssize_t n = writing ? (offset >= 0 ? pwrite(fd, at, left, offset + total) : write(fd, at, left))
                        : (offset >= 0 ? pread(fd, at, left, offset + total) : read(fd, at, left));
    if (n < 0) {
      if (errno == EINTR) continue;
      setErrorFromErrno();
      return FALSE;
    }
    if (n == 0 && !writing) break;
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  if (overlapped) overlapped->InternalHigh = total;
  return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  ObjectPtr o = lookupHandle(file);
  if (o && o->kind == Kind::MailslotServer) {
    return mailslotRead(static_cast<MailslotServer&>(*o), buffer, bytesToRead, bytesRead, nullptr);
  }
  if (o && o->kind == Kind::KernelFile) return kernelReadFile(*o, buffer, bytesToRead, bytesRead, overlapped);
  if (!o || o->kind != Kind::File) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& f = static_cast<FileObject&>(*o);
  if (!f.canRead) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return transferAll(f.fd, buffer, bytesToRead, bytesRead, overlapped, false);
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  ObjectPtr o = lookupHandle(file);
  if (o && o->kind == Kind::MailslotClient) {
    return mailslotWrite(static_cast<MailslotClient&>(*o), buffer, bytesToWrite, bytesWritten, nullptr);
  }
  if (o && o->kind == Kind::KernelFile) return kernelWriteFile(*o, buffer, bytesToWrite, bytesWritten, overlapped);
  if (!o || o->kind != Kind::File) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& f = static_cast<FileObject&>(*o);
  if (!f.canWrite) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return transferAll(f.fd, const_cast<void*>(buffer), bytesToWrite, bytesWritten, overlapped, true);
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  if (ObjectPtr k = lookupHandle(file); k && k->kind == Kind::KernelFile) return kernelFlush(*k);
  auto f = lookupAs<FileObject>(file, Kind::File);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fsync(f->fd) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  if (ObjectPtr k = lookupHandle(file); k && k->kind == Kind::KernelFile) return kernelGetFileSize(*k, fileSizeHigh);
  auto f = lookupAs<FileObject>(file, Kind::File);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    setErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  setError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  if (ObjectPtr k = lookupHandle(file); k && k->kind == Kind::KernelFile)
    return kernelSetFilePointer(*k, distance, distanceHigh, moveMethod);
  auto f = lookupAs<FileObject>(file, Kind::File);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t move =
      distanceHigh ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                               static_cast<DWORD>(distance))
                   : distance;
  int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
               : moveMethod == FILE_CURRENT ? SEEK_CUR
               : moveMethod == FILE_END     ? SEEK_END
                                            : -1;
  if (whence < 0) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t r = lseek(f->fd, static_cast<off_t>(move), whence);
  if (r < 0) {
    setError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errnoToWin32(errno));
    return INVALID_SET_FILE_POINTER;
  }
  std::uint64_t pos = static_cast<std::uint64_t>(r);
  if (distanceHigh) *distanceHigh = static_cast<LONG>(pos >> 32);
  setError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  if (ObjectPtr k = lookupHandle(file); k && k->kind == Kind::KernelFile) return kernelSetEndOfFile(*k);
  auto f = lookupAs<FileObject>(file, Kind::File);
  if (!f) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = hostPath(fileName);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    setError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = hostPath(fileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    setError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errnoToWin32(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  return attributesOf(st, base);
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes) {
  if (pathName == nullptr) {
    setError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!checkSecurity(attributes)) return FALSE;
  if (mkdir(hostPath(pathName).c_str(), modeFromSecurity(attributes, 0777)) != 0) {
    setError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : errnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr) {
    setError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (rmdir(hostPath(pathName).c_str()) != 0) {
    setError(errno == ENOENT ? ERROR_FILE_NOT_FOUND
             : errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
             : errno == ENOTDIR ? ERROR_DIRECTORY
                                : errnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName) {
  if (existingName == nullptr || newName == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = hostPath(existingName), to = hostPath(newName);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    setError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errnoToWin32(errno));
    return FALSE;
  }
  // rename() would replace the target; MoveFile never does.
  if (lstat(to.c_str(), &st) == 0) {
    setError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    setError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  if (fileName == nullptr) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = hostPath(fileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    setError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errnoToWin32(errno));
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr || findData == nullptr || fileName[0] == '\0') {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = hostPath(fileName);
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty()) {
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    setError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errnoToWin32(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<SearchObject>();
  search->dir = dir;
  while (dirent* e = readdir(d)) {
    if (matches(pattern.c_str(), e->d_name)) search->names.emplace_back(e->d_name);
  }
  closedir(d);
  while (search->next < search->names.size()) {
    if (fillFindData(dir, search->names[search->next++], findData)) return insertHandle(search);
  }
  setError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA findData) {
  auto s = lookupAs<SearchObject>(search, Kind::Search);
  if (!s || findData == nullptr) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  while (s->next < s->names.size()) {
    if (fillFindData(s->dir, s->names[s->next++], findData)) return TRUE;
  }
  setError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL WINAPI FindClose(HANDLE search) {
  ObjectPtr o = lookupHandle(search);
  if (!o || (o->kind != Kind::Search && o->kind != Kind::KernelSearch)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  removeHandle(search);
  return TRUE;
}

}  // extern "C"
