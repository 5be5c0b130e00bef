// The object namespace: device links, DOS devices with raw targets and their removal, the
// names a caller may not change, and opens that reach a device through them.
#include "fixture.h"

namespace {

using ntostest::Process;

class NamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ntostest::loadTestDriver(); }
};

TEST_F(NamespaceTest, OpensReachTheDeviceThroughEachName) {
  Process p(100);
  struct Case {
    const char16_t* path;
    NTSTATUS status;
  } cases[] = {
      {u"\\Device\\HvxTest", STATUS_SUCCESS},
      {u"\\??\\HvxTest", STATUS_SUCCESS},
      {u"\\DosDevices\\hvxtest", STATUS_SUCCESS},
      {u"\\??\\NoSuchDevice", STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\NoDirectory\\HvxTest", STATUS_OBJECT_PATH_NOT_FOUND},
      {u"\\??\\Q:\\file", STATUS_OBJECT_PATH_NOT_FOUND},
      {u"relative", STATUS_OBJECT_PATH_SYNTAX_BAD},
      {u"\\Device", STATUS_OBJECT_TYPE_MISMATCH},
  };
  std::u16string tooLong = u"\\??\\HvxTest\\" + std::u16string(40000, u'x');
  NTSTATUS longStatus = 0;
  p.open(tooLong, GENERIC_READ, &longStatus);
  EXPECT_EQ(longStatus, STATUS_OBJECT_NAME_INVALID);
  for (const auto& c : cases) {
    NTSTATUS s = 0;
    std::uint32_t h = p.open(c.path, GENERIC_READ, &s);
    EXPECT_EQ(s, c.status) << std::hex << s;
    if (NT_SUCCESS(s)) p.run([&] { return hvx::ntos::sysClose(h); });
  }
}

TEST_F(NamespaceTest, DosDeviceWithRawTargetPassesTheRestOfThePathToTheDevice) {
  Process p(101);
  p.run([] { return hvx::ntos::sysDefineDosDevice(1, u"Q:", u"\\Device\\HvxTest\\Q:\\SYS\\DIR"); });
  NTSTATUS s = 0;
  std::uint32_t h = p.open(u"\\??\\Q:\\sub\\file.txt", GENERIC_READ, &s);
  ASSERT_EQ(s, STATUS_SUCCESS);
  std::uint8_t out[256] = {};
  auto r = p.control(h, hvxtest::IOCTL_TEST_WHOAMI, nullptr, 0, out, sizeof out);
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  std::u16string name(reinterpret_cast<char16_t*>(out + 4), (r.information - 4) / 2);
  EXPECT_EQ(name, u"\\Q:\\SYS\\DIR\\sub\\file.txt");
  p.run([&] { return hvx::ntos::sysClose(h); });

  std::u16string targets;
  EXPECT_EQ(hvx::ntos::sysQueryDosDevice(u"q:", &targets), STATUS_SUCCESS);
  EXPECT_EQ(targets, std::u16string(u"\\Device\\HvxTest\\Q:\\SYS\\DIR") + u'\0' + u'\0');

  // Removal by the exact target; afterwards the drive is unknown again.
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(2 | 4 | 1, u"Q:", u"\\Device\\HvxTest\\Q:\\OTHER"),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(2 | 4 | 1, u"Q:", u"\\Device\\HvxTest\\Q:\\SYS\\DIR"), STATUS_SUCCESS);
  p.open(u"\\??\\Q:\\sub\\file.txt", GENERIC_READ, &s);
  EXPECT_EQ(s, STATUS_OBJECT_PATH_NOT_FOUND);
  EXPECT_EQ(hvx::ntos::sysQueryDosDevice(u"Q:", &targets), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(NamespaceTest, DefinitionsStackAndRemovalUncoversTheEarlierOne) {
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"R:", u"\\Device\\HvxTest\\first"), STATUS_SUCCESS);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"R:", u"\\Device\\HvxTest\\second"), STATUS_SUCCESS);
  std::u16string t;
  hvx::ntos::sysQueryDosDevice(u"R:", &t);
  EXPECT_EQ(t.substr(0, t.find(u'\0')), u"\\Device\\HvxTest\\second");
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(2, u"R:", u""), STATUS_SUCCESS);
  hvx::ntos::sysQueryDosDevice(u"R:", &t);
  EXPECT_EQ(t.substr(0, t.find(u'\0')), u"\\Device\\HvxTest\\first");
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(2, u"R:", u""), STATUS_SUCCESS);
  EXPECT_EQ(hvx::ntos::sysQueryDosDevice(u"R:", &t), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(NamespaceTest, CallersCannotReplaceOrRemoveDriverLinksOrUseBadNames) {
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"HvxTest", u"\\Device\\Elsewhere"), STATUS_ACCESS_DENIED);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(2, u"HvxTest", u""), STATUS_ACCESS_DENIED);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"..\\Device", u"\\x"), STATUS_OBJECT_NAME_INVALID);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"", u"\\x"), STATUS_OBJECT_NAME_INVALID);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"S:", u""), STATUS_OBJECT_NAME_INVALID);
  std::u16string names;
  EXPECT_EQ(hvx::ntos::sysQueryDosDevice(u"", &names), STATUS_SUCCESS);
  EXPECT_NE(names.find(u"HvxTest"), std::u16string::npos);
  EXPECT_NE(names.find(u"UNC"), std::u16string::npos);
}

