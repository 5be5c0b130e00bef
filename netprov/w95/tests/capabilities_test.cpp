// Loading and the calls around connections: the shared block's provider name, the capability
// answers, the start of the VxD with its record, and the logon notifications.
#include <hvxbyteorder.h>
#include <xelvlog_reader.h>

#include <cstring>

#include "fakevxd.h"
#include "npentries95.h"
#include "nps.h"

namespace {

using np9test::ProviderTest95;
namespace bo = hvx::byteorder;
namespace vxd = hvx::vxd;

class Load95Test : public ProviderTest95 {};

TEST_F(Load95Test, TheProviderNameComesFromTheSharedBlock) {
  EXPECT_EQ(hvx::np9::providerName(), np9test::kProviderName);
  // The block holds the handle at +0 and the text at +8 for every other process.
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "TQMNETPR SHARED MEMORY");
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 260));
  ASSERT_NE(view, nullptr);
  EXPECT_NE(bo::getLe32(view, 0), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(view + 8), np9test::kProviderName);
  // A later process that finds the block takes the name from it, whatever its router says.
  std::strcpy(reinterpret_cast<char*>(view + 8), "Renamed");
  EXPECT_EQ(hvx::np9::providerName(), "Renamed");
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

TEST_F(Load95Test, ANameLongerThanTheBlockIsCutInsideIt) {
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  const std::string longName(400, 'N');
  {
    hvx::mpr::ProviderLoading loading(longName);
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  }
  EXPECT_EQ(hvx::np9::providerName(), std::string(251, 'N'));
}

TEST_F(Load95Test, CapabilityAnswers) {
  const std::pair<DWORD, DWORD> cases[] = {
      {WNNC_SPEC_VERSION, 0x50001},
      {WNNC_NET_TYPE, 0xB0000},
      {WNNC_DRIVER_VERSION, 0x10000},
      {WNNC_USER, 1},
      {WNNC_CONNECTION, 7},
      {WNNC_DIALOG, 0x980},
      {WNNC_ADMIN, 0},
      {WNNC_ENUMERATION, 7},
      {WNNC_CONNECTION_FLAGS, 0},
      {14, 6},
      {5, 0},
      {0x7FFF, 0},
  };
  for (auto [index, expected] : cases) EXPECT_EQ(NPGetCaps(index), expected) << "index " << index;
  EXPECT_TRUE(fake_.calls().empty());
}

TEST_F(Load95Test, StartSendsTheStartRecordAtEveryCall) {
  EXPECT_EQ(NPGetCaps(WNNC_START), 1u);
  EXPECT_EQ(NPGetCaps(WNNC_START), 1u);
  auto starts = fake_.callsOf(vxd::VXD_RDR_START);
  ASSERT_EQ(starts.size(), 2u);
  const auto& record = starts[0].input;
  ASSERT_EQ(record.size(), 40u);
  EXPECT_EQ(bo::getLe32(record.data(), 0), 0u);
  // KERNEL32's exports 97 and 98 (the library stands in for the module).
  EXPECT_NE(bo::getLe32(record.data(), 4), 0u);
  EXPECT_NE(bo::getLe32(record.data(), 8), 0u);
  for (std::size_t at = 20; at < 40; at += 4) EXPECT_EQ(bo::getLe32(record.data(), at), 0u) << at;
  EXPECT_EQ(starts[1].input, record);
}

TEST_F(Load95Test, TheMagicMutexValueGoesIntoTheStartRecord) {
  HANDLE magic = CreateMutexA(nullptr, FALSE, "tqmbs_magicMutex_sem");
  ASSERT_NE(magic, nullptr);
  EXPECT_EQ(NPGetCaps(WNNC_START), 1u);
  auto starts = fake_.callsOf(vxd::VXD_RDR_START);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(bo::getLe32(starts[0].input.data(), 12), 0u);
  CloseHandle(magic);
}

TEST_F(Load95Test, AVxdThatDoesNotOpenIsShownAndAnswersZero) {
  hvx::np9::resetVxdHandle();
  fake_.openFails = true;
  EXPECT_EQ(NPGetCaps(WNNC_START), 0u);
  EXPECT_TRUE(fake_.calls().empty());
  bool shown = false;
  for (const auto& m : xelvlog::readMessageLog()) {
    if (m.component == 131 && m.unit == "tqmnetpr.cpp" && m.message == 505) {
      shown = true;
      EXPECT_TRUE(m.display);
      EXPECT_EQ(m.severity, 2u);
      EXPECT_EQ(m.line, 625u);
    }
  }
  EXPECT_TRUE(shown);
  // Once it opens, the next start sends the record.
  fake_.openFails = false;
  EXPECT_EQ(NPGetCaps(WNNC_START), 1u);
  EXPECT_EQ(fake_.callsOf(vxd::VXD_RDR_START).size(), 1u);
}

TEST_F(Load95Test, LogonSetsTheEmulatorsEventOnlyWhenItIsThere) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, "HVX.NP.LOGON.DONE");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(onLogon(nullptr, nullptr, nullptr, nullptr, 0, 1), 0u);
  EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // no emulator
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Halvern\\CurrentVersion\\Local Directory", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(onLogon(nullptr, nullptr, nullptr, nullptr, 0, 0), 0u);
  EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // not an interactive logon
  EXPECT_EQ(onLogon(nullptr, nullptr, nullptr, nullptr, 0, 1), 0u);
  EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(done);
  EXPECT_EQ(onLogoff(nullptr, nullptr, 0), 0u);
}

TEST_F(Load95Test, StandingDownBesideTheCoexistingSuite) {
  if (!nptest::installCoexistingSuite()) GTEST_SKIP() << "the coexistence test was taken before this test";
  const std::pair<DWORD, DWORD> cases[] = {
      {WNNC_CONNECTION, 0},         {WNNC_DIALOG, 0}, {WNNC_ENUMERATION, 1}, {WNNC_START, 0}, {14, 0},
      {WNNC_SPEC_VERSION, 0x50001}, {WNNC_USER, 1},
  };
  for (auto [index, expected] : cases) EXPECT_EQ(NPGetCaps(index), expected) << "index " << index;
  EXPECT_TRUE(fake_.calls().empty());
  EXPECT_EQ(onLogon(nullptr, nullptr, nullptr, nullptr, 0, 1), static_cast<DWORD>(ERROR_NO_NETWORK));
}

}  // namespace
