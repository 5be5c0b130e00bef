// The router on a Windows 95 root: the provider of the provider order loaded by ordinal and
// started, its handle and name, the UTF-16 calls converted to its ANSI entries and its ANSI
// records repacked for the caller.
#include <gtest/gtest.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <winnetwk.h>

#include <cstring>
#include <string>
#include <vector>

#include "providersetup.h"
#include "testprovider95.h"

namespace {

constexpr const char* kName = "Test Files";

std::u16string str(LPCWSTR s) { return s ? std::u16string(s) : u"(null)"; }

class Router95Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
    // A provider of the order without a key is passed over.
    nptest::setMachineText("SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder",
                           "nokey,mprtest95");
    nptest::setMachineText("SYSTEM\\CurrentControlSet\\Services\\mprtest95\\NetworkProvider", "ProviderPath",
                           "mprtest95.dll");
    nptest::setMachineText("SYSTEM\\CurrentControlSet\\Services\\mprtest95\\NetworkProvider", "Name", kName);
  }

  // The test provider as the router loaded it (the first WNet call loads it).
  TestProvider95& provider() {
    char16_t remote[64];
    DWORD length = 64;
    WNetGetConnectionW(u"Q:", remote, &length);
    HMODULE module = GetModuleHandleA("mprtest95");
    EXPECT_NE(module, nullptr) << "the router did not load the provider";
    auto access = reinterpret_cast<TestProvider95Access>(GetProcAddress(module, kTestProvider95Access));
    TestProvider95* p = access ? access() : nullptr;
    if (p == nullptr) {
      ADD_FAILURE() << "the test provider is not reachable";
      static TestProvider95 none;
      return none;
    }
    return *p;
  }

  hvx::test::TempRoot root_;
};

TEST_F(Router95Test, LoadsTheProviderByOrdinalStartsItAndGivesItsHandleAndName) {
  TestProvider95& p = provider();
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls[0], "caps 12") << "started before any other call";
  ASSERT_GE(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[1], "getconnection Q:") << "reached by ordinal 12";
  ASSERT_EQ(p.handleResult, WN_SUCCESS) << "the handle was given while the provider loaded";
  EXPECT_NE(p.handle, 0u);
  EXPECT_EQ(p.name, kName);

  // After the load the last handle given, and the name for as long as the process lives.
  HPROVIDER handle = 0;
  ASSERT_EQ(NPSGetProviderHandleA(&handle), WN_SUCCESS);
  EXPECT_EQ(handle, p.handle);
  const char* name = nullptr;
  ASSERT_EQ(NPSGetProviderNameA(handle, &name), WN_SUCCESS);
  EXPECT_STREQ(name, kName);
  const char* again = nullptr;
  NPSGetProviderNameA(handle, &again);
  EXPECT_EQ(again, name) << "the same text every time";
  EXPECT_LE(reinterpret_cast<std::uintptr_t>(name), 0xFFFFFFFFu) << "its address fits a 32-bit word";
  EXPECT_EQ(NPSGetProviderNameA(handle + 1, &name), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(NPSGetProviderHandleA(nullptr), ERROR_INVALID_PARAMETER);

  NETINFOSTRUCT info{};
  info.cbStructure = sizeof info;
  ASSERT_EQ(WNetGetNetworkInformationW(u"Test Files", &info), 0u) << "found by its name";
  EXPECT_EQ(info.dwStatus, 0u);
}

TEST_F(Router95Test, EachCallReachesItsEntryWithAnsiCopiesInTheArena) {
  TestProvider95& p = provider();
  p.calls.clear();
  // "é" is one byte in the ANSI code page (1252).
  std::u16string local = u"X:", remote = u"\\\\SYS\\R\u00E9SUM\u00E9";
  NETRESOURCEW nr{};
  nr.dwType = RESOURCETYPE_DISK;
  nr.lpLocalName = local.data();
  nr.lpRemoteName = remote.data();
  ASSERT_EQ(WNetAddConnection2W(&nr, u"pw", u"BOB", CONNECT_UPDATE_PROFILE), 0u);
  ASSERT_EQ(WNetCancelConnection2W(u"X:", 0, TRUE), 0u);

  char16_t user[16];
  DWORD length = 16;
  ASSERT_EQ(WNetGetUserW(nullptr, user, &length), 0u);
  EXPECT_EQ(std::u16string(user), u"ALICE");
  ASSERT_EQ(WNetLogonNotify(u"", u"BOB", u"pw", nullptr), 0u);

  // The add's remote name as the provider saw it: é as the 1252 byte 0xE9.
  std::vector<std::string> expected{
      std::string("add X: \\\\SYS\\R") + '\xE9' + "SUM" + '\xE9' + " type 1 password pw user BOB flags 1",
      "cancel X: force 1",
      "getuser (null)",
      "logon flags 1",
  };
  EXPECT_EQ(p.calls, expected);
  EXPECT_TRUE(p.addressesFit) << "every text and record the provider got has a 32-bit address";
}

