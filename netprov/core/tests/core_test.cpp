// The provider core's helpers: local devices, UNC names, string copies, the handle table and
// the system-name enumeration.
#include <gtest/gtest.h>
#include <hvxtest.h>
#include <winreg.h>

#include <algorithm>

#include "enumhandles.h"
#include "hostsystems.h"
#include "localdevice.h"
#include "resourcepack.h"
#include "systemenum.h"
#include "uncname.h"

namespace {

using namespace hvx::np;

TEST(LocalDevice, ParsesDrivesAndPortsAndRefusesTheRest) {
  struct Case {
    const char16_t* name;
    DWORD result;
    DeviceKind kind = DeviceKind::DRIVE;
    std::uint32_t number = 0;
  } cases[] = {
      {u"c:", 0, DeviceKind::DRIVE, 3},   {u"Z:", 0, DeviceKind::DRIVE, 26},  {u"lpt3", 0, DeviceKind::PORT, 3},
      {u"LPT3:", 0, DeviceKind::PORT, 3}, {u"LPT9", 0, DeviceKind::PORT, 9},  {u"LPT0", ERROR_BAD_DEVICE},
      {u"AB:", ERROR_BAD_DEVICE},         {u"LPT10", ERROR_BAD_DEVICE},       {u"LPT1::", ERROR_BAD_DEVICE},
      {u"", ERROR_BAD_DEVICE},            {u"1:", ERROR_BAD_DEVICE},          {u"C", ERROR_BAD_DEVICE},
      {u"\\\\SYS", ERROR_BAD_DEVICE},
  };
  for (const Case& c : cases) {
    LocalDevice d;
    std::u16string name(c.name);
    ASSERT_EQ(parseLocalDevice(name, d), c.result) << std::string(name.begin(), name.end());
    if (c.result == 0) {
      EXPECT_EQ(d.kind, c.kind);
      EXPECT_EQ(d.number, c.number);
    }
  }
}

TEST(LocalDevice, FormatsWithRoomAndRange) {
  char16_t out[8];
  DWORD length = 3;
  ASSERT_EQ(formatLocalDevice(24, DeviceKind::DRIVE, out, &length), 0u);
  EXPECT_EQ(std::u16string(out), u"X:");
  length = 2;
  EXPECT_EQ(formatLocalDevice(24, DeviceKind::DRIVE, out, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 3u);
  length = 5;
  ASSERT_EQ(formatLocalDevice(7, DeviceKind::PORT, out, &length), 0u);
  EXPECT_EQ(std::u16string(out), u"LPT7");
  length = 4;
  EXPECT_EQ(formatLocalDevice(7, DeviceKind::PORT, out, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 5u);
  length = 8;
  EXPECT_EQ(formatLocalDevice(27, DeviceKind::DRIVE, out, &length), ERROR_BAD_DEVICE);
  EXPECT_EQ(formatLocalDevice(0, DeviceKind::PORT, out, &length), ERROR_BAD_DEVICE);
  EXPECT_EQ(formatLocalDevice(10, DeviceKind::PORT, out, &length), ERROR_BAD_DEVICE);
}

TEST(UncName, TestSplitAndUpperCopy) {
  EXPECT_TRUE(isUncName(u"\\\\S"));
  EXPECT_FALSE(isUncName(u"\\\\"));
  EXPECT_FALSE(isUncName(u"\\S\\A"));
  EXPECT_TRUE(isUncName(u"\\\\" + std::u16string(514, u'a')));
  EXPECT_FALSE(isUncName(u"\\\\" + std::u16string(515, u'a')));
  UncParts p = splitUncName(u"\\\\SYS\\A\\B");
  EXPECT_EQ(p.system, u"SYS");
  EXPECT_EQ(p.path, u"A\\B");
  p = splitUncName(u"\\\\SYS");
  EXPECT_EQ(p.system, u"SYS");
  EXPECT_EQ(p.path, u"");
  EXPECT_EQ(upperCopy(u"\\\\sys\\d\u00e9r"), u"\\\\SYS\\D\u00c9R");
}

TEST(CopyWithSize, CopiesOrAsksForRoom) {
  char16_t out[4] = {u'x', u'x', u'x', u'x'};
  DWORD length = 4;
  EXPECT_EQ(copyWithSize(u"abc", out, &length), 0u);
  EXPECT_EQ(std::u16string(out), u"abc");
  length = 3;
  EXPECT_EQ(copyWithSize(u"abc", out, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 4u);
  length = 1;
  EXPECT_EQ(copyWithSize(nullptr, out, &length), 0u);
  EXPECT_EQ(out[0], 0);
  length = 0;
  EXPECT_EQ(copyWithSize(nullptr, out, &length), ERROR_MORE_DATA);
  EXPECT_EQ(length, 1u);
}

TEST(EnumHandleTable, HandsOutFreeSlotsAfterTheLastAndGrows) {
  EnumHandleTable table;
  int values[130];
  std::vector<std::uint32_t> ids;
  for (int& v : values) ids.push_back(table.allocateHandle(&v));
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids[99], 100u);
  EXPECT_EQ(ids[100], 101u) << "grown past the first 100 slots";
  EXPECT_EQ(ids.back(), 130u);
  EXPECT_EQ(table.lookupHandle(57), &values[56]);
  EXPECT_EQ(table.lookupHandle(0), nullptr);
  EXPECT_EQ(table.lookupHandle(100000), nullptr);
  table.clearHandle(100000);  // beyond the table: nothing happens
  table.clearHandle(5);
  EXPECT_EQ(table.lookupHandle(5), nullptr);
  int another = 0;
  EXPECT_EQ(table.allocateHandle(&another), 131u) << "the search starts after the last one handed out";
  for (std::uint32_t id = 132; id <= 150; ++id) table.allocateHandle(&another);
  EXPECT_EQ(table.allocateHandle(&another), 5u) << "then wraps to the first free slot";
}

class SystemEnumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ready_ = CreateEventA(nullptr, TRUE, TRUE, kServiceReadyEvent);
    ASSERT_NE(ready_, nullptr);
  }
  void TearDown() override { CloseHandle(ready_); }
  static void configure(const std::string& name) {
    HKEY key = nullptr;
    std::string path = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\MX770 Systems\\" + name;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  hvx::test::TempRoot root_;
  HANDLE ready_ = nullptr;
};

TEST_F(SystemEnumTest, ANameThatDoesNotFitIsOfferedAgain) {
  configure("SHORT.EX");
  configure("VERYLONGNAME.EX");
  std::uint32_t id = 0;
  ASSERT_EQ(createSystemEnum(&id), 0u);
  ASSERT_NE(id, 0u);
  std::vector<std::u16string> names;
  char16_t buffer[32];
  for (int guard = 0; guard < 10; ++guard) {
    DWORD needed = 0;
    DWORD r = nextSystemName(id, buffer, 9, &needed);
    if (r == kEndOfSystems) break;
    if (r == ERROR_BUFFER_OVERFLOW) {
      EXPECT_EQ(needed, 16u);
      EXPECT_EQ(nextSystemName(id, buffer, 9, &needed), ERROR_BUFFER_OVERFLOW) << "the same name again";
      ASSERT_EQ(nextSystemName(id, buffer, 32, &needed), 0u);
    } else {
      ASSERT_EQ(r, 0u);
    }
    names.push_back(buffer);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"SHORT.EX", u"VERYLONGNAME.EX"}));
  DWORD needed = 0;
  EXPECT_EQ(nextSystemName(id, buffer, 32, &needed), kEndOfSystems);
  EXPECT_EQ(nextSystemName(id, nullptr, 32, &needed), kNullPointer);
  EXPECT_EQ(freeSystemEnum(id), 0u);
  EXPECT_EQ(nextSystemName(id, buffer, 32, &needed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(freeSystemEnum(id), ERROR_INVALID_HANDLE);
  EXPECT_EQ(createSystemEnum(nullptr), kNullPointer);
}

}  // namespace
