// The served folder, the VxD stand-in and the fixture of the enumeration and resource tests.
#include "servedfolder.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <winreg.h>

#include <cstring>

#include "hostsystems.h"

namespace np9test {

std::string ServedFiles::local(const char* name) const {
  const std::size_t n = std::strlen(kServed);
  if (std::strncmp(name, kServed, n) != 0) return "\\nowhere\\at\\all";
  return folder_ + (name + n);
}

DWORD ServedFiles::getAttributes(const char* name) {
  log_.push_back(std::string("attributes ") + name);
  return GetFileAttributesA(local(name).c_str());
}

HANDLE ServedFiles::findFirst(const char* pattern, WIN32_FIND_DATAA* data) {
  log_.push_back(std::string("find ") + pattern);
  return FindFirstFileA(local(pattern).c_str(), data);
}

BOOL TableVxd::control(HANDLE, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD*) {
  const auto* bytes = static_cast<const char*>(in);
  if (code == hvx::vxd::VXD_RDR_TOUCH_SERVER) {
    log_.push_back("touch " + std::string(bytes, strnlen(bytes, inLength)));
    return TRUE;
  }
  if (code != hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION) return TRUE;
  if (failQueries || inLength < 4 || outLength < 2) return FALSE;
  const std::uint32_t drive = hvx::byteorder::getLe32(in, 0);
  log_.push_back("drive " + std::to_string(drive));
  driveAnswerLength = outLength;
  auto it = drives.find(drive);
  const std::u16string name = it == drives.end() ? u"" : it->second;
  // As much of the name as the buffer takes; a name that fills it has no terminator.
  std::memset(out, 0, outLength);
  for (std::size_t i = 0; i < name.size() && 2 * i + 1 < outLength; ++i) hvx::byteorder::putLe16(out, 2 * i, name[i]);
  return TRUE;
}

void ServedFolderTest::SetUp() {
  ready_ = CreateEventA(nullptr, TRUE, TRUE, hvx::np::kServiceReadyEvent);
  ASSERT_NE(ready_, nullptr);
  folder_ = root_.path().string() + "/served";
  ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
  for (const char* d : {"/ALPHA", "/BETA", "/ALPHA/DEEP"})
    ASSERT_TRUE(CreateDirectoryA((folder_ + d).c_str(), nullptr));
  HANDLE f = CreateFileA((folder_ + "/README.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  configureSystem("SYS.EXAMPLE", "SYS");
  files_.serve(folder_);
  hvx::np9::setRemoteFiles(&files_);
  hvx::np9::setVxdPort(&vxd_);
  hvx::np9::resetVxdHandle();
  ASSERT_TRUE(hvx::np9::openVxd());
}

void ServedFolderTest::TearDown() {
  hvx::np9::setRemoteFiles(nullptr);
  hvx::np9::resetVxdHandle();
  hvx::np9::setVxdPort(nullptr);
  if (ready_) CloseHandle(ready_);
}

void ServedFolderTest::configureSystem(const std::string& name, const std::string& alias) {
  HKEY key = nullptr;
  std::string path = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\MX770 Systems\\" + name;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (!alias.empty())
    RegSetValueExA(key, "Alias", 0, REG_SZ, reinterpret_cast<const BYTE*>(alias.data()),
                   static_cast<DWORD>(alias.size()));
  RegCloseKey(key);
}

CallLog ServedFolderTest::takeCalls() {
  CallLog taken;
  taken.swap(calls_);
  return taken;
}

}  // namespace np9test