TEST_F(Router95Test, TextAnswersAreCountedInCharacters) {
  TestProvider95& p = provider();
  p.connected = "\\\\SYS\\CAF\xC9";  // 10 characters and the terminator
  char16_t remote[32];
  DWORD length = 5;
  EXPECT_EQ(WNetGetConnectionW(u"X:", remote, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 11u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  ASSERT_EQ(WNetGetConnectionW(u"X:", remote, &length), 0u) << "the size it answered is enough";
  EXPECT_EQ(std::u16string(remote), u"\\\\SYS\\CAF\u00C9");
  EXPECT_EQ(WNetGetConnectionW(u"Y:", remote, &length), ERROR_NOT_CONNECTED) << "the provider's answer passes";

  // A user name longer than the router's first buffer to the provider.
  p.user = std::string(1500, 'U');
  std::vector<char16_t> user(1501);
  length = static_cast<DWORD>(user.size());
  ASSERT_EQ(WNetGetUserW(u"\\\\SYS", user.data(), &length), 0u);
  EXPECT_EQ(std::u16string(user.data()), std::u16string(1500, u'U'));
}

TEST_F(Router95Test, EnumerationRecordsComeBackAsWideRecordsWithoutLoss) {
  TestProvider95& p = provider();
  p.enumerated = 5;
  p.calls.clear();
  HANDLE h = nullptr;
  ASSERT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, nullptr, &h), 0u);
  ASSERT_EQ(p.calls, std::vector<std::string>{"openenum 2 1 0 (none)"});

  // One record "\\SYSn" with provider "Test Files" takes the record and 7 + 11 characters.
  const DWORD one = static_cast<DWORD>(sizeof(NETRESOURCEW) + (7 + 11) * 2);
  alignas(8) std::uint8_t buffer[4096];
  DWORD count = 0xFFFFFFFF, size = one - 1;
  EXPECT_EQ(WNetEnumResourceW(h, &count, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, one) << "the bytes the next record needs";
  EXPECT_EQ(count, 0u);

  std::vector<std::u16string> names;
  std::vector<DWORD> counts;
  DWORD r = 0;
  for (int guard = 0; guard < 20; ++guard) {
    // Room for one and a half records, then for everything.
    count = 0xFFFFFFFF;
    size = guard < 3 ? one + one / 2 : sizeof buffer;
    r = WNetEnumResourceW(h, &count, buffer, &size);
    if (r != 0) break;
    counts.push_back(count);
    auto* records = reinterpret_cast<NETRESOURCEW*>(buffer);
    for (DWORD i = 0; i < count; ++i) {
      names.push_back(str(records[i].lpRemoteName));
      EXPECT_EQ(str(records[i].lpProvider), u"Test Files");
      EXPECT_EQ(records[i].lpLocalName, nullptr);
      EXPECT_EQ(records[i].dwDisplayType, RESOURCEDISPLAYTYPE_SERVER);
      EXPECT_EQ(records[i].dwUsage, 10u);
      auto* text = reinterpret_cast<std::uint8_t*>(records[i].lpRemoteName);
      EXPECT_TRUE(text >= buffer + count * sizeof(NETRESOURCEW) && text < buffer + size) << "inside the buffer";
    }
  }
  EXPECT_EQ(r, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"\\\\SYS1", u"\\\\SYS2", u"\\\\SYS3", u"\\\\SYS4", u"\\\\SYS5"}));
  EXPECT_EQ(counts, (std::vector<DWORD>{1, 1, 1, 2}));
  EXPECT_EQ(WNetCloseEnum(h), 0u);
  EXPECT_EQ(p.calls.back(), "closeenum");
  EXPECT_EQ(WNetCloseEnum(h), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Router95Test, ResourceInformationAndParentAnswerTheirWideSize) {
  TestProvider95& p = provider();
  std::u16string deep = u"\\\\SYS\\A\\B";
  NETRESOURCEW nr{};
  nr.lpRemoteName = deep.data();
  alignas(8) std::uint8_t buffer[1024];
  // The record, "\\SYS", "Test Files" and the rest "\A\B".
  const DWORD needed = static_cast<DWORD>(sizeof(NETRESOURCEW) + (6 + 11 + 5) * 2);
  DWORD size = 10;
  LPWSTR rest = reinterpret_cast<LPWSTR>(buffer);
  EXPECT_EQ(WNetGetResourceInformationW(&nr, buffer, &size, &rest), ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  ASSERT_EQ(WNetGetResourceInformationW(&nr, buffer, &size, &rest), 0u) << "exactly the size it answered";
  auto* r = reinterpret_cast<NETRESOURCEW*>(buffer);
  EXPECT_EQ(str(r->lpRemoteName), u"\\\\SYS");
  EXPECT_EQ(str(r->lpProvider), u"Test Files");
  EXPECT_EQ(str(rest), u"\\A\\B");
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(rest) + 10, buffer + needed) << "the rest is the last text in the buffer";

  size = 8;
  EXPECT_EQ(WNetGetResourceParentW(&nr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, static_cast<DWORD>(sizeof(NETRESOURCEW) + (8 + 11) * 2));
  ASSERT_EQ(WNetGetResourceParentW(&nr, buffer, &size), 0u);
  EXPECT_EQ(str(r->lpRemoteName), u"\\\\SYS\\A");
  EXPECT_EQ(r->dwDisplayType, RESOURCEDISPLAYTYPE_SHARE);
  EXPECT_EQ(p.calls.back(), "parent \\\\SYS\\A\\B");
}

}  // namespace
