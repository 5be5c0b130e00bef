// Creating, filling and reading the shared block.
#include "sharedblock95.h"

#include <hvxbyteorder.h>

#include <cstring>

namespace hvx::np9 {

namespace bo = hvx::byteorder;

bool SharedBlock::open() {
  close();
  mapping_ =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sharedBlock::Length, sharedBlock::kName);
  if (mapping_ == nullptr) return false;
  const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
  view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sharedBlock::Length));
  return created && view_ != nullptr;
}

void SharedBlock::fill(std::uint32_t providerHandle, const char* providerName) {
  if (view_ == nullptr) return;
  bo::putLe32(view_, sharedBlock::ProviderHandle, providerHandle);
  const auto address = reinterpret_cast<std::uintptr_t>(providerName);
  bo::putLe32(view_, sharedBlock::NameAddress, address <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(address) : 0);
  char* text = reinterpret_cast<char*>(view_ + sharedBlock::NameText);
  std::memset(text, 0, sharedBlock::NameRoom);
  if (providerName != nullptr) std::memcpy(text, providerName, strnlen(providerName, sharedBlock::NameRoom - 1));
}

std::string SharedBlock::providerName() const {
  if (view_ == nullptr) return {};
  const char* text = reinterpret_cast<const char*>(view_ + sharedBlock::NameText);
  return std::string(text, strnlen(text, sharedBlock::NameRoom - 1));
}

void SharedBlock::close() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
}

}  // namespace hvx::np9
