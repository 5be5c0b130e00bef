// The enumeration producers under a binding of ANSI records: folders of a served path found
// through the file calls, systems and drives, the entry kept after a short buffer, the hand-over
// from an exhausted kind, and the stand-down beside the coexisting suite.
#include <gtest/gtest.h>
#include <hvxtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "enumcontext.h"
#include "hostsystems.h"
#include "providersetup.h"
#include "systemenum.h"
#include "uncname.h"

namespace {

using namespace hvx::np;

constexpr const char16_t* kServed = u"\\\\SYS\\SHARE";

// A binding whose remote names below kServed are a folder of the test's workstation root,
// reached through the ANSI file calls; it counts what it is asked.
class FolderBinding : public ProviderBinding {
 public:
  explicit FolderBinding(std::string folder, bool movesOn = true) : folder_(std::move(folder)) {
    values_ = {true, 10, 5, 5, movesOn, {5244, 5240}};
  }
  const BindingValues& values() const override { return values_; }
  DWORD attributesOf(std::u16string_view remoteName) const override {
    return GetFileAttributesA(local(remoteName).c_str());
  }
  HANDLE findFirst(std::u16string_view pattern, FoundName& found) const override {
    ++searches;
    WIN32_FIND_DATAA data{};
    HANDLE h = FindFirstFileA(local(pattern).c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) take(data, found);
    return h;
  }
  bool findNext(HANDLE search, FoundName& found) const override {
    WIN32_FIND_DATAA data{};
    if (!FindNextFileA(search, &data)) return false;
    take(data, found);
    return true;
  }
  void findClose(HANDLE search) const override {
    ++closes;
    FindClose(search);
  }
  void logFailure(std::uint32_t line, std::uint32_t, std::uint32_t) const override { failures.push_back(line); }
  void showCoexistence() const override { ++coexistence; }

  mutable int searches = 0, closes = 0, coexistence = 0;
  mutable std::vector<std::uint32_t> failures;

 private:
  std::string local(std::u16string_view remote) const {
    std::u16string_view served(kServed);
    if (remote.substr(0, served.size()) != served) return "\\nowhere\\at\\all";
    return folder_ + toAnsi(remote.substr(served.size()));
  }
  static void take(const WIN32_FIND_DATAA& data, FoundName& found) {
    found.name = fromAnsi(data.cFileName);
    found.attributes = data.dwFileAttributes;
  }
  std::string folder_;
  BindingValues values_;
};

class AnsiEnumerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ready_ = CreateEventA(nullptr, TRUE, TRUE, kServiceReadyEvent);
    ASSERT_NE(ready_, nullptr);
    folder_ = root_.path().string() + "/served";
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    for (const char* d : {"/ALPHA", "/BETA", "/GAMMA"}) ASSERT_TRUE(CreateDirectoryA((folder_ + d).c_str(), nullptr));
    HANDLE f = CreateFileA((folder_ + "/README.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  void TearDown() override { CloseHandle(ready_); }

  HANDLE open(const ProviderBinding& binding, DWORD kinds, std::u16string_view remote = kServed) {
    HANDLE h = nullptr;
    EXPECT_EQ(openEnumeration(RESOURCE_GLOBALNET, kinds, remote, &h, binding), 0u);
    return h;
  }

  // One call; the records' remote names in *names.
  DWORD call(HANDLE h, DWORD wanted, std::vector<std::string>* names = nullptr, DWORD size = sizeof buffer_) {
    DWORD count = wanted;
    DWORD r = enumerate(h, &count, buffer_, &size, u"Host Files", false, drives_);
    lastSize_ = size;
    if (r == 0 && names != nullptr) {
      auto* records = reinterpret_cast<NETRESOURCEA*>(buffer_);
      for (DWORD i = 0; i < count; ++i) names->push_back(records[i].lpRemoteName);
    }
    lastCount_ = count;
    return r;
  }

  hvx::test::TempRoot root_;
  HANDLE ready_ = nullptr;
  std::string folder_;
  std::map<std::uint32_t, std::u16string> connected_;
  DriveQuery drives_ = [this](std::uint32_t drive, std::u16string&, std::u16string& remote) {
    auto it = connected_.find(drive);
    if (it == connected_.end()) return DriveAnswer::NONE;
    remote = it->second;
    return DriveAnswer::CONNECTED;
  };
  alignas(8) std::uint8_t buffer_[4096];
  DWORD lastSize_ = 0, lastCount_ = 0;
};

TEST_F(AnsiEnumerationTest, FoldersOfAServedPathAreAnsiRecordsWithoutFilesOrDotEntries) {
  FolderBinding binding(folder_);
  HANDLE h = open(binding, kKindFolders);
  ASSERT_EQ(binding.searches, 1);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 0xFFFFFFFF, &names), 0u);
  auto* r = reinterpret_cast<NETRESOURCEA*>(buffer_);
  ASSERT_EQ(lastCount_, 3u);
  for (DWORD i = 0; i < lastCount_; ++i) {
    EXPECT_EQ(r[i].dwScope, RESOURCE_GLOBALNET);
    EXPECT_EQ(r[i].dwType, RESOURCETYPE_DISK);
    EXPECT_EQ(r[i].dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
    EXPECT_EQ(r[i].dwUsage, 5u);
    EXPECT_EQ(r[i].lpLocalName, nullptr);
    EXPECT_STREQ(r[i].lpComment, "");
    EXPECT_STREQ(r[i].lpProvider, "Host Files");
    // Every string lies inside the buffer, behind the records.
    EXPECT_GE(reinterpret_cast<std::uint8_t*>(r[i].lpRemoteName), buffer_ + 3 * sizeof(NETRESOURCEA));
    EXPECT_LT(reinterpret_cast<std::uint8_t*>(r[i].lpRemoteName), buffer_ + sizeof buffer_);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"\\\\SYS\\SHARE\\ALPHA", "\\\\SYS\\SHARE\\BETA", "\\\\SYS\\SHARE\\GAMMA"}));
  EXPECT_EQ(binding.closes, 1) << "the exhausted search is ended";
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(closeEnumeration(h), 0u);
}

