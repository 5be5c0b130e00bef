// Kernel objects, mailslots and the registry shared with a second process.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "w32test.h"

namespace {

using w32test::finish;
using w32test::startHelper;

class CrossProcessTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

TEST_F(CrossProcessTest, EventPostedByAnotherProcess) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, "posted");
  auto pi = startHelper("event-set posted");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(finish(pi), 0u);
  CloseHandle(e);
}

TEST_F(CrossProcessTest, MutexAbandonedByADyingChildPassesToTheWaiter) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "abandoned");
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "abandoned.ready");
  auto pi = startHelper("mutex-take-and-die abandoned abandoned.ready");
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(finish(pi), 7u);
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // owned by us after the abandoned wait
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  CloseHandle(ready);
}

TEST_F(CrossProcessTest, SemaphoreHeldByAnotherProcess) {
  HANDLE s = CreateSemaphoreA(nullptr, 1, 1, "held");
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "held.ready");
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "held.go");
  auto pi = startHelper("sem-take-and-wait held held.ready held.go");
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 100), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(s, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(finish(pi), 0u);
  CloseHandle(s);
  CloseHandle(ready);
  CloseHandle(go);
}

TEST_F(CrossProcessTest, ObjectOutlivesACrashedCreatorWhileOthersHoldIt) {
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "crash.ready");
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "crash.go");
  auto pi = startHelper("create-event-and-crash crash.kept crash.ready crash.go");
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  HANDLE kept = OpenEventA(SYNCHRONIZE, FALSE, "crash.kept");
  ASSERT_NE(kept, nullptr);
  SetEvent(go);
  EXPECT_EQ(finish(pi), 0xC0000005u);
  EXPECT_EQ(WaitForSingleObject(kept, 0), WAIT_OBJECT_0);  // its state survived the crash
  HANDLE again = OpenEventA(SYNCHRONIZE, FALSE, "crash.kept");
  EXPECT_NE(again, nullptr);
  CloseHandle(again);
  CloseHandle(kept);

  // With nobody else holding it, a crashed creator's object is gone.
  ResetEvent(ready);
  pi = startHelper("create-event-and-crash crash.lost crash.ready crash.go");
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(finish(pi), 0xC0000005u);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "crash.lost"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, "crash.lost");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
  CloseHandle(ready);
  CloseHandle(go);
}

TEST_F(CrossProcessTest, MappingSharedByTwoProcesses) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "shared.map");
  ASSERT_NE(m, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(view) + 100, 0x100000000ull);
  auto pi = startHelper("map-write shared.map from-the-child");
  EXPECT_EQ(finish(pi), 0u);
  EXPECT_STREQ(view, "from-the-child");
  EXPECT_EQ(hvx::win32::resolveAddress32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(view)), 100),
            view);
  EXPECT_EQ(
      hvx::win32::resolveAddress32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(view)) + 1, 4096 * 2),
      nullptr);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  CloseHandle(m);
}

TEST_F(CrossProcessTest, HandlesDuplicatedIntoAnotherProcess) {
  std::string file = (root.path() / "handle.txt").string();
  for (const char* kind : {"event", "mapping"}) {
    std::remove(file.c_str());
    auto pi = startHelper("handle-check \"" + file + "\" " + kind);
    ASSERT_NE(pi.hProcess, nullptr);
    HANDLE target = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pi.dwProcessId);
    ASSERT_NE(target, nullptr);
    HANDLE object = nullptr;
    char* view = nullptr;
    if (std::strcmp(kind, "event") == 0) {
      object = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    } else {
      object = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
      view = static_cast<char*>(MapViewOfFile(object, FILE_MAP_WRITE, 0, 0, 0));
      std::strcpy(view, "shared");
    }
    HANDLE theirs = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), object, target, &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS));
    if (view) {
      UnmapViewOfFile(view);
      CloseHandle(object);  // the duplicate keeps the memory for the child
      object = nullptr;
    }
    {
      std::ofstream out(file);
      out << reinterpret_cast<std::uintptr_t>(theirs);
    }
    if (object) SetEvent(object);
    EXPECT_EQ(finish(pi), 0u) << kind;
    if (object) CloseHandle(object);
    CloseHandle(target);
  }
}

TEST_F(CrossProcessTest, MailslotMessageCarriesItsMapping) {
  HANDLE slot = CreateMailslotA("\\\\.\\mailslot\\ope\\World\\Q1", 20, MAILSLOT_WAIT_FOREVER, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  auto pi = startHelper("mailslot-send \\\\.\\mailslot\\ope\\world\\q1 block-text");
  EXPECT_EQ(finish(pi), 0u);
  ASSERT_TRUE(SetMailslotInfo(slot, 5000));
  char buf[20] = {};
  DWORD got = 0;
  HANDLE mapping = nullptr;
  ASSERT_TRUE(hvx::win32::readMailslotWithMapping(slot, buf, sizeof buf, &got, &mapping));
  EXPECT_EQ(std::string(buf, got), "block-text");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(hvx::win32::mappingSize(mapping), 4096u);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, "block-text");
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(slot);
}

TEST_F(CrossProcessTest, RegistryChangesAreSeenByAnotherProcess) {
  auto pi = startHelper("reg-set Software\\Test Name from-child");
  EXPECT_EQ(finish(pi), 0u);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\test", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  char buf[32] = {};
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, size), "from-child");
  const char text[] = "from-parent";
  ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text - 1),
            ERROR_SUCCESS);
  RegCloseKey(key);
  pi = startHelper("reg-expect Software\\Test Name from-parent");
  EXPECT_EQ(finish(pi), 0u);
}

TEST_F(CrossProcessTest, ConcurrentRegistryChangesAreNotLost) {
  auto a = startHelper("reg-many Software\\Busy a 40");
  auto b = startHelper("reg-many Software\\Busy b 40");
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (int i = 0; i < 40; ++i) {
    std::string name = "c" + std::to_string(i);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 1), ERROR_SUCCESS);
  }
  EXPECT_EQ(finish(a), 0u);
  EXPECT_EQ(finish(b), 0u);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 120u);
  RegCloseKey(key);
}

TEST_F(CrossProcessTest, DamagedHiveIsRefusedAndKeptAsItWas) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  auto hive = root.path() / "registry" / "HKEY_CURRENT_USER.hive";
  std::string bytes;
  {
    std::ifstream in(hive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 40u);
  bytes[bytes.size() - 3] ^= 0x20;  // one flipped bit in a key name
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), static_cast<LONG>(ERROR_BADDB));
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_BADDB));
  auto pi = startHelper("reg-set Other Name x");
  EXPECT_EQ(finish(pi), 1u);  // another process is refused too
  std::string after;
  {
    std::ifstream in(hive, std::ios::binary);
    after.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(after, bytes);
  // The other hives are not affected.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
