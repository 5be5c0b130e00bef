// A redirector VxD stand-in for the Windows 95 provider's tests: it records every device
// control with the records its u32 addresses point to, answers drive and printer connection
// queries and the add and cancel controls from its tables, and never sleeps. Like the kernel,
// it fails method-neither controls whose buffers are not in the caller's arena. The fixture gives
// each test a fresh workstation root with the provider loaded into it.
#pragma once

#include <gtest/gtest.h>
#include <hvxtest.h>
#include <hvxvxd.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "providersetup.h"
#include "vxdport.h"

namespace np9test {

struct VxdCall {
  DWORD code = 0;
  std::vector<std::uint8_t> input;
  // ADD_CONNECTION: the 52-byte connect block the request points to (empty when it does not resolve).
  std::vector<std::uint8_t> block;
  // ADD_CONNECTION: the block's local name; CANCEL_CONNECTION: the name the request points to.
  std::string localName;
  // ADD_CONNECTION: the remote name the block points to.
  std::string remoteName;
  std::uint32_t number = 0;  // GET_DRIVE_CONNECTION and GET_PRINTER_CONNECTION: the input word
};

class FakeVxd : public hvx::np9::VxdPort {
 public:
  static constexpr std::uintptr_t kHandle = 0x9595;

  // Set before the provider runs.
  bool openFails = false;
  std::set<DWORD> failing;                         // codes whose control fails
  std::map<std::uint32_t, std::u16string> drives;  // drive 1-26 -> remote name
  std::map<std::uint32_t, std::u16string> ports;   // port 1-9 -> remote name
  std::uint32_t addAnswer = 0;                     // u32 answer of ADD_CONNECTION
  std::uint32_t cancelAnswer = 0;                  // u32 answer of CANCEL_CONNECTION
  // Connection answers fill the whole buffer with the name repeated and no terminator.
  bool unterminatedAnswers = false;

  HANDLE open() override;
  BOOL control(HANDLE device, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
               DWORD* returned) override;
  void sleep(DWORD milliseconds) override;

  // The tables under the fake's lock, for tests where the provider's window thread calls.
  void connect(std::uint32_t drive, const std::u16string& remoteName);
  std::size_t connectedDrives() const;

  std::vector<VxdCall> calls() const;
  std::vector<VxdCall> callsOf(DWORD code) const;
  std::vector<DWORD> codes() const;
  DWORD slept() const;

 private:
  mutable std::mutex mutex_;
  std::vector<VxdCall> calls_;
  DWORD slept_ = 0;
};

// The text at a u32 address of this process's arena (at most limit bytes); empty when it does
// not resolve.
std::string arenaText(std::uint32_t address, std::uint32_t limit = 1024);

// Detaches the provider from the root it was loaded into, ending the window thread its load
// started, before a test changes the process's root (a member ahead of the root's).
struct ProviderDetached {
  ProviderDetached();
};

// The name the router gives the provider in the tests.
inline constexpr const char* kProviderName = "Host Files 95";

// A fresh workstation root with the service's ready event set, the fake VxD as the provider's
// port (opened), and the provider attached to the root as its first process, loaded by the
// router under kProviderName.
class ProviderTest95 : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Detaches the provider from the root and attaches it again as the router loads it.
  void reload();

  ProviderDetached detached_;
  hvx::test::TempRoot root_;
  HANDLE ready_ = nullptr;
  FakeVxd fake_;
};

}  // namespace np9test
