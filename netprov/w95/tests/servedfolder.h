// A fixture for the enumeration and resource entries: the provider test fixture with systems
// configured and a folder of the workstation root served as the remote resource "\\SYS\SHARE"
// through the provider's file calls. Each file call is logged with the server touch that came
// just before it, if any.
#pragma once

#include <string>
#include <vector>

#include "fakevxd.h"
#include "remotefiles.h"

namespace np9test {

// The remote resource the folder stands for.
inline constexpr const char* kServed = "\\\\SYS\\SHARE";

// "attributes <name>" or "find <pattern>", followed by " after touch <server>" when the VxD's
// last call was VXD_RDR_TOUCH_SERVER.
using FileCallLog = std::vector<std::string>;

// Names below kServed are the folder; every other name is found nowhere.
class ServedFiles : public hvx::np9::RemoteFiles {
 public:
  ServedFiles(const FakeVxd& vxd, FileCallLog& log) : vxd_(vxd), log_(log) {}
  void serve(std::string folder) { folder_ = std::move(folder); }

  DWORD getAttributes(const char* name) override;
  HANDLE findFirst(const char* pattern, WIN32_FIND_DATAA* data) override;
  BOOL findNext(HANDLE search, WIN32_FIND_DATAA* data) override { return FindNextFileA(search, data); }
  BOOL findClose(HANDLE search) override { return FindClose(search); }

 private:
  std::string local(const char* name) const;
  void note(const std::string& call);
  const FakeVxd& vxd_;
  FileCallLog& log_;
  std::string folder_;
};

class ServedFolderTest : public ProviderTest95 {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The file calls logged since the last look, and the log emptied.
  FileCallLog takeFileCalls();

  std::string folder_;
  FileCallLog fileCalls_;
  ServedFiles files_{fake_, fileCalls_};
};

}  // namespace np9test