TEST_F(AnsiEnumerationTest, ShortBufferKeepsTheEntryForTheNextCall) {
  FolderBinding binding(folder_);
  HANDLE h = open(binding, kKindFolders);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 1, &names), 0u);
  ASSERT_EQ(names.size(), 1u);
  // The next folder does not fit: the size it needs comes back and it comes first next time.
  ASSERT_EQ(call(h, 1, nullptr, sizeof(NETRESOURCEA) + 4), ERROR_MORE_DATA);
  EXPECT_EQ(lastCount_, 0u);
  const DWORD needed = lastSize_;
  EXPECT_EQ(needed, sizeof(NETRESOURCEA) + std::string("\\\\SYS\\SHARE\\ALPHA").size() + 1 + 1 + 11);
  ASSERT_EQ(call(h, 1, nullptr, 3), ERROR_MORE_DATA) << "no room for the record itself";
  EXPECT_EQ(lastSize_, needed);
  ASSERT_EQ(call(h, 1, &names, needed), 0u) << "exactly the size it asked for";
  ASSERT_EQ(call(h, 5, &names), 0u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\SYS\\SHARE\\ALPHA", "\\\\SYS\\SHARE\\BETA", "\\\\SYS\\SHARE\\GAMMA"}))
      << "nothing lost and nothing twice";
  EXPECT_EQ(call(h, 5), ERROR_NO_MORE_ITEMS);
  closeEnumeration(h);
}

// An exhausted kind: the Windows 95 binding hands over to the next kind within the call and
// answers no more items only when none is left; the NT binding returns the empty call first.
TEST_F(AnsiEnumerationTest, AnExhaustedKindHandsOverToTheNextOne) {
  struct Case {
    bool movesOn;
    DWORD kinds;
    std::vector<DWORD> results;  // of successive calls
    std::vector<DWORD> counts;
  } cases[] = {
      {true, kKindDrives | kKindFolders, {0, ERROR_NO_MORE_ITEMS}, {3}},
      {false, kKindDrives | kKindFolders, {0, 0, ERROR_NO_MORE_ITEMS}, {0, 3}},
      {true, kKindDrives, {ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS}, {}},
      {false, kKindDrives, {0, ERROR_NO_MORE_ITEMS}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "moves on " << c.movesOn << ", kinds " << c.kinds);
    FolderBinding binding(folder_, c.movesOn);
    HANDLE h = open(binding, c.kinds);
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      ASSERT_EQ(call(h, 10), c.results[i]) << "call " << i;
      if (i < c.counts.size()) {
        EXPECT_EQ(lastCount_, c.counts[i]) << "call " << i;
      }
    }
    closeEnumeration(h);
  }
}

TEST_F(AnsiEnumerationTest, ConnectedDrivesThenFoldersInOneEnumeration) {
  FolderBinding binding(folder_);
  connected_[4] = u"\\\\SYS\\D";
  connected_[26] = u"\\\\SYS\\Z";
  drives_ = [plain = drives_](std::uint32_t drive, std::u16string& local, std::u16string& remote) {
    local = u"d" + std::u16string(1, static_cast<char16_t>(u'0' + drive % 10));  // the query names the drive
    return plain(drive, local, remote);
  };
  HANDLE h = open(binding, kKindDrives | kKindFolders);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 10, &names), 0u);
  ASSERT_EQ(lastCount_, 2u);
  auto* r = reinterpret_cast<NETRESOURCEA*>(buffer_);
  EXPECT_STREQ(r[0].lpLocalName, "d4");
  EXPECT_STREQ(r[1].lpLocalName, "d6");
  EXPECT_EQ(r[1].dwUsage, 0u);
  EXPECT_EQ(r[1].dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
  ASSERT_EQ(call(h, 10, &names), 0u);
  EXPECT_EQ(lastCount_, 3u) << "the folders after the drives";
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  closeEnumeration(h);
}

