// A redirector stand-in for the provider's tests: it records every control call, answers the
// slot bitmap, connection adds, deletes and queries from a table, and never sleeps.
#pragma once

#include <gtest/gtest.h>
#include <hvxbyteorder.h>
#include <hvxtest.h>
#include <ntstatus.h>
#include <rdrshare.h>
#include <systemlist.h>

#include <map>
#include <string>
#include <vector>

#include "providersetup.h"
#include "redirector.h"

namespace nptest {

struct Call {
  ULONG code;
  std::vector<std::uint8_t> input;
};

class FakeRedirector : public hvx::npn::RedirectorPort {
 public:
  NTSTATUS openStatus = STATUS_SUCCESS;
  std::uint32_t bitmap = 1u << hvx::rdr::SERVICE_SLOT_MAIN;
  NTSTATUS addStatus = STATUS_SUCCESS;
  NTSTATUS deleteStatus = STATUS_SUCCESS;
  NTSTATUS queryStatus = STATUS_SUCCESS;           // forced answer of every query when not success
  std::map<std::uint32_t, std::u16string> drives;  // drive number -> remote name
  std::vector<Call> calls;
  int sleeps = 0;

  NTSTATUS open(HANDLE* handle) override {
    if (openStatus != STATUS_SUCCESS) return openStatus;
    *handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x4242));
    return STATUS_SUCCESS;
  }
  NTSTATUS control(HANDLE, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) override;
  void sleep(DWORD) override { ++sleeps; }

  std::vector<Call> callsOf(ULONG code) const {
    std::vector<Call> found;
    for (const Call& c : calls)
      if (c.code == code) found.push_back(c);
    return found;
  }
};

// A fresh workstation root with the service's ready event set, systems configured in the
// per-user list and the provider registered; the fake redirector is the provider's port.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A system under key name with alias (the name the user types) and a remembered user ID.
  void configureSystem(const std::string& name, const std::string& alias, const std::string& userId = "");

  hvx::test::TempRoot root_;
  HANDLE ready_ = nullptr;
  FakeRedirector fake_;
};

}  // namespace nptest
