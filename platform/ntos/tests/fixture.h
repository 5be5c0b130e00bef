// Shared set-up of the kernel's in-process tests: the test driver loaded once, simulated
// processes with arenas, and calls made in a process's context.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <hvxntos.h>
#include <hvxtest.h>

#include "testdriver.h"

namespace ntostest {

void loadTestDriver();

// A simulated process of this user; its arena's user addresses are usable in this test.
class Process {
 public:
  explicit Process(std::uint32_t pid);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  PEPROCESS get() const { return p_; }
  // Runs fn as a thread of this process.
  template <class F>
  auto run(F fn) {
    hvx::ntos::ThreadScope scope(p_, 1);
    return fn();
  }
  // A buffer of the process's arena (its kernel part), as an address and a pointer.
  std::uint32_t alloc(std::uint32_t n);
  std::uint8_t* at(std::uint32_t address) const {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
  }
  std::uint32_t open(std::u16string_view path, ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE,
                     NTSTATUS* status = nullptr);
  // A buffered control with the input and output travelling through the process's arena.
  hvx::ntos::IoResult control(std::uint32_t handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                              void* out, std::uint32_t outLength);
  void gone();

 private:
  PEPROCESS p_;
  bool gone_ = false;
};

}  // namespace ntostest
