// Registry semantics: sizes and ERROR_MORE_DATA, data stored as given and strings read with
// their NUL, enumeration, deletion rules, path forms, case, access rights and keys deleted
// under an open handle.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "hvxtest.h"
#include "windows.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vendor\\App", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(key); }

  LONG set(HKEY k, const char* name, const std::string& data, DWORD type = REG_SZ) {
    return RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  }

  hvx::test::TempRoot root;
  HKEY key = nullptr;
  DWORD disposition = 0;
};

TEST_F(RegistryTest, QueryGivesTheSizeAndMoreDataWithoutAddingANul) {
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(set(key, "Alias", "HOSTA"), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Alias", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 5u);

  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "Alias", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 5u);
  size = 5;  // exactly the data: fits, and nothing is written after it
  ASSERT_EQ(RegQueryValueExA(key, "Alias", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(buf, 6), "HOSTAx");

  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  const BYTE bin[3] = {0, 0xFF, 0};
  ASSERT_EQ(RegSetValueExA(key, "Userpw", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
  BYTE out[3] = {};
  size = sizeof out;
  ASSERT_EQ(RegQueryValueExA(key, "userpw", nullptr, &type, out, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::memcmp(out, bin, 3), 0);

  const DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  DWORD back = 0;
  size = sizeof back;
  ASSERT_EQ(RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size), ERROR_SUCCESS);
  EXPECT_EQ(back, number);
}

TEST_F(RegistryTest, EnumerationEndsWithNoMoreItemsAndReportsNamesThatDoNotFit) {
  HKEY sub;
  for (const char* name : {"Zeta", "alpha", "Beta.Long.Name.Of.20c"}) {
    ASSERT_EQ(RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  char name[20];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "alpha");  // name order, without case, with the case kept
  EXPECT_EQ(size, 5u);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), static_cast<LONG>(ERROR_MORE_DATA));
  size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Zeta");
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_NO_MORE_ITEMS));

  ASSERT_EQ(set(key, "Userid", "ME"), ERROR_SUCCESS);
  ASSERT_EQ(set(key, "Alias", "HOSTA"), ERROR_SUCCESS);
  ASSERT_EQ(set(key, "USERID", "YOU"), ERROR_SUCCESS);  // same value: keeps its place and name
  DWORD type = 0;
  BYTE data[20];
  DWORD dataSize = sizeof data;
  size = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Userid");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataSize), "YOU");
  dataSize = 2;
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, &type, data, &dataSize), static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(dataSize, 5u);
  size = sizeof name;
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &size, nullptr, &type, data, &dataSize),
            static_cast<LONG>(ERROR_NO_MORE_ITEMS));

  DWORD subkeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(maxSub, 21u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 5u);
}

