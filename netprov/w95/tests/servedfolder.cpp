// The served folder and the fixture of the enumeration and resource tests.
#include "servedfolder.h"

#include <cstring>

namespace np9test {

std::string ServedFiles::local(const char* name) const {
  const std::size_t n = std::strlen(kServed);
  if (std::strncmp(name, kServed, n) != 0) return "\\nowhere\\at\\all";
  return folder_ + (name + n);
}

void ServedFiles::note(const std::string& call) {
  const std::vector<VxdCall> calls = vxd_.calls();
  std::string entry = call;
  if (!calls.empty() && calls.back().code == hvx::vxd::VXD_RDR_TOUCH_SERVER) {
    const std::vector<std::uint8_t>& in = calls.back().input;
    entry += " after touch " + std::string(reinterpret_cast<const char*>(in.data()),
                                           strnlen(reinterpret_cast<const char*>(in.data()), in.size()));
  }
  log_.push_back(entry);
}

DWORD ServedFiles::getAttributes(const char* name) {
  note(std::string("attributes ") + name);
  return GetFileAttributesA(local(name).c_str());
}

HANDLE ServedFiles::findFirst(const char* pattern, WIN32_FIND_DATAA* data) {
  note(std::string("find ") + pattern);
  return FindFirstFileA(local(pattern).c_str(), data);
}

void ServedFolderTest::SetUp() {
  ProviderTest95::SetUp();
  folder_ = root_.path().string() + "/served";
  ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
  for (const char* d : {"/ALPHA", "/BETA", "/ALPHA/DEEP"})
    ASSERT_TRUE(CreateDirectoryA((folder_ + d).c_str(), nullptr));
  HANDLE f = CreateFileA((folder_ + "/README.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  nptest::configureSystem("SYS.EXAMPLE", "SYS");
  files_.serve(folder_);
  hvx::np9::setRemoteFiles(&files_);
}

void ServedFolderTest::TearDown() {
  hvx::np9::setRemoteFiles(nullptr);
  ProviderTest95::TearDown();
}

FileCallLog ServedFolderTest::takeFileCalls() {
  FileCallLog taken;
  taken.swap(fileCalls_);
  return taken;
}

}  // namespace np9test