TEST_F(AnsiEnumerationTest, SystemsAreAnsiContainersWithTheBindingsUsage) {
  nptest::configureSystem("ALPHA.EX", "");
  nptest::configureSystem("BRAVO.EX", "");
  FolderBinding binding(folder_);
  HANDLE h = open(binding, kKindSystems, u"");
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 10, &names), 0u);
  ASSERT_EQ(lastCount_, 2u);
  auto* r = reinterpret_cast<NETRESOURCEA*>(buffer_);
  EXPECT_EQ(r[0].dwType, 0u);
  EXPECT_EQ(r[0].dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
  EXPECT_EQ(r[0].dwUsage, 10u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\ALPHA.EX", "\\\\BRAVO.EX"}));
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  closeEnumeration(h);
}

TEST_F(AnsiEnumerationTest, StandingDownYieldsNothingAndTellsOnlyWhileEnumeratingSystems) {
  nptest::configureSystem("ALPHA.EX", "");
  FolderBinding binding(folder_);
  HANDLE systems = open(binding, kKindSystems, u"");
  DWORD count = 5, size = sizeof buffer_;
  EXPECT_EQ(enumerate(systems, &count, buffer_, &size, u"Host Files", true, drives_), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(binding.coexistence, 1);
  closeEnumeration(systems);
  HANDLE folders = open(binding, kKindFolders);
  EXPECT_EQ(enumerate(folders, &count, buffer_, &size, u"Host Files", true, drives_), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(binding.coexistence, 1);
  closeEnumeration(folders);
}

TEST_F(AnsiEnumerationTest, RemoteNamesAndUsageThroughTheBinding) {
  nptest::configureSystem("SYS.EXAMPLE", "SYS");
  FolderBinding binding(folder_);
  struct Case {
    const char16_t* name;
    bool exists;
    DWORD type, display;
  } cases[] = {
      {u"\\\\SYS", true, 0, RESOURCEDISPLAYTYPE_SERVER},
      {u"\\\\SYS\\SHARE", true, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE},
      {u"\\\\SYS\\SHARE\\ALPHA", true, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_DIRECTORY},
      {u"\\\\SYS\\SHARE\\README.TXT", true, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_FILE},
      {u"\\\\SYS\\SHARE\\MISSING", false, 0, RESOURCEDISPLAYTYPE_SERVER},
      {u"\\\\OTHER\\SHARE", false, 0, RESOURCEDISPLAYTYPE_SERVER},
  };
  for (const Case& c : cases) {
    std::u16string name(c.name);
    SCOPED_TRACE(toAnsi(name));
    EXPECT_EQ(remoteExists(name, binding), c.exists);
    const DWORD type = resourceType(name, binding);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(displayType(name, type, binding), c.display);
  }
  EXPECT_EQ(usageOf(RESOURCETYPE_DISK, binding), 5u);
  EXPECT_EQ(usageOf(RESOURCETYPE_PRINT, binding), 5u);
  EXPECT_EQ(usageOf(0, binding), RESOURCEUSAGE_CONTAINER);
  EXPECT_EQ(usageOf(RESOURCETYPE_DISK), RESOURCEUSAGE_CONNECTABLE) << "the NT binding's value";
  EXPECT_TRUE(binding.failures.empty());
}

}  // namespace

namespace {

TEST(ReadyWait, AReadyEventThatCannotBeMadeFailsTheCheckAndIsLoggedAtTheBindingsLine) {
  hvx::test::TempRoot root;
  nptest::configureSystem("SYS.EXAMPLE", "SYS");
  // Another kind of object holds the event's name: the event cannot be made.
  HANDLE squatter = CreateMutexA(nullptr, FALSE, kServiceReadyEvent);
  ASSERT_NE(squatter, nullptr);
  FolderBinding binding(root.path().string());
  EXPECT_FALSE(isConfiguredSystem(u"\\\\SYS", binding));
  EXPECT_EQ(binding.failures, std::vector<std::uint32_t>{5244});
  std::uint32_t id = 0;
  EXPECT_EQ(createSystemEnum(&id, binding), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(binding.failures.size(), 2u) << "every wait that fails so is logged";
  CloseHandle(squatter);
}

}  // namespace