TEST_F(RegistryTest, DeleteRules) {
  HKEY sub;
  ASSERT_EQ(RegCreateKeyExA(key, "Parent\\Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegDeleteKeyA(key, "PARENT"), static_cast<LONG>(ERROR_ACCESS_DENIED));  // has a subkey
  EXPECT_EQ(RegDeleteKeyA(key, "parent\\child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "parent\\child"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyA(key, "Parent"), ERROR_SUCCESS);

  ASSERT_EQ(set(key, "V", "1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "v"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, OpenCreateAndAccessRights) {
  HKEY k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &k),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &k), static_cast<LONG>(ERROR_BAD_PATHNAME));
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\vendor\\app", 0, nullptr, 0, KEY_READ, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(set(k, "X", "1"), static_cast<LONG>(ERROR_ACCESS_DENIED));
  HKEY child;
  EXPECT_EQ(RegCreateKeyExA(k, "New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  RegCloseKey(k);
  // The same key through another root is another key.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, KEY_READ, &k),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x4444)), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, AKeyDeletedUnderAnOpenHandle) {
  HKEY sub;
  ASSERT_EQ(RegCreateKeyExA(key, "Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(key, "Gone"), ERROR_SUCCESS);
  EXPECT_EQ(set(sub, "V", "1"), static_cast<LONG>(ERROR_KEY_DELETED));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(sub, "V", nullptr, nullptr, nullptr, &size), static_cast<LONG>(ERROR_KEY_DELETED));
  RegCloseKey(sub);
}

TEST_F(RegistryTest, AnEmptySubkeyDeletesTheKeyTheHandleNamesAndItsHandlesAnswerKeyDeleted) {
  HKEY sub;
  ASSERT_EQ(RegCreateKeyExA(key, "Doomed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(set(sub, "V", "1"), ERROR_SUCCESS);
  HKEY other;  // a second handle to the same key
  ASSERT_EQ(RegOpenKeyExA(key, "doomed", 0, KEY_ALL_ACCESS, &other), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(sub, ""), ERROR_SUCCESS);
  HKEY probe;
  EXPECT_EQ(RegOpenKeyExA(key, "Doomed", 0, KEY_READ, &probe), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // Made again under the same name: the old handles still name the deleted key.
  HKEY again;
  ASSERT_EQ(RegCreateKeyExA(key, "Doomed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(set(again, "V", "2"), ERROR_SUCCESS);

  char name[32];
  BYTE data[32];
  DWORD size = 0;
  DWORD count = 0;
  HKEY child = nullptr;
  const struct {
    const char* call;
    std::function<LONG(HKEY)> run;
  } calls[] = {
      {"RegSetValueExA", [&](HKEY k) { return set(k, "V", "3"); }},
      {"RegQueryValueExA",
       [&](HKEY k) {
         size = sizeof data;
         return RegQueryValueExA(k, "V", nullptr, nullptr, data, &size);
       }},
      {"RegEnumKeyExA",
       [&](HKEY k) {
         size = sizeof name;
         return RegEnumKeyExA(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
       }},
      {"RegEnumValueA",
       [&](HKEY k) {
         size = sizeof name;
         count = sizeof data;
         return RegEnumValueA(k, 0, name, &size, nullptr, nullptr, data, &count);
       }},
      {"RegQueryInfoKeyA",
       [&](HKEY k) {
         return RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
       }},
      {"RegDeleteValueA", [&](HKEY k) { return RegDeleteValueA(k, "V"); }},
      {"RegOpenKeyExA", [&](HKEY k) { return RegOpenKeyExA(k, "", 0, KEY_READ, &child); }},
      {"RegCreateKeyExA",
       [&](HKEY k) { return RegCreateKeyExA(k, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr); }},
      {"RegDeleteKeyA", [&](HKEY k) { return RegDeleteKeyA(k, ""); }},
      {"RegFlushKey", [&](HKEY k) { return RegFlushKey(k); }},
  };
  for (HKEY stale : {sub, other}) {
    for (const auto& c : calls) EXPECT_EQ(c.run(stale), static_cast<LONG>(ERROR_KEY_DELETED)) << c.call;
  }
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);

  size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(again, "V", nullptr, nullptr, data, &size), ERROR_SUCCESS);  // the new key is untouched
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "2");
  ASSERT_EQ(RegCreateKeyExA(again, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegDeleteKeyA(again, ""), static_cast<LONG>(ERROR_ACCESS_DENIED));  // it has a subkey
  EXPECT_EQ(RegDeleteKeyA(again, "Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(again, ""), ERROR_SUCCESS);
  RegCloseKey(again);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), static_cast<LONG>(ERROR_ACCESS_DENIED));  // never a root
}

TEST_F(RegistryTest, EnumValueReportsTypeAndDataSizeWhenEitherBufferIsTooSmall) {
  ASSERT_EQ(set(key, "Alias", "HOSTA"), ERROR_SUCCESS);
  const struct {
    DWORD nameSize;
    bool dataBuffer;
    DWORD dataSize;
    LONG rc;
    DWORD nameSizeAfter;  // the name is written only when the call succeeds
  } cases[] = {
      {3, true, 20, static_cast<LONG>(ERROR_MORE_DATA), 3},   // name too small
      {5, true, 20, static_cast<LONG>(ERROR_MORE_DATA), 5},   // no room for the name's NUL
      {20, true, 2, static_cast<LONG>(ERROR_MORE_DATA), 20},  // data too small
      {3, true, 2, static_cast<LONG>(ERROR_MORE_DATA), 3},    // both too small
      {3, false, 0, static_cast<LONG>(ERROR_MORE_DATA), 3},   // name too small, size query
      {20, false, 0, static_cast<LONG>(ERROR_SUCCESS), 5},    // size query
      {6, true, 5, static_cast<LONG>(ERROR_SUCCESS), 5},      // both just fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "name " << c.nameSize << ", data " << c.dataBuffer << "/" << c.dataSize);
    char name[32];
    BYTE data[32];
    std::memset(name, 'x', sizeof name);
    std::memset(data, 'y', sizeof data);
    DWORD nameSize = c.nameSize;
    DWORD dataSize = c.dataSize;
    DWORD type = 1234;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, c.dataBuffer ? data : nullptr, &dataSize), c.rc);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(dataSize, 5u);
    EXPECT_EQ(nameSize, c.nameSizeAfter);
    if (c.rc == ERROR_SUCCESS) {
      EXPECT_STREQ(name, "Alias");
    } else {
      EXPECT_EQ(name[0], 'x');
    }
    bool dataWritten = c.rc == ERROR_SUCCESS && c.dataBuffer;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), dataWritten ? "HOSTA" : "yyyyy");
  }
}

TEST_F(RegistryTest, AStringGetsItsNulWhenThereIsRoomAndAMissingValueHasSizeZero) {
  const struct {
    DWORD type;
    std::string stored;
    DWORD bufferSize;
    std::string read;  // the buffer's first bytes after the call, 'x' where nothing was written
  } cases[] = {
      {REG_SZ, "HOSTA", 5, "HOSTAx"},
      {REG_SZ, "HOSTA", 6, std::string("HOSTA\0x", 7)},
      {REG_SZ, "HOSTA", 9, std::string("HOSTA\0x", 7)},
      {REG_EXPAND_SZ, "%A%", 4, std::string("%A%\0", 4)},
      {REG_MULTI_SZ, std::string("A\0B", 3), 4, std::string("A\0B\0", 4)},
      {REG_SZ, std::string("HOSTA\0", 6), 8, std::string("HOSTA\0xx", 8)},  // already ends in one
      {REG_SZ, "", 1, std::string("\0x", 2)},
      {REG_BINARY, "HOSTA", 6, "HOSTAx"},
      {REG_DWORD, "ABCD", 5, "ABCDx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.stored.size() << " bytes into " << c.bufferSize);
    ASSERT_EQ(set(key, "V", c.stored, c.type), ERROR_SUCCESS);
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    DWORD size = c.bufferSize;
    ASSERT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.stored.size());  // the size stored, not counting an added NUL
    EXPECT_EQ(std::string(buf, c.read.size()), c.read);

    std::memset(buf, 'x', sizeof buf);
    char name[8];
    DWORD nameSize = sizeof name;
    size = c.bufferSize;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf, c.read.size()), c.read);
  }

  DWORD type = 1234;
  DWORD size = 0xDEADBEEF;
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, 1234u);
}

TEST_F(RegistryTest, TrailingBackslashesAreAcceptedEmptyComponentsAreNot) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(key, "Trail\\\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(set(k, "V", "1"), ERROR_SUCCESS);
  RegCloseKey(k);
  for (const char* name : {"Trail", "Trail\\", "Trail\\\\", "trail\\\\"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(k, "V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 1u);  // one key "Trail", not one with an empty name under it
  EXPECT_EQ(RegOpenKeyExA(key, "Trail\\\\V", 0, KEY_READ, &k), static_cast<LONG>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegCreateKeyExA(key, "A\\\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            static_cast<LONG>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegDeleteKeyA(key, "Trail\\\\"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TruncatedOrEmptyHivesAreRefused) {
  ASSERT_EQ(set(key, "Alias", "HOSTA"), ERROR_SUCCESS);
  auto hive = root.path() / "registry" / "HKEY_CURRENT_USER.hive";
  std::string bytes;
  {
    std::ifstream in(hive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (std::size_t length :
       {std::size_t{0}, std::size_t{7}, std::size_t{31}, std::size_t{32}, bytes.size() / 2, bytes.size() - 1}) {
    {
      std::ofstream out(hive, std::ios::binary | std::ios::trunc);
      out << bytes.substr(0, length);
    }
    HKEY k;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), static_cast<LONG>(ERROR_BADDB)) << length;
    EXPECT_EQ(set(key, "Other", "x"), static_cast<LONG>(ERROR_BADDB)) << length;
    EXPECT_EQ(std::filesystem::file_size(hive), length);  // never overwritten
  }
}

TEST_F(RegistryTest, HiveFilesArePrivateToTheUser) {
  ASSERT_EQ(set(key, "V", "1"), ERROR_SUCCESS);
  auto hive = root.path() / "registry" / "HKEY_CURRENT_USER.hive";
  auto mode = std::filesystem::status(hive).permissions();
  using std::filesystem::perms;
  EXPECT_EQ(mode & (perms::group_all | perms::others_all), perms::none);
}

}  // namespace
