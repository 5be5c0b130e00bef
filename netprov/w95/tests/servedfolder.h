// A fixture for the enumeration and resource entries: a fresh workstation root with the
// service's ready event set and systems configured, a folder of that root served as the remote
// resource "\\SYS\SHARE" through the provider's file calls, and a VxD stand-in that answers the
// drive queries from a table. File calls and VxD calls land in one log, in order.
#pragma once

#include <gtest/gtest.h>
#include <hvxtest.h>

#include <map>
#include <string>
#include <vector>

#include "remotefiles.h"
#include "vxdport.h"

namespace np9test {

// The remote resource the folder stands for.
inline constexpr const char* kServed = "\\\\SYS\\SHARE";

// "touch <name>" for VXD_RDR_TOUCH_SERVER, "drive <n>" for a drive query, "attributes <name>"
// and "find <pattern>" for the file calls.
using CallLog = std::vector<std::string>;

// Names below kServed are the folder; every other name is found nowhere.
class ServedFiles : public hvx::np9::RemoteFiles {
 public:
  explicit ServedFiles(CallLog& log) : log_(log) {}
  void serve(std::string folder) { folder_ = std::move(folder); }
  DWORD getAttributes(const char* name) override;
  HANDLE findFirst(const char* pattern, WIN32_FIND_DATAA* data) override;
  BOOL findNext(HANDLE search, WIN32_FIND_DATAA* data) override { return FindNextFileA(search, data); }
  BOOL findClose(HANDLE search) override { return FindClose(search); }

 private:
  std::string local(const char* name) const;
  std::string folder_;
  CallLog& log_;
};

class TableVxd : public hvx::np9::VxdPort {
 public:
  explicit TableVxd(CallLog& log) : log_(log) {}
  std::map<std::uint32_t, std::u16string> drives;  // drive number -> remote name
  std::uint32_t driveAnswerLength = 0;             // the out length of the last drive query
  bool failQueries = false;

  HANDLE open() override { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x4242)); }
  BOOL control(HANDLE device, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
               DWORD* returned) override;
  void sleep(DWORD) override {}

 private:
  CallLog& log_;
};

class ServedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A system under key name with alias (the name the user types).
  static void configureSystem(const std::string& name, const std::string& alias);
  // The calls logged since the last look, and the log emptied.
  CallLog takeCalls();

  hvx::test::TempRoot root_;
  HANDLE ready_ = nullptr;
  std::string folder_;
  CallLog calls_;
  ServedFiles files_{calls_};
  TableVxd vxd_{calls_};
};

}  // namespace np9test
