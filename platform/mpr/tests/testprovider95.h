// What the test provider (libmprtest95.so, exports by ordinal) records of the router's calls,
// and what it answers; the tests reach it through GetProcAddress on the loaded module.
#pragma once

#include <npapi.h>

#include <string>
#include <vector>

struct TestProvider95 {
  // What the provider learnt from the router while it loaded.
  DWORD handleResult = 0xFFFFFFFF;
  HPROVIDER handle = 0;
  std::string name;
  // Every call, in words ("caps 12", "cancel X: force 1"), in order.
  std::vector<std::string> calls;
  // False once a text or record handed in had an address that does not fit 32 bits.
  bool addressesFit = true;
  // The records an enumeration gives ("\\SYSn"), and the remote name and the user answered.
  int enumerated = 3;
  std::string connected = "\\\\SYS\\DIR";
  std::string user = "ALICE";
};

// Exported by the test provider under this name.
using TestProvider95Access = TestProvider95* (*)();
inline constexpr const char* kTestProvider95Access = "testProvider95";
