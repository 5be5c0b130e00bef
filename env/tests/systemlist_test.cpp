// The per-user host-system list: reading it, finding systems, remembering credentials and
// rewriting it, also on the Windows 95 family and while another process holds the semaphore.
#include <future>
#include <vector>

#include "envtest.h"
#include "hvxroot.h"

using envtest::EnvTest;

namespace {

constexpr const char* listPath = "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\MX770 Systems";

HKEY createKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  return key;
}

void setValue(HKEY key, const char* name, DWORD type, const std::string& data) {
  EXPECT_EQ(
      RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
}

// One stored system, written by hand the way the registry keeps it.
void storeSystem(const std::string& name, const std::string& alias, const std::string& userId,
                 const std::string& password = std::string()) {
  HKEY key = createKey(HKEY_CURRENT_USER, std::string(listPath) + "\\" + name);
  if (!alias.empty()) setValue(key, "Alias", REG_SZ, alias);
  if (!userId.empty()) setValue(key, "Userid", REG_SZ, userId);
  if (!password.empty()) {
    PiSySecureString s;
    s.setSecureString(password);
    setValue(key, "Userpw", REG_BINARY, s.getEncryptedString());
  }
  RegCloseKey(key);
}

// The values of a stored system in the order the registry keeps them: "name=data".
std::vector<std::string> valuesOf(const std::string& name) {
  std::vector<std::string> values;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(listPath) + "\\" + name).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return {"(missing)"};
  }
  for (DWORD i = 0;; ++i) {
    char valueName[64];
    DWORD nameSize = sizeof(valueName);
    unsigned char data[64];
    DWORD dataSize = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    values.push_back(std::string(valueName) + "=" + std::string(reinterpret_cast<char*>(data), dataSize));
  }
  RegCloseKey(key);
  return values;
}

std::vector<std::string> storedNames() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, listPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  RegCloseKey(key);
  return names;
}

std::vector<std::string> namesOf(const SystemList& list) {
  std::vector<std::string> names;
  for (auto* node = list.first(); node != nullptr; node = node->next) {
    names.push_back(node->item->systemName);
  }
  return names;
}

std::string scrambled(const std::string& clear) {
  PiSySecureString s;
  s.setSecureString(clear);
  return s.getEncryptedString();
}

}  // namespace

TEST_F(EnvTest, FreshRegistryGivesAnEmptyList) {
  SystemListFromRegistry list;
  EXPECT_EQ(list.status(), 0u);
  EXPECT_EQ(list.systems().count(), 0u);
  EXPECT_TRUE(list.perUserProfiles());
  EXPECT_EQ(list.platform(), "");
  std::unordered_set<std::string> names;
  SYSTEM_SET set{&names, nullptr, 0};
  EXPECT_EQ(list.populateEnum(&set), 1);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(list.ValidSystem("ANY.HOST"), nullptr);
  EXPECT_EQ(list.ValidSystem("ANY"), nullptr);
  // The read created the list key.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, listPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(EnvTest, ConfiguredListRoundTripsThroughTheRegistry) {
  storeSystem("OLD.HOST", "OLD", "OLDUSER", "oldpw");
  storeSystem("KEEP.HOST", "KEEPER", "KEEPUSER", "keeppw");
  SystemList configured;
  configured.append(new SystemRec("PROD", "PROD.EXAMPLE.COM"));
  configured.append(new SystemRec("", "KEEP.HOST"));
  configured.append(new SystemRec("TEST", "TEST.EXAMPLE.COM"));
  {
    SystemListFromRegistry list(configured);
    ASSERT_EQ(list.status(), 0u);
    ASSERT_NE(list.workingCopy(), nullptr);
    list.write();
    EXPECT_EQ(list.status(), 0u);
  }
  EXPECT_EQ(configured.count(), 3u);  // the caller keeps its list

  // Credentials stayed with the system; the one no longer configured is gone.
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"KEEP.HOST", "PROD.EXAMPLE.COM", "TEST.EXAMPLE.COM"}));
  EXPECT_EQ(valuesOf("KEEP.HOST"), (std::vector<std::string>{"Userid=KEEPUSER", "Userpw=" + scrambled("keeppw")}));
  EXPECT_EQ(valuesOf("PROD.EXAMPLE.COM"), (std::vector<std::string>{"Alias=PROD"}));

  SystemListFromRegistry again;
  ASSERT_EQ(again.status(), 0u);
  EXPECT_EQ(namesOf(again.systems()), (std::vector<std::string>{"KEEP.HOST", "PROD.EXAMPLE.COM", "TEST.EXAMPLE.COM"}));
  EXPECT_EQ(again.whatIsUserid("keep.host"), "KEEPUSER");
  EXPECT_EQ(again.whatIsUserpw("KEEP.HOST"), "keeppw");
  std::unordered_set<std::string> names;
  SYSTEM_SET set{&names, nullptr, 0};
  again.populateEnum(&set);
  EXPECT_EQ(names, (std::unordered_set<std::string>{"KEEP.HOST", "PROD", "TEST"}));
}

