// Mailslot message and time-out rules; mappings and views; security descriptors as file
// permissions; version, code pages and time conversions from the workstation settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "hvxroot.h"
#include "hvxtest.h"
#include "windows.h"

namespace {

class MailslotTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

class SystemTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

constexpr const char* kSlot = "\\\\.\\mailslot\\ope\\Tessary770\\Q1";

TEST_F(MailslotTest, MessagesKeepTheirBoundariesOrderAndSizeRules) {
  HANDLE server = CreateMailslotA(kSlot, 20, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateMailslotA("\\\\.\\MAILSLOT\\ope\\tessary770\\q1", 20, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(
      CreateFileA("\\\\.\\mailslot\\ope\\nobody", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE client = CreateFileA(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  char buf[32];
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(server, buf, sizeof buf, &n, nullptr));  // time-out 0 and nothing there
  EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

  DWORD written = 0;
  EXPECT_FALSE(WriteFile(client, "123456789012345678901", 21, &written, nullptr));  // over the maximum
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(WriteFile(client, "first message", 13, &written, nullptr));
  EXPECT_EQ(written, 13u);
  ASSERT_TRUE(WriteFile(client, "", 0, &written, nullptr));
  ASSERT_TRUE(WriteFile(client, "third", 5, &written, nullptr));

  EXPECT_FALSE(ReadFile(server, buf, 4, &n, nullptr));  // too small: the message stays
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "first message");
  ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "third");

  // A waiting read returns when a message arrives.
  ASSERT_TRUE(SetMailslotInfo(server, MAILSLOT_WAIT_FOREVER));
  std::thread writer([&] {
    Sleep(30);
    DWORD w = 0;
    WriteFile(client, "late", 4, &w, nullptr);
  });
  ASSERT_TRUE(SetMailslotInfo(server, 10000));
  ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "late");
  writer.join();

  CloseHandle(server);
  EXPECT_FALSE(WriteFile(client, "gone", 4, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(client);
  HANDLE again = CreateMailslotA(kSlot, 20, 0, nullptr);  // the name is free again
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(MailslotTest, ManyUnreadMessagesWaitInOrder) {
  HANDLE server = CreateMailslotA(kSlot, 0, 0, nullptr);
  HANDLE client = CreateFileA(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  for (int i = 0; i < 200; ++i) {
    std::string m = "message " + std::to_string(i);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(client, m.data(), static_cast<DWORD>(m.size()), &n, nullptr)) << i << " " << GetLastError();
  }
  for (int i = 0; i < 200; ++i) {
    char buf[32];
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr)) << i;
    EXPECT_EQ(std::string(buf, n), "message " + std::to_string(i));
  }
  CloseHandle(client);
  CloseHandle(server);
}

TEST_F(MailslotTest, AMappingTravelsWithAMessageAndPlainReadsDropIt) {
  HANDLE server = CreateMailslotA(kSlot, 20, 0, nullptr);
  HANDLE client = CreateFileA(kSlot, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  std::strcpy(view, "payload");
  DWORD n = 0;
  ASSERT_TRUE(hvx::win32::writeMailslotWithMapping(client, "m1", 2, &n, mapping));
  ASSERT_TRUE(hvx::win32::writeMailslotWithMapping(client, "m2", 2, &n, mapping));
  ASSERT_TRUE(hvx::win32::writeMailslotWithMapping(client, "m3", 2, &n, nullptr));

  char buf[20];
  HANDLE got = nullptr;
  ASSERT_TRUE(hvx::win32::readMailslotWithMapping(server, buf, sizeof buf, &n, &got));
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, mapping);
  EXPECT_TRUE(CompareObjectHandles(got, mapping));
  EXPECT_EQ(hvx::win32::mappingSize(got), 64u);
  char* second = static_cast<char*>(MapViewOfFile(got, FILE_MAP_READ, 0, 0, 0));
  EXPECT_STREQ(second, "payload");
  UnmapViewOfFile(second);
  CloseHandle(got);

  ASSERT_TRUE(ReadFile(server, buf, sizeof buf, &n, nullptr));  // m2: its mapping is dropped
  EXPECT_EQ(std::string(buf, n), "m2");
  ASSERT_TRUE(hvx::win32::readMailslotWithMapping(server, buf, sizeof buf, &n, &got));
  EXPECT_EQ(std::string(buf, n), "m3");
  EXPECT_EQ(got, nullptr);

  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(client);
  CloseHandle(server);
}

TEST_F(SystemTest, MappingRulesAndViews) {
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "zero"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "absent"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, "m");
  HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 99, "m");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(hvx::win32::mappingSize(b), 5000u);  // the existing mapping keeps its size
  HANDLE ro = OpenFileMappingA(FILE_MAP_READ, FALSE, "m");
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MapViewOfFile(a, FILE_MAP_WRITE, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  EXPECT_EQ(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 6000), nullptr);

  char* v1 = static_cast<char*>(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(v1, nullptr);
  CloseHandle(a);
  CloseHandle(b);
  v1[4999] = 'z';  // the view keeps the mapping after its handles are closed
  char* v2 = static_cast<char*>(MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(v2[4999], 'z');
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_EQ(VirtualQuery(v2 + 10, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.AllocationBase, v2);
  EXPECT_EQ(info.RegionSize, 8192u);
  EXPECT_EQ(info.Protect, PAGE_READONLY);  // as the view was mapped, not as the mapping was made
  ASSERT_EQ(VirtualQuery(v1 + 4999, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.BaseAddress, v1 + 4096);
  EXPECT_EQ(info.RegionSize, 4096u);
  EXPECT_EQ(info.Protect, PAGE_READWRITE);
  UnmapViewOfFile(v1);
  UnmapViewOfFile(v2);
  CloseHandle(ro);
}

TEST_F(SystemTest, SecurityDescriptorsSetFilePermissions) {
  SECURITY_DESCRIPTOR sd;
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID users = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0, 0, 0, &users));
  alignas(4) BYTE aclBuf[128];
  PACL acl = reinterpret_cast<PACL>(aclBuf);
  ASSERT_TRUE(InitializeAcl(acl, sizeof aclBuf, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | EVENT_MODIFY_STATE, users));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};

  HANDLE shared = CreateEventA(&sa, TRUE, FALSE, "open.to.users");
  HANDLE privateOne = CreateEventA(nullptr, TRUE, FALSE, "private");
  ASSERT_NE(shared, nullptr);
  struct stat st;
  ASSERT_EQ(stat((root.path() / "objects" / "n-open.to.users").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(stat((root.path() / "objects" / "n-private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FreeSid(users);
  CloseHandle(shared);
  CloseHandle(privateOne);
}

TEST_F(SystemTest, AnAccessEntryTooShortForItsSidGrantsNothing) {
  // Access lists built by hand, each sized to its last byte: the entry passes the list's own
  // checks, but its SID (or its sub-authorities) would lie past the end of the entry.
  struct Case {
    const char* name;
    std::vector<BYTE> acl;
  };
  const Case cases[] = {
      {"acl.no.sid",
       {ACL_REVISION, 0, 16, 0, 1, 0, 0, 0,                 // list: 16 bytes, one entry
        ACCESS_ALLOWED_ACE_TYPE, 0, 8, 0, 0, 0, 0, 0x10}},  // entry: header and mask only
      {"acl.short.sid",
       {ACL_REVISION,
        0,
        24,
        0,
        1,
        0,
        0,
        0,
        ACCESS_ALLOWED_ACE_TYPE,
        0,
        16,
        0,
        0,
        0,
        0,
        0x10,
        1,
        2,
        0,
        0,
        0,
        0,
        0,
        5}},  // the users group without its two sub-authorities
  };
  for (const auto& c : cases) {
    std::vector<BYTE> buf(c.acl);  // a heap block of exactly this size
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(buf.data()), FALSE)) << c.name;
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    HANDLE e = CreateEventA(&sa, TRUE, FALSE, c.name);
    ASSERT_NE(e, nullptr) << c.name;
    struct stat st;
    ASSERT_EQ(stat((root.path() / "objects" / (std::string("n-") + c.name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    CloseHandle(e);
  }
}

TEST_F(SystemTest, VersionAndCodePagesFollowTheWorkstationSettings) {
  OSVERSIONINFOA v{};
  EXPECT_FALSE(GetVersionExA(&v));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(GetACP(), 1252u);
  ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
  ASSERT_TRUE(hvx::setWorkstationSetting("oemcp", "850"));
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(GetOEMCP(), 850u);

  // In code page 850, 0x81 is u with diaeresis and 0xE1 sharp s.
  const char oem[] = "\x81\xE1z";
  WCHAR wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, 0, oem, 3, wide, 8), 3);
  EXPECT_EQ(wide[0], u'\u00FC');
  EXPECT_EQ(wide[1], u'\u00DF');
  char back[8] = {};
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_OEMCP, 0, wide, 3, back, 8, nullptr, &usedDefault), 3);
  EXPECT_EQ(std::string(back, 3), std::string(oem, 3));
  EXPECT_FALSE(usedDefault);
  const WCHAR euro[] = u"\u20AC";
  ASSERT_EQ(WideCharToMultiByte(CP_OEMCP, 0, euro, 1, back, 8, nullptr, &usedDefault), 1);
  EXPECT_EQ(back[0], '?');
  EXPECT_TRUE(usedDefault);
  ASSERT_EQ(MultiByteToWideChar(37, 0, "\xC1\x81", 2, wide, 8), 2);  // EBCDIC code page 37
  EXPECT_EQ(wide[0], u'A');
  EXPECT_EQ(wide[1], u'a');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(SystemTest, TimeConversions) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ft;
  };
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ull},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ull},
  };
  for (const auto& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ft);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear;
  }
  SYSTEMTIME bad = {2001, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SystemTest, TimeZoneRulesComeFromTheSystemZone) {
  const char* saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  TIME_ZONE_INFORMATION tz{};
  DWORD id = GetTimeZoneInformation(&tz);
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
  EXPECT_EQ(tz.Bias, -60);
  EXPECT_EQ(tz.DaylightBias, -60);
  EXPECT_EQ(tz.DaylightDate.wMonth, 3);
  EXPECT_EQ(tz.DaylightDate.wDay, 5);        // the last
  EXPECT_EQ(tz.DaylightDate.wDayOfWeek, 0);  // Sunday
  EXPECT_EQ(tz.DaylightDate.wHour, 2);
  EXPECT_EQ(tz.StandardDate.wMonth, 10);
  EXPECT_EQ(tz.StandardDate.wDay, 5);
  EXPECT_EQ(tz.StandardDate.wHour, 3);

  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, 0);
  FILETIME utc{0x12345678, 0x01D00000};
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(local.dwLowDateTime, utc.dwLowDateTime);

  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
