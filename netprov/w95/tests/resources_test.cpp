// Resource information and parents of remote names, and display names, through the Windows 95
// entry points: sizes, cut points and records as tables.
#include <winnetwk.h>

#include <cstring>

#include "npentries95.h"
#include "servedfolder.h"

namespace {

using np9test::FileCallLog;
using np9test::ServedFolderTest;

class Resources95Test : public ServedFolderTest {
 protected:
  bool inBuffer(const char* s, DWORD size) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s);
    return p >= buffer_ + sizeof(NETRESOURCEA) && p + std::strlen(s) < buffer_ + size;
  }
  const NETRESOURCEA& record() const { return *reinterpret_cast<const NETRESOURCEA*>(buffer_); }
  static std::string text(const char* s) { return s ? s : "(null)"; }

  alignas(8) std::uint8_t buffer_[1024];
};

TEST_F(Resources95Test, InformationCutsAfterTheShareAndAsksForItsExactSize) {
  const std::string provider = np9test::kProviderName;
  struct Case {
    const char* remote;
    DWORD type;  // as the caller gives it
    const char* resource;
    const char* rest;
    DWORD recordType, display, usage;
  } cases[] = {
      {"\\\\SYS", 0, "\\\\SYS", nullptr, 0, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER},
      {"\\\\SYS\\SHARE", 0, "\\\\SYS\\SHARE", nullptr, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 5},
      {"\\\\SYS\\SHARE\\ALPHA", 0, "\\\\SYS\\SHARE", "\\ALPHA", RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_DIRECTORY, 5},
      {"\\\\SYS\\SHARE\\ALPHA\\DEEP", RESOURCETYPE_DISK, "\\\\SYS\\SHARE", "\\ALPHA\\DEEP", RESOURCETYPE_DISK,
       RESOURCEDISPLAYTYPE_DIRECTORY, 5},
      {"\\\\SYS\\SHARE\\README.TXT", 0, "\\\\SYS\\SHARE", "\\README.TXT", RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_FILE,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    std::string remote = c.remote;
    NETRESOURCEA nr{};
    nr.lpRemoteName = remote.data();
    nr.dwType = c.type;
    // 35 bytes beyond the strings' characters for a 32-byte record: the record, three terminators.
    const DWORD needed = static_cast<DWORD>(sizeof(NETRESOURCEA) + 3 + remote.size() + provider.size());
    DWORD size = needed - 1;
    LPSTR rest = reinterpret_cast<LPSTR>(1);
    ASSERT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    std::memset(buffer_, 0xCC, sizeof buffer_);
    ASSERT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), 0u);
    EXPECT_EQ(buffer_[needed], 0xCC) << "nothing written beyond the size asked for";
    EXPECT_EQ(record().dwScope, RESOURCE_GLOBALNET);
    EXPECT_EQ(record().dwType, c.recordType);
    EXPECT_EQ(record().dwDisplayType, c.display);
    EXPECT_EQ(record().dwUsage, c.usage);
    EXPECT_EQ(text(record().lpRemoteName), c.resource);
    EXPECT_TRUE(inBuffer(record().lpRemoteName, needed));
    EXPECT_EQ(text(rest), text(c.rest));
    if (rest != nullptr) {
      EXPECT_TRUE(inBuffer(rest, needed));
    }
    if (!provider.empty()) {
      EXPECT_EQ(text(record().lpProvider), provider);
    }
  }
}

TEST_F(Resources95Test, InformationTouchesTheServerBeforeReadingAttributes) {
  std::string remote = "\\\\SYS\\SHARE\\ALPHA";
  NETRESOURCEA nr{};
  nr.lpRemoteName = remote.data();
  DWORD size = sizeof buffer_;
  LPSTR rest = nullptr;
  takeFileCalls();
  ASSERT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), 0u);
  const FileCallLog calls = takeFileCalls();
  ASSERT_FALSE(calls.empty());
  for (const std::string& c : calls) EXPECT_EQ(c, "attributes \\\\SYS\\SHARE\\ALPHA after touch \\\\SYS");
}

