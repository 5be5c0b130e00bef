// Enumerations through the Windows 95 entry points: systems, the drives the VxD has connected,
// the folders of a host resource, a short buffer, the hand-over from an exhausted kind, the
// kinds NPOpenEnum accepts, and the stand-down beside the coexisting suite.
#include <winnetwk.h>
#include <xelvlog_reader.h>

#include <algorithm>
#include <cstring>

#include "npentries95.h"
#include "servedfolder.h"

namespace {

using np9test::FileCallLog;
using np9test::ServedFolderTest;

class Enumerate95Test : public ServedFolderTest {
 protected:
  HANDLE open(DWORD scope, DWORD type, const char* remote = nullptr) {
    std::string text = remote ? remote : "";
    NETRESOURCEA nr{};
    nr.lpRemoteName = remote ? text.data() : nullptr;
    HANDLE h = nullptr;
    EXPECT_EQ(NPOpenEnum(scope, type, 0, remote ? &nr : nullptr, &h), 0u);
    return h;
  }
  // One call for up to wanted records: the result; the records' remote names appended.
  DWORD call(HANDLE h, DWORD wanted, std::vector<std::string>* names = nullptr, DWORD size = sizeof buffer_) {
    count_ = wanted;
    size_ = size;
    DWORD r = NPEnumResource(h, &count_, buffer_, &size_);
    if (r == 0 && names != nullptr)
      for (DWORD i = 0; i < count_; ++i) names->push_back(record(i).lpRemoteName);
    return r;
  }
  const NETRESOURCEA& record(DWORD i) const { return reinterpret_cast<const NETRESOURCEA*>(buffer_)[i]; }

  alignas(8) std::uint8_t buffer_[4096];
  DWORD count_ = 0, size_ = 0;
};

TEST_F(Enumerate95Test, SystemsAreAnsiServerContainersOfUsageTen) {
  nptest::configureSystem("ALPHA.EXAMPLE", "ALPHA");
  nptest::configureSystem("BRAVO.EXAMPLE", "");
  HANDLE h = open(RESOURCE_GLOBALNET, RESOURCETYPE_ANY);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 10, &names), 0u);
  ASSERT_EQ(count_, 3u);
  for (DWORD i = 0; i < count_; ++i) {
    EXPECT_EQ(record(i).dwScope, RESOURCE_GLOBALNET);
    EXPECT_EQ(record(i).dwType, 0u);
    EXPECT_EQ(record(i).dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
    EXPECT_EQ(record(i).dwUsage, 10u);
    EXPECT_EQ(record(i).lpLocalName, nullptr);
    EXPECT_STREQ(record(i).lpProvider, np9test::kProviderName);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\ALPHA", "\\\\BRAVO.EXAMPLE", "\\\\SYS"}));
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS) << "finished stays finished";
  EXPECT_EQ(NPCloseEnum(h), 0u);
  EXPECT_EQ(NPCloseEnum(h), ERROR_INVALID_HANDLE);
}

TEST_F(Enumerate95Test, AShortBufferKeepsTheSystemForTheNextCall) {
  HANDLE h = open(RESOURCE_GLOBALNET, RESOURCETYPE_ANY);
  ASSERT_EQ(call(h, 1, nullptr, sizeof(NETRESOURCEA) + 2), ERROR_MORE_DATA);
  EXPECT_EQ(count_, 0u);
  const DWORD needed =
      sizeof(NETRESOURCEA) + std::string("\\\\SYS").size() + 1 + 1 + std::strlen(np9test::kProviderName) + 1;
  EXPECT_EQ(size_, needed);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 1, &names, needed), 0u);
  EXPECT_EQ(names, std::vector<std::string>{"\\\\SYS"});
  EXPECT_EQ(call(h, 1), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, ConnectedDrivesComeFromTheVxdOneQueryPerDrive) {
  fake_.drives[3] = u"\\\\SYS\\SHARE";
  fake_.drives[24] = u"\\\\SYS\\SHARE\\ALPHA";
  HANDLE h = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK);
  ASSERT_EQ(call(h, 10), 0u);
  ASSERT_EQ(count_, 2u);
  EXPECT_STREQ(record(0).lpLocalName, "C:");
  EXPECT_STREQ(record(0).lpRemoteName, "\\\\SYS\\SHARE");
  EXPECT_STREQ(record(1).lpLocalName, "X:");
  EXPECT_STREQ(record(1).lpRemoteName, "\\\\SYS\\SHARE\\ALPHA");
  EXPECT_EQ(record(1).dwScope, RESOURCE_CONNECTED);
  EXPECT_EQ(record(1).dwType, RESOURCETYPE_DISK);
  EXPECT_EQ(record(1).dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
  EXPECT_EQ(record(1).dwUsage, 0u);
  EXPECT_STREQ(record(1).lpProvider, np9test::kProviderName);
  std::vector<std::uint32_t> asked;
  for (const auto& c : fake_.callsOf(hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION)) asked.push_back(c.number);
  ASSERT_EQ(asked.size(), 26u);
  EXPECT_EQ(asked.front(), 1u);
  EXPECT_EQ(asked.back(), 26u);
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, ADriveAnswerThatFillsItsBufferEndsInsideIt) {
  fake_.drives[7] = u"\\\\SYS\\SHARE";
  fake_.unterminatedAnswers = true;
  HANDLE h = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK);
  ASSERT_EQ(call(h, 10), 0u);
  ASSERT_EQ(count_, 1u);
  // A 1032-byte answer holds 515 characters and the terminator.
  EXPECT_EQ(std::strlen(record(0).lpRemoteName), 515u);
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, NoConnectedDriveAnswersNoMoreItemsAtOnce) {
  HANDLE h = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK);
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(count_, 0u);
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, AVxdThatCannotAnswerEndsTheCallAndKeepsTheKind) {
  fake_.drives[5] = u"\\\\SYS\\SHARE";
  HANDLE h = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK);
  fake_.failing.insert(hvx::vxd::VXD_RDR_GET_DRIVE_CONNECTION);
  EXPECT_EQ(call(h, 10), ERROR_NOT_SUPPORTED);
  fake_.failing.clear();
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 10, &names), 0u);
  EXPECT_EQ(names, std::vector<std::string>{"\\\\SYS\\SHARE"});
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, FoldersOfAHostResourceAfterTheServerIsTouched) {
  HANDLE h = open(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, np9test::kServed);
  EXPECT_EQ(takeFileCalls(), FileCallLog{"find \\\\SYS\\SHARE\\*.* after touch \\\\SYS"});
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 1, &names), 0u);
  ASSERT_EQ(call(h, 10, &names), 0u);
  EXPECT_EQ(record(0).dwUsage, 5u);
  EXPECT_EQ(record(0).dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
  EXPECT_EQ(record(0).lpLocalName, nullptr);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\SYS\\SHARE\\ALPHA", "\\\\SYS\\SHARE\\BETA"}))
      << "neither the file nor the dot entries nor what lies deeper";
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
}