TEST_F(EnvTest, NewCredentialsAreWrittenInValueOrder) {
  storeSystem("PROD.EXAMPLE.COM", "PROD", "");
  SystemListFromRegistry list;
  ASSERT_EQ(list.status(), 0u);
  EXPECT_EQ(list.addUserId("NOT.THERE", "X", "Y"), 0);
  EXPECT_EQ(list.workingCopy(), nullptr);
  ASSERT_EQ(list.addUserId("prod", "USER1", "pw1"), 1);
  list.write();
  EXPECT_EQ(list.status(), 0u);
  EXPECT_EQ(valuesOf("PROD.EXAMPLE.COM"),
            (std::vector<std::string>{"Alias=PROD", "Userid=USER1", "Userpw=" + scrambled("pw1")}));

  // A subkey written afresh gets its values in the order Userid, Userpw, Alias.
  storeSystem("NEW.HOST", "NEW", "U2", "p2");
  SystemListFromRegistry snapshot;
  ASSERT_EQ(snapshot.status(), 0u);
  HKEY systems = createKey(HKEY_CURRENT_USER, listPath);
  ASSERT_EQ(RegDeleteKeyA(systems, "NEW.HOST"), ERROR_SUCCESS);
  RegCloseKey(systems);
  snapshot.rollback();
  EXPECT_EQ(snapshot.status(), 0u);
  EXPECT_EQ(valuesOf("NEW.HOST"), (std::vector<std::string>{"Userid=U2", "Userpw=" + scrambled("p2"), "Alias=NEW"}));

  // Changing the user ID only keeps the password; a user ID emptied drops both.
  SystemListFromRegistry third;
  ASSERT_EQ(third.addUserId("NEW.HOST", "U3"), 1);
  third.write();
  EXPECT_EQ(SystemListFromRegistry().whatIsUserpw("NEW.HOST"), "p2");
  SystemListFromRegistry fourth;
  ASSERT_EQ(fourth.addUserId("NEW", "", ""), 1);
  fourth.write();
  EXPECT_EQ(valuesOf("NEW.HOST"), (std::vector<std::string>{"Alias=NEW"}));
}

