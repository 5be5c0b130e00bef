// The process's table of enumeration identifiers: slot indexes from 1 up, 0 for none.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace hvx::np {

class EnumHandleTable {
 public:
  static constexpr std::size_t kInitialSlots = 100;
  static constexpr std::size_t kGrowth = 25;

  EnumHandleTable();
  // The identifier now holding pointer: the first free slot after the last one handed out,
  // then from the start; the table grows when none is free.
  std::uint32_t allocateHandle(void* pointer);
  // The pointer of an identifier, null for 0, a free slot or one beyond the table.
  void* lookupHandle(std::uint32_t id);
  void clearHandle(std::uint32_t id);

 private:
  std::mutex mutex_;
  std::vector<void*> slots_;  // slot 0 is never handed out
  std::uint32_t last_ = 0;
};

// The table of this process.
EnumHandleTable& enumHandles();

}  // namespace hvx::np
