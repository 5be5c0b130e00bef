// Shared pieces of the environment library's tests: a fresh workstation with an opened process
// object, and the helper child started through the library's own process class.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hvxsfenv.h"
#include "hvxtest.h"

namespace envtest {

inline std::string helperPath() { return hvx::test::programPath("envhelper").string(); }

inline HANDLE handleOf(std::uint32_t word) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(word)); }

// Every test gets its own workstation root and an opened process object of one world.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(process.open().code, 0); }
  void TearDown() override { process.close(); }

  // Starts the helper with the arguments; the child identity is kept for finish.
  _opeRet spawnHelper(_opeIdUnion& child, const std::string& arguments) {
    return process.spawn(child, helperPath(), arguments);
  }

  // Lets a spawned child end within the time-out and returns what wait reports; a child that
  // does not end is killed and the test fails.
  ::testing::AssertionResult finish(_opeIdUnion& child, unsigned int* exitCode, DWORD timeoutMs = 15000) {
    if (WaitForSingleObject(handleOf(child.word[1]), timeoutMs) != WAIT_OBJECT_0) {
      process.kill(child);
      return ::testing::AssertionFailure() << "the child did not end in time";
    }
    const _opeRet rc = process.wait(child, exitCode);
    if (!rc.ok()) return ::testing::AssertionFailure() << "wait gave " << rc.code;
    return ::testing::AssertionSuccess();
  }

  // Runs the helper to its end and returns its exit code (0xFFFF when it could not run).
  unsigned int runHelper(const std::string& arguments) {
    _opeIdUnion child{};
    if (!spawnHelper(child, arguments).ok()) return 0xFFFF;
    unsigned int code = 0xFFFF;
    if (!finish(child, &code)) return 0xFFFF;
    return code;
  }

  hvx::test::TempRoot root;
  PiAbWorld world{"TestWorld"};
  PiAbProcess process{world};
};

}  // namespace envtest