TEST_F(EnvTest, NamesFindSystemsByTheirKind) {
  storeSystem("HOSTA", "PROD", "UA", "pa");  // a system name without a dot
  storeSystem("PROD.EXAMPLE.COM", "", "UB", "pb");
  storeSystem("NOUSER.HOST", "NOUSER", "", "stored");
  SystemListFromRegistry list;
  ASSERT_EQ(list.status(), 0u);
  struct Case {
    const char* name;
    const char* systemName;  // null: not found
  } cases[] = {
      {"prod", "HOSTA"},                         // no dot: by alias
      {"PROD.example.com", "PROD.EXAMPLE.COM"},  // dot: by system name
      {"HOSTA", nullptr},                        // never a system name without a dot
      {"", nullptr},                             // empty matches nothing, not an empty alias
      {"nouser", "NOUSER.HOST"},
  };
  for (const Case& c : cases) {
    SystemRec* rec = list.ValidSystem(c.name);
    if (c.systemName == nullptr) {
      EXPECT_EQ(rec, nullptr) << c.name;
    } else {
      ASSERT_NE(rec, nullptr) << c.name;
      EXPECT_EQ(rec->systemName, c.systemName);
    }
  }
  EXPECT_EQ(list.whatIsUserpw("NOUSER.HOST"), "");  // no user ID: no password
  EXPECT_EQ(list.whatIsUserpw("PROD.EXAMPLE.COM"), "pb");

  // Credentials carry over by the exact system name: the configured "PROD" (no dot) does not
  // take the credentials of the system whose alias is PROD.
  SystemList configured;
  configured.append(new SystemRec("OTHER", "PROD"));
  configured.append(new SystemRec("", "prod.example.com"));
  SystemListFromRegistry carried(configured);
  ASSERT_EQ(carried.status(), 0u);
  auto* first = carried.workingCopy()->first();
  EXPECT_EQ(first->item->userId, "");
  EXPECT_EQ(first->item->password, "");
  EXPECT_EQ(first->next->item->userId, "UB");
  EXPECT_EQ(first->next->item->password, "pb");
}

TEST_F(EnvTest, ValuesThatDoNotFitReadAsAbsent) {
  const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
  storeSystem("A.HOST", "A", nineteen, "pw");
  HKEY key = createKey(HKEY_CURRENT_USER, std::string(listPath) + "\\B.HOST");
  setValue(key, "Userid", REG_SZ, nineteen + "T");  // 20 bytes: no room left
  setValue(key, "Userpw", REG_BINARY, scrambled(std::string(25, 'p')));
  setValue(key, "Alias", REG_SZ, std::string("BEE\0", 4));  // stored with its NUL
  RegCloseKey(key);
  key = createKey(HKEY_CURRENT_USER, std::string(listPath) + "\\C.HOST");
  setValue(key, "Userid", REG_SZ, std::string(100, 'U'));  // more than the buffer
  RegCloseKey(key);

  SystemListFromRegistry list;
  ASSERT_EQ(list.status(), 0u);
  EXPECT_EQ(list.whatIsUserid("A.HOST"), nineteen);
  EXPECT_EQ(list.whatIsUserpw("A.HOST"), "pw");
  EXPECT_EQ(list.whatIsUserid("B.HOST"), "");
  EXPECT_EQ(list.ValidSystem("B.HOST")->password, "");
  EXPECT_EQ(list.ValidSystem("B.HOST")->alias, "BEE");
  EXPECT_EQ(list.whatIsUserid("C.HOST"), "");
}

TEST_F(EnvTest, LongSubkeyNamesAreSkippedAndSurviveRewrites) {
  storeSystem("A.HOST", "A", "");
  storeSystem("B-A-VERY-LONG-SYSTEM-NAME.HOST", "LONG", "");
  storeSystem("C.HOST", "C", "UC");
  SystemListFromRegistry list;
  ASSERT_EQ(list.status(), 0u);
  EXPECT_EQ(namesOf(list.systems()), (std::vector<std::string>{"A.HOST", "C.HOST"}));

  SystemList configured;
  configured.append(new SystemRec("C", "C.HOST"));
  configured.append(new SystemRec("", ""));                      // empty name
  configured.append(new SystemRec("", "TWENTY-CHARS.HOST.XY"));  // 20 characters
  configured.append(new SystemRec("", "BAD\\NAME"));             // a backslash
  configured.append(new SystemRec("D", "D.HOST"));
  SystemListFromRegistry rewrite(configured);
  ASSERT_EQ(rewrite.status(), 0u);
  rewrite.write();
  EXPECT_EQ(rewrite.status(), 0u);
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"B-A-VERY-LONG-SYSTEM-NAME.HOST", "C.HOST", "D.HOST"}));
  EXPECT_EQ(valuesOf("C.HOST"), (std::vector<std::string>{"Alias=C", "Userid=UC"}));

  // Rollback writes the list as it was read.
  rewrite.rollback();
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"A.HOST", "B-A-VERY-LONG-SYSTEM-NAME.HOST", "C.HOST"}));
}