TEST_F(Resources95Test, InformationRefusesWhatIsNoServedResource) {
  struct Case {
    const char* remote;
    DWORD expected;
  } cases[] = {
      {"\\\\SYS\\SHARE\\MISSING", ERROR_BAD_NET_NAME},
      {"\\\\NOPE\\SHARE", ERROR_BAD_NET_NAME},
      {"", ERROR_BAD_NET_NAME},
      {nullptr, ERROR_BAD_NET_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.remote));
    std::string remote = c.remote ? c.remote : "";
    NETRESOURCEA nr{};
    nr.lpRemoteName = c.remote ? remote.data() : nullptr;
    DWORD size = sizeof buffer_;
    LPSTR rest = nullptr;
    EXPECT_EQ(NPGetResourceInformation(&nr, buffer_, &size, &rest), c.expected);
  }
  DWORD size = sizeof buffer_;
  EXPECT_EQ(NPGetResourceInformation(nullptr, buffer_, &size, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Resources95Test, ParentsWithTheirSizesAndProviders) {
  const std::string provider = np9test::kProviderName;
  struct Case {
    const char* remote;
    DWORD expected;
    const char* parent;  // null: no parent name
    bool withProvider;
    DWORD display;
  } cases[] = {
      {"\\\\SYS", 0, nullptr, false, RESOURCEDISPLAYTYPE_NETWORK},
      {"\\\\SYS\\SHARE", 0, "\\\\SYS", true, RESOURCEDISPLAYTYPE_SERVER},
      {"\\\\SYS\\SHARE\\ALPHA", 0, "\\\\SYS\\SHARE", true, RESOURCEDISPLAYTYPE_SHARE},
      {"\\\\SYS\\SHARE\\ALPHA\\DEEP", 0, "\\\\SYS\\SHARE\\ALPHA", true, RESOURCEDISPLAYTYPE_DIRECTORY},
      {"\\\\SYS\\SHARE\\MISSING", ERROR_BAD_NET_NAME, "\\\\SYS\\SHARE", true, RESOURCEDISPLAYTYPE_SHARE},
      {"\\\\NOPE\\SHARE", 0, "\\\\NOPE", false, RESOURCEDISPLAYTYPE_SERVER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    std::string remote = c.remote;
    NETRESOURCEA nr{};
    nr.lpRemoteName = remote.data();
    const std::string parent = c.parent ? c.parent : "";
    // 34 bytes beyond the characters for a 32-byte record: the record and two terminators.
    const DWORD needed = static_cast<DWORD>(sizeof(NETRESOURCEA) + 2 + parent.size() + provider.size());
    DWORD size = needed - 1;
    ASSERT_EQ(NPGetResourceParent(&nr, buffer_, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);
    std::memset(buffer_, 0xCC, sizeof buffer_);
    ASSERT_EQ(NPGetResourceParent(&nr, buffer_, &size), c.expected);
    EXPECT_EQ(buffer_[needed], 0xCC);
    EXPECT_EQ(record().dwScope, RESOURCE_GLOBALNET);
    EXPECT_EQ(record().dwDisplayType, c.display);
    EXPECT_EQ(text(record().lpRemoteName), text(c.parent));
    const bool named = c.withProvider && !provider.empty();
    EXPECT_EQ(text(record().lpProvider), named ? provider : "(null)");
  }
  std::string notUnc = "SYS\\SHARE";
  NETRESOURCEA nr{};
  nr.lpRemoteName = notUnc.data();
  DWORD size = sizeof buffer_;
  EXPECT_EQ(NPGetResourceParent(&nr, buffer_, &size), ERROR_BAD_NET_NAME);
  EXPECT_EQ(NPGetResourceParent(nullptr, buffer_, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(Resources95Test, DisplayNamesOfRemoteNames) {
  struct Case {
    const char* name;
    DWORD flags, room;
    DWORD expected;
    const char* shown;  // or, for ERROR_MORE_DATA, the size asked for
  } cases[] = {
      {"\\\\SYS\\SHARE", WNFMT_INENUM, 16, 0, "SHARE"},
      {"\\\\SYS\\SHARE", 0, 16, 0, "\\\\SYS\\SHARE"},
      {"SHARE", WNFMT_INENUM, 16, 0, "SHARE"},
      {"\\\\SYS\\SHARE", 0, 11, ERROR_MORE_DATA, "12"},
      {"\\\\SYS\\SHARE", WNFMT_INENUM, 6, 0, "SHARE"},
      {"\\\\SYS\\SHARE", WNFMT_INENUM, 5, ERROR_MORE_DATA, "6"},
      {nullptr, 0, 4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << text(c.name) << " flags " << c.flags << " room " << c.room);
    std::string name = c.name ? c.name : "";
    char out[32] = "untouched";
    DWORD room = c.room;
    ASSERT_EQ(NPFormatNetworkName(c.name ? name.data() : nullptr, out, &room, c.flags, 40), c.expected);
    if (c.expected == 0) {
      EXPECT_STREQ(out, c.shown);
    } else {
      EXPECT_EQ(std::to_string(room), c.shown);
    }
  }
  char out[8];
  EXPECT_EQ(NPFormatNetworkName(nullptr, out, nullptr, 0, 0), ERROR_INVALID_PARAMETER);
}

}  // namespace
