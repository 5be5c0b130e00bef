// Enumerations through the entry points: systems, connected drives, resume after a short
// buffer, exhausted kinds, and handles that are not live enumerations.
#include <set>

#include "fakeredirector.h"
#include "npentries.h"

namespace {

using nptest::ProviderTest;

class EnumerateTest : public ProviderTest {
 protected:
  HANDLE open(DWORD scope, NETRESOURCEW* resource = nullptr) {
    HANDLE h = nullptr;
    EXPECT_EQ(NPOpenEnum(scope, RESOURCETYPE_ANY, 0, resource, &h), 0u);
    return h;
  }
  // Every remote name of the enumeration, a few records per call.
  std::vector<std::u16string> drain(HANDLE h, DWORD perCall = 2) {
    std::vector<std::u16string> names;
    alignas(8) std::uint8_t buffer[4096];
    for (int guard = 0; guard < 100; ++guard) {
      DWORD count = perCall, size = sizeof buffer;
      DWORD r = NPEnumResource(h, &count, buffer, &size);
      if (r == ERROR_NO_MORE_ITEMS) return names;
      EXPECT_EQ(r, 0u);
      auto* records = reinterpret_cast<NETRESOURCEW*>(buffer);
      for (DWORD i = 0; i < count; ++i) names.push_back(records[i].lpRemoteName);
    }
    ADD_FAILURE() << "the enumeration never ended";
    return names;
  }
};

TEST_F(EnumerateTest, SystemsAreListedAsServerContainersWithTheProviderName) {
  configureSystem("ALPHA.EXAMPLE", "ALPHA");
  configureSystem("BRAVO.EXAMPLE", "BRAVO");
  configureSystem("CHARLIE.EXAMPLE", "");
  HANDLE h = open(RESOURCE_GLOBALNET);
  alignas(8) std::uint8_t buffer[2048];
  DWORD count = 1, size = sizeof buffer;
  ASSERT_EQ(NPEnumResource(h, &count, buffer, &size), 0u);
  ASSERT_EQ(count, 1u);
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer);
  EXPECT_EQ(r->dwScope, RESOURCE_GLOBALNET);
  EXPECT_EQ(r->dwType, 0u);
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
  EXPECT_EQ(r->dwUsage, RESOURCEUSAGE_CONTAINER);
  EXPECT_EQ(r->lpLocalName, nullptr);
  EXPECT_EQ(std::u16string(r->lpProvider), u"Host Files");
  std::set<std::u16string> names{r->lpRemoteName};
  for (auto& n : drain(h)) names.insert(n);
  EXPECT_EQ(names, (std::set<std::u16string>{u"\\\\ALPHA", u"\\\\BRAVO", u"\\\\CHARLIE.EXAMPLE"}));
  // Finished: every further call answers no more items.
  DWORD more = 1, moreSize = sizeof buffer;
  EXPECT_EQ(NPEnumResource(h, &more, buffer, &moreSize), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(NPCloseEnum(h), 0u);
}

TEST_F(EnumerateTest, NoSystemsGivesZeroRecordsThenNoMoreItems) {
  HANDLE h = open(RESOURCE_GLOBALNET);
  alignas(8) std::uint8_t buffer[512];
  DWORD count = 5, size = sizeof buffer;
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &size), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(NPCloseEnum(h), 0u);
}

TEST_F(EnumerateTest, ShortBufferGivesMoreDataAndTheSameEntryFirstNextTime) {
  configureSystem("LONGSYSTEMNAME.EXA", "");
  HANDLE h = open(RESOURCE_GLOBALNET);
  alignas(8) std::uint8_t buffer[1024];
  DWORD count = 1, size = 4;
  ASSERT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_MORE_DATA) << "no room for even the record";
  EXPECT_EQ(count, 0u);
  size = sizeof(NETRESOURCEW) + 8;
  ASSERT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_MORE_DATA);
  const std::u16string name = u"\\\\LONGSYSTEMNAME.EXA";
  EXPECT_EQ(size, sizeof(NETRESOURCEW) + (name.size() + 1) * 2 + 2 + (std::u16string(u"Host Files").size() + 1) * 2);
  DWORD tiny = 4;
  count = 1;
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &tiny), ERROR_MORE_DATA) << "the saved entry still does not fit";
  count = 1;
  size = sizeof buffer;
  ASSERT_EQ(NPEnumResource(h, &count, buffer, &size), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<NETRESOURCEW*>(buffer)->lpRemoteName), name);
  EXPECT_TRUE(drain(h).empty());
  NPCloseEnum(h);
}