TEST_F(NamespaceTest, LinksThatGoRoundEndTheLookup) {
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"LoopA", u"\\??\\LoopB"), STATUS_SUCCESS);
  EXPECT_EQ(hvx::ntos::sysDefineDosDevice(1, u"LoopB", u"\\??\\LoopA"), STATUS_SUCCESS);
  Process p(102);
  NTSTATUS s = 0;
  p.open(u"\\??\\LoopA\\x", GENERIC_READ, &s);
  EXPECT_EQ(s, STATUS_OBJECT_PATH_NOT_FOUND);
}

TEST_F(NamespaceTest, TheUncRouterAsksProvidersInTheOpenersContext) {
  hvx::ntos::kernelStart();
  PEPROCESS other = hvx::ntos::createProcess(110, 4242, -1);  // another user of the workstation
  ASSERT_NE(other, nullptr);
  {
    hvx::ntos::ThreadScope scope(other, 7);
    std::uint32_t h = 0;
    auto r =
        hvx::ntos::sysCreateFile(u"\\??\\UNC\\TESTSYS\\DEEP\\x", FILE_READ_ATTRIBUTES, 0, 3, FILE_OPEN, 0x20, 0, &h);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    hvx::ntos::sysClose(h);
  }
  hvx::ntos::processGone(other);
  hvx::ntos::releaseProcess(other);
  Process p(111);
  std::uint32_t h = p.open(u"\\??\\HvxTest");
  std::uint8_t sid[68] = {};
  auto r = p.control(h, hvxtest::IOCTL_TEST_QUERY_PATH_SID, nullptr, 0, sid, sizeof sid);
  ASSERT_EQ(r.status, STATUS_SUCCESS);
  ASSERT_EQ(r.information, 28u);
  std::uint32_t uid;
  std::memcpy(&uid, sid + 24, 4);
  EXPECT_EQ(uid, 4242u);
}

TEST_F(NamespaceTest, UncOpensGoToTheProviderWithTheLongestAcceptedPrefix) {
  Process p(103);
  struct Case {
    const char16_t* path;
    NTSTATUS status;
    std::uint32_t device;
    const char16_t* name;
  } cases[] = {
      {u"\\??\\UNC\\TESTSYS\\DEEP\\file", STATUS_SUCCESS, 3, u"\\TESTSYS\\DEEP\\file"},
      {u"\\??\\UNC\\testsys\\share\\file", STATUS_SUCCESS, 2, u"\\testsys\\share\\file"},
      {u"\\??\\UNC\\TESTSYS\\DEEPER", STATUS_SUCCESS, 2, u"\\TESTSYS\\DEEPER"},
      {u"\\??\\UNC\\OTHERSYS\\share", STATUS_BAD_NETWORK_PATH, 0, nullptr},
  };
  for (const auto& c : cases) {
    NTSTATUS s = 0;
    std::uint32_t h = p.open(c.path, GENERIC_READ, &s);
    EXPECT_EQ(s, c.status) << std::hex << s;
    if (!NT_SUCCESS(s)) continue;
    std::uint8_t out[256] = {};
    auto r = p.control(h, hvxtest::IOCTL_TEST_WHOAMI, nullptr, 0, out, sizeof out);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    std::uint32_t device;
    std::memcpy(&device, out, 4);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out + 4), (r.information - 4) / 2), c.name);
    p.run([&] { return hvx::ntos::sysClose(h); });
  }
}

}  // namespace
