// Security: device DACLs enforced at open, handle access checked per call, the caller's
// user SID in its token, and the registry query routine the driver reads its settings with.
#include <unistd.h>

#include "fixture.h"
#include "regwrite.h"

namespace {

using ntostest::Process;

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override { ntostest::loadTestDriver(); }
};

TEST_F(SecurityTest, TheDeviceDaclDecidesWhatAUserMayOpen) {
  Process p(400);
  struct Case {
    const char16_t* path;
    ACCESS_MASK access;
    NTSTATUS status;
  } cases[] = {
      {u"\\Device\\HvxLocked", GENERIC_READ | GENERIC_WRITE, STATUS_ACCESS_DENIED},
      {u"\\Device\\HvxLocked", FILE_WRITE_DATA, STATUS_ACCESS_DENIED},
      {u"\\Device\\HvxLocked", FILE_READ_ATTRIBUTES | SYNCHRONIZE, STATUS_SUCCESS},
      {u"\\Device\\HvxTest", GENERIC_READ | GENERIC_WRITE, STATUS_SUCCESS},
      {u"\\Device\\HvxTest", DELETE, STATUS_ACCESS_DENIED},
      {u"\\Device\\HvxLocked\\a\\file", GENERIC_WRITE,
       STATUS_SUCCESS},  // files below a device are the driver's to check
  };
  for (const auto& c : cases) {
    NTSTATUS s = 0;
    std::uint32_t h = p.open(c.path, c.access, &s);
    EXPECT_EQ(s, c.status) << std::hex << c.access;
    if (NT_SUCCESS(s)) p.run([&] { return hvx::ntos::sysClose(h); });
  }
  // Kernel-mode opens are not checked.
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\HvxLocked");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE kh = nullptr;
  IO_STATUS_BLOCK io;
  EXPECT_EQ(ZwCreateFile(&kh, GENERIC_READ | GENERIC_WRITE, &attributes, &io, nullptr, 0, 0, FILE_OPEN, 0, nullptr, 0),
            STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(kh), STATUS_SUCCESS);
}

TEST_F(SecurityTest, AHandleGivesOnlyTheAccessItWasOpenedWith) {
  Process p(401);
  std::uint32_t h = p.open(u"\\Device\\HvxTest", GENERIC_READ);
  std::uint32_t buffer = p.alloc(16);
  std::int64_t zero = 0;
  EXPECT_EQ(p.run([&] { return hvx::ntos::sysWrite(h, buffer, 16, &zero, 0); }).status, STATUS_ACCESS_DENIED);
  EXPECT_NE(p.run([&] { return hvx::ntos::sysRead(h, buffer, 16, &zero, 0); }).status, STATUS_ACCESS_DENIED);
}

TEST_F(SecurityTest, TheCallersTokenCarriesItsUserSid) {
  Process p(402);
  std::uint32_t h = p.open(u"\\Device\\HvxTest");
  std::uint8_t sid[68] = {};
  auto r = p.control(h, hvxtest::IOCTL_TEST_QUERY_SID, nullptr, 0, sid, sizeof sid);
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  ASSERT_EQ(r.information, 28u);  // S-1-5-21-0-0-0-<uid>
  std::uint32_t uid;
  std::memcpy(&uid, sid + 24, 4);
  EXPECT_EQ(uid, static_cast<std::uint32_t>(getuid()));
  EXPECT_EQ(sid[7], 5);
}

TEST(RegistryQueryTest, DirectDwordWithDefaultAndOptionalKey) {
  hvx::test::TempRoot root;
  ULONG value = 99;
  ULONG zero = 0;
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0].Flags = RTL_QUERY_REGISTRY_DIRECT;
  table[0].Name = const_cast<PWSTR>(u"ShareNetwork");
  table[0].EntryContext = &value;
  table[0].DefaultType = REG_DWORD;
  table[0].DefaultData = &zero;
  table[0].DefaultLength = sizeof zero;
  PCWSTR path = u"\\Registry\\Machine\\Software\\Test\\Security";
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE | RTL_REGISTRY_OPTIONAL, path, table, nullptr, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, path, table, nullptr, nullptr), STATUS_OBJECT_NAME_NOT_FOUND);
  ntostest::setMachineDword("Software\\Test\\Security", "ShareNetwork", 7);
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE | RTL_REGISTRY_OPTIONAL, path, table, nullptr, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(value, 7u);
  table[0].Flags |= RTL_QUERY_REGISTRY_REQUIRED;
  table[0].Name = const_cast<PWSTR>(u"Missing");
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, path, table, nullptr, nullptr), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, u"\\Elsewhere\\Key", table, nullptr, nullptr),
            STATUS_INVALID_PARAMETER);
}

TEST(RegistryQueryTest, StringsReachRoutinesAsUtf16) {
  hvx::test::TempRoot root;
  ntostest::setMachineString("SYSTEM\\CurrentControlSet\\Services\\probe", "ImagePath", "probe.sys");
  std::u16string seen;
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0].Name = const_cast<PWSTR>(u"ImagePath");
  table[0].EntryContext = &seen;
  table[0].QueryRoutine = [](PWSTR, ULONG type, PVOID data, ULONG length, PVOID, PVOID entry) -> NTSTATUS {
    if (type != REG_SZ) return STATUS_OBJECT_TYPE_MISMATCH;
    static_cast<std::u16string*>(entry)->assign(static_cast<char16_t*>(data), length / 2 - 1);
    return STATUS_SUCCESS;
  };
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"probe", table, nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(seen, u"probe.sys");
}

}  // namespace
