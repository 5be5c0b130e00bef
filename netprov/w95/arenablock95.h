// A piece of this process's arena: memory below 4 GB that the VxD reads and writes by u32
// address (records, the names they point to, and the buffers of method-neither controls).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace hvx::np9 {

// One piece of this process's arena (below 4 GB, so the VxD can read it by u32 address),
// zeroed, released with the object.
class ArenaBlock {
 public:
  explicit ArenaBlock(std::uint32_t length)
      : base_(static_cast<std::uint8_t*>(VirtualAlloc(nullptr, length, MEM_COMMIT, PAGE_READWRITE))), length_(length) {
    if (base_ != nullptr) std::memset(base_, 0, length_);
  }
  ~ArenaBlock() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  ArenaBlock(const ArenaBlock&) = delete;
  ArenaBlock& operator=(const ArenaBlock&) = delete;

  bool ok() const { return base_ != nullptr; }
  std::uint8_t* at(std::uint32_t offset) { return base_ + offset; }
  std::uint32_t address(std::uint32_t offset) const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base_)) + offset;
  }
  // Copies the text and its terminator to offset; its address.
  std::uint32_t putText(std::uint32_t offset, const std::string& text) {
    std::memcpy(base_ + offset, text.c_str(), text.size() + 1);
    return address(offset);
  }

 private:
  std::uint8_t* base_;
  std::uint32_t length_;
};

}  // namespace hvx::np9
