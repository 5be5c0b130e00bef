// The file-system calls the provider makes on remote names (ANSI, as the Windows 95 router's
// file system takes them), behind a port tests can replace.
#pragma once

#include <windows.h>

namespace hvx::np9 {

class RemoteFiles {
 public:
  virtual ~RemoteFiles() = default;
  virtual DWORD getAttributes(const char* name) = 0;
  virtual HANDLE findFirst(const char* pattern, WIN32_FIND_DATAA* data) = 0;
  virtual BOOL findNext(HANDLE search, WIN32_FIND_DATAA* data) = 0;
  virtual BOOL findClose(HANDLE search) = 0;
};

// The calls of this process (GetFileAttributesA and the Find functions unless replaced). Null
// restores the real ones.
RemoteFiles& remoteFiles();
void setRemoteFiles(RemoteFiles* replacement);

}  // namespace hvx::np9
