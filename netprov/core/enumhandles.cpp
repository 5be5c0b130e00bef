// The enumeration identifier table.
#include "enumhandles.h"

namespace hvx::np {

EnumHandleTable::EnumHandleTable() : slots_(kInitialSlots + 1, nullptr) {}

std::uint32_t EnumHandleTable::allocateHandle(void* pointer) {
  if (pointer == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t n = slots_.size();
  for (std::size_t pass = 0; pass < 2; ++pass) {
    std::size_t from = pass == 0 ? last_ + 1 : 1;
    std::size_t to = pass == 0 ? n : last_ + 1;
    for (std::size_t i = from; i < to && i < n; ++i) {
      if (slots_[i] == nullptr) {
        slots_[i] = pointer;
        last_ = static_cast<std::uint32_t>(i);
        return last_;
      }
    }
  }
  slots_.resize(n + kGrowth, nullptr);
  slots_[n] = pointer;
  last_ = static_cast<std::uint32_t>(n);
  return last_;
}

void* EnumHandleTable::lookupHandle(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return id == 0 || id >= slots_.size() ? nullptr : slots_[id];
}

void EnumHandleTable::clearHandle(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (id != 0 && id < slots_.size()) slots_[id] = nullptr;
}

EnumHandleTable& enumHandles() {
  static EnumHandleTable table;
  return table;
}

}  // namespace hvx::np
