// The file-system calls on remote names.
#include "remotefiles.h"

#include <atomic>

namespace hvx::np9 {

namespace {

class SystemFiles final : public RemoteFiles {
 public:
  DWORD getAttributes(const char* name) override { return GetFileAttributesA(name); }
  HANDLE findFirst(const char* pattern, WIN32_FIND_DATAA* data) override { return FindFirstFileA(pattern, data); }
  BOOL findNext(HANDLE search, WIN32_FIND_DATAA* data) override { return FindNextFileA(search, data); }
  BOOL findClose(HANDLE search) override { return FindClose(search); }
};

SystemFiles systemFiles;
std::atomic<RemoteFiles*> current{&systemFiles};

}  // namespace

RemoteFiles& remoteFiles() { return *current.load(); }

void setRemoteFiles(RemoteFiles* replacement) { current.store(replacement ? replacement : &systemFiles); }

}  // namespace hvx::np9