// The drives of a connected-scope enumeration of a resource run out with none connected: the
// same call goes on with the folders, and no more items comes only after them.
TEST_F(Enumerate95Test, FoldersAreReachedAfterTheDrivesRunOut) {
  HANDLE h = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK, np9test::kServed);
  std::vector<std::string> names;
  ASSERT_EQ(call(h, 10, &names), 0u);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(call(h, 10), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
}

TEST_F(Enumerate95Test, OpenAcceptsTheKindsOfTheWindows95Router) {
  struct Case {
    DWORD scope, type;
    const char* remote;
    DWORD expected;
  } cases[] = {
      {RESOURCE_GLOBALNET, RESOURCETYPE_ANY, nullptr, 0},  // systems
      {RESOURCE_GLOBALNET, RESOURCETYPE_PRINT, nullptr, ERROR_NOT_SUPPORTED},
      {RESOURCE_CONNECTED, RESOURCETYPE_ANY, nullptr, ERROR_NOT_SUPPORTED},
      {RESOURCE_CONNECTED, RESOURCETYPE_PRINT, nullptr, ERROR_NOT_SUPPORTED},
      {RESOURCE_GLOBALNET, RESOURCETYPE_ANY, "\\\\SYS\\SHARE", ERROR_NOT_SUPPORTED},
      {RESOURCE_GLOBALNET, RESOURCETYPE_DISK | RESOURCETYPE_PRINT, "\\\\SYS\\SHARE", 0},
      {RESOURCE_GLOBALNET, RESOURCETYPE_DISK, "\\\\SYS\\", 0},  // no trailing-backslash test
      {RESOURCE_GLOBALNET, RESOURCETYPE_DISK, "\\\\NOPE\\SHARE", ERROR_BAD_NET_NAME},
      {RESOURCE_GLOBALNET, RESOURCETYPE_DISK, "SYS", ERROR_BAD_NET_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scope " << c.scope << " type " << c.type << " "
                                      << (c.remote ? c.remote : "(none)"));
    std::string text = c.remote ? c.remote : "";
    NETRESOURCEA nr{};
    nr.lpRemoteName = c.remote ? text.data() : nullptr;
    HANDLE h = nullptr;
    ASSERT_EQ(NPOpenEnum(c.scope, c.type, 0, &nr, &h), c.expected);
    EXPECT_EQ(h != nullptr, c.expected == 0);
    if (h != nullptr) {
      EXPECT_EQ(NPCloseEnum(h), 0u);
    }
  }
  EXPECT_EQ(NPOpenEnum(RESOURCE_GLOBALNET, 0, 0, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Enumerate95Test, HandlesThatAreNoLiveEnumerationAreRefused) {
  alignas(8) std::uint8_t garbage[64] = {0x54, 0x53};
  DWORD count = 1, size = sizeof buffer_;
  EXPECT_EQ(NPEnumResource(nullptr, &count, buffer_, &size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(NPEnumResource(garbage, &count, buffer_, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(NPCloseEnum(garbage), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Enumerate95Test, StandingDownShowsTheCoexistenceMessageAndYieldsNothing) {
  if (!nptest::installCoexistingSuite()) GTEST_SKIP() << "the coexistence test was taken before this test";
  HANDLE systems = open(RESOURCE_GLOBALNET, RESOURCETYPE_ANY);
  EXPECT_EQ(call(systems, 10), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(systems);
  HANDLE drives = open(RESOURCE_CONNECTED, RESOURCETYPE_DISK);
  fake_.drives[3] = u"\\\\SYS\\SHARE";
  EXPECT_EQ(call(drives, 10), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(drives);
  int shown = 0;
  for (const auto& m : xelvlog::readMessageLog()) {
    if (m.message != 522) continue;
    ++shown;
    EXPECT_TRUE(m.display);
    EXPECT_EQ(m.severity, 1u);
    EXPECT_EQ(m.line, 2455u);
    EXPECT_EQ(m.component, 131u);
  }
  EXPECT_EQ(shown, 1) << "shown for the systems only";
}

}  // namespace
