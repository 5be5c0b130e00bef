// String copies and resource-record packing.
#include "resourcepack.h"

#include <cstring>

namespace hvx::np {

DWORD copyWithSize(const char16_t* text, char16_t* destination, DWORD* length) {
  if (length == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string_view s = text ? std::u16string_view(text) : std::u16string_view();
  const DWORD needed = static_cast<DWORD>(s.size() + 1);
  if (destination != nullptr && *length >= needed) {
    if (!s.empty()) std::memcpy(destination, s.data(), s.size() * sizeof(char16_t));
    destination[s.size()] = 0;
    return 0;
  }
  *length = needed;
  return ERROR_MORE_DATA;
}

ResourcePacker::ResourcePacker(void* buffer, DWORD size)
    : base_(static_cast<std::byte*>(buffer)), back_(buffer ? size : 0), room_(buffer ? size : 0) {}

NETRESOURCEW* ResourcePacker::reserveRecord() {
  if (room_ < sizeof(NETRESOURCEW)) return nullptr;
  auto* record = reinterpret_cast<NETRESOURCEW*>(base_ + front_);
  std::memset(record, 0, sizeof(NETRESOURCEW));
  front_ += sizeof(NETRESOURCEW);
  room_ -= sizeof(NETRESOURCEW);
  return record;
}

bool ResourcePacker::packString(std::u16string_view text, LPWSTR* slot) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  needed_ += bytes;
  if (room_ < bytes) {
    room_ = 0;
    return false;
  }
  back_ -= bytes;
  room_ -= bytes;
  auto* out = reinterpret_cast<char16_t*>(base_ + back_);
  if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
  out[text.size()] = 0;
  *slot = out;
  return true;
}

DWORD recordSize(std::initializer_list<std::u16string_view> strings) {
  DWORD size = sizeof(NETRESOURCEW);
  for (std::u16string_view s : strings) size += static_cast<DWORD>((s.size() + 1) * sizeof(char16_t));
  return size;
}

}  // namespace hvx::np