TEST_F(EnumerateTest, ConnectedDrivesComeFromTheRedirector) {
  fake_.drives[3] = u"\\\\SYS\\A";
  fake_.drives[24] = u"\\\\SYS\\B";
  HANDLE h = open(RESOURCE_CONNECTED);
  alignas(8) std::uint8_t buffer[2048];
  DWORD count = 0xFFFFFFFF, size = sizeof buffer;
  ASSERT_EQ(NPEnumResource(h, &count, buffer, &size), 0u);
  ASSERT_EQ(count, 2u);
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer);
  EXPECT_EQ(std::u16string(r[0].lpLocalName), u"C:");
  EXPECT_EQ(std::u16string(r[0].lpRemoteName), u"\\\\SYS\\A");
  EXPECT_EQ(std::u16string(r[1].lpLocalName), u"X:");
  EXPECT_EQ(r[1].dwType, RESOURCETYPE_DISK);
  EXPECT_EQ(r[1].dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_NO_MORE_ITEMS);
  NPCloseEnum(h);
  // A redirector that cannot answer ends the call as not supported and keeps the kind.
  h = open(RESOURCE_CONNECTED);
  fake_.queryStatus = STATUS_UNSUCCESSFUL;
  count = 4;
  size = sizeof buffer;
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_NOT_SUPPORTED);
  fake_.queryStatus = STATUS_SUCCESS;
  EXPECT_EQ(drain(h, 10).size(), 2u);
  NPCloseEnum(h);
}

TEST_F(EnumerateTest, OpenRefusesBadNamesAndKindsItCannotEnumerate) {
  configureSystem("SYS.EXAMPLE", "SYS");
  struct Case {
    DWORD scope, type;
    const char16_t* remote;
    DWORD expected;
  } cases[] = {
      {RESOURCE_GLOBALNET, 0, u"\\\\SYS\\", ERROR_BAD_NET_NAME},
      {RESOURCE_GLOBALNET, 0, u"\\\\NOPE", ERROR_BAD_NET_NAME},
      {RESOURCE_GLOBALNET, RESOURCETYPE_PRINT, u"\\\\SYS", ERROR_NOT_SUPPORTED},
      {RESOURCE_CONNECTED, RESOURCETYPE_PRINT, nullptr, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    std::u16string remote = c.remote ? c.remote : u"";
    NETRESOURCEW nr{};
    nr.lpRemoteName = c.remote ? remote.data() : nullptr;
    HANDLE h = nullptr;
    EXPECT_EQ(NPOpenEnum(c.scope, c.type, 0, &nr, &h), c.expected);
    EXPECT_EQ(h, nullptr);
  }
}

TEST_F(EnumerateTest, HandlesThatAreNoLiveEnumerationAreRefusedWithoutBeingRead) {
  alignas(8) std::uint8_t garbage[64] = {0xAB};
  alignas(8) std::uint8_t buffer[256];
  DWORD count = 1, size = sizeof buffer;
  EXPECT_EQ(NPEnumResource(nullptr, &count, buffer, &size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(NPEnumResource(garbage, &count, buffer, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(NPCloseEnum(garbage), ERROR_INVALID_HANDLE);
  EXPECT_EQ(NPCloseEnum(nullptr), ERROR_INVALID_HANDLE);
  HANDLE h = open(RESOURCE_GLOBALNET);
  EXPECT_EQ(NPCloseEnum(h), 0u);
  EXPECT_EQ(NPEnumResource(h, &count, buffer, &size), ERROR_INVALID_HANDLE) << "a closed handle";
  EXPECT_EQ(NPCloseEnum(h), ERROR_INVALID_HANDLE);
}

}  // namespace