TEST_F(EnvTest, Windows95WithoutAProfileKeepsNoPasswords) {
  ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
  storeSystem("A.HOST", "A", "UA", "stored");
  SystemListFromRegistry list;
  ASSERT_EQ(list.status(), 0u);
  EXPECT_EQ(list.platform(), "WIN95");
  EXPECT_FALSE(list.perUserProfiles());
  EXPECT_EQ(list.whatIsUserid("A.HOST"), "UA");
  EXPECT_EQ(list.whatIsUserpw("A.HOST"), "");
  ASSERT_EQ(list.addUserId("A.HOST", "UB", "typed"), 1);
  list.write();
  EXPECT_EQ(valuesOf("A.HOST"), (std::vector<std::string>{"Alias=A", "Userid=UB"}));
}

TEST_F(EnvTest, Windows95ProfileIsFoundPastValuesThatDoNotFit) {
  ASSERT_TRUE(hvx::setWorkstationSetting("platform", "95"));
  HKEY logon = createKey(HKEY_LOCAL_MACHINE, "Network\\Logon");
  setValue(logon, "AVeryLongValueNameThatDoesNotFit", REG_SZ, "x");
  setValue(logon, "PrimaryProvider", REG_SZ, std::string(30, 'p'));
  setValue(logon, "username", REG_SZ, "bob");
  RegCloseKey(logon);
  {
    SystemListFromRegistry list;
    EXPECT_FALSE(list.perUserProfiles());  // no profile for bob yet
  }
  RegCloseKey(createKey(HKEY_USERS, "bob"));
  storeSystem("A.HOST", "A", "UA", "stored");
  SystemListFromRegistry list;
  EXPECT_TRUE(list.perUserProfiles());
  EXPECT_EQ(list.whatIsUserpw("A.HOST"), "stored");
}

TEST_F(EnvTest, RegistrySemaphoreHeldElsewhereGives69AndChangesNothing) {
  storeSystem("A.HOST", "A", "UA");
  SystemListFromRegistry writer;
  ASSERT_EQ(writer.status(), 0u);
  ASSERT_EQ(writer.addUserId("A.HOST", "CHANGED"), 1);

  PiAbEvent ready(&process, "Held");
  ASSERT_EQ(ready.create().code, 0);
  _opeIdUnion child{};
  ASSERT_EQ(spawnHelper(child, "holdsem TestWorld 11000 Held").code, 0);
  ASSERT_TRUE(hvx::test::waitUntil([&] { return ready.isPosted() == 1; }));

  // Both wait their 10 seconds side by side.
  auto reading = std::async(std::launch::async, [] {
    SystemListFromRegistry list;
    return std::make_pair(list.status(), list.systems().count());
  });
  writer.write();
  const auto [readStatus, readCount] = reading.get();
  EXPECT_EQ(readStatus, 69u);
  EXPECT_EQ(readCount, 0u);
  EXPECT_EQ(writer.status(), 69u);
  EXPECT_EQ(valuesOf("A.HOST"), (std::vector<std::string>{"Alias=A", "Userid=UA"}));

  unsigned int code = 0;
  EXPECT_TRUE(finish(child, &code));
  EXPECT_EQ(code, 0u);
  ready.close();
}
