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

template <class Record>
BasicResourcePacker<Record>::BasicResourcePacker(void* buffer, DWORD size)
    : base_(static_cast<std::byte*>(buffer)), back_(buffer ? size : 0), room_(buffer ? size : 0) {}

template <class Record>
Record* BasicResourcePacker<Record>::reserveRecord() {
  if (room_ < sizeof(Record)) return nullptr;
  auto* record = reinterpret_cast<Record*>(base_ + front_);
  std::memset(record, 0, sizeof(Record));
  front_ += sizeof(Record);
  room_ -= sizeof(Record);
  return record;
}

template <class Record>
typename BasicResourcePacker<Record>::Char* BasicResourcePacker<Record>::reserveString(std::size_t length) {
  const DWORD bytes = static_cast<DWORD>((length + 1) * sizeof(Char));
  needed_ += bytes;
  if (room_ < bytes) {
    room_ = 0;
    return nullptr;
  }
  back_ -= bytes;
  room_ -= bytes;
  return reinterpret_cast<Char*>(base_ + back_);
}

template <class Record>
bool BasicResourcePacker<Record>::packString(Text text, Char** slot) {
  Char* out = reserveString(text.size());
  if (out == nullptr) return false;
  if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(Char));
  out[text.size()] = 0;
  *slot = out;
  return true;
}

template class BasicResourcePacker<NETRESOURCEW>;
template class BasicResourcePacker<NETRESOURCEA>;

DWORD recordSize(std::initializer_list<std::u16string_view> strings) {
  DWORD size = sizeof(NETRESOURCEW);
  for (std::u16string_view s : strings) size += static_cast<DWORD>((s.size() + 1) * sizeof(char16_t));
  return size;
}

DWORD recordSizeA(std::initializer_list<std::string_view> strings) {
  DWORD size = sizeof(NETRESOURCEA);
  for (std::string_view s : strings) size += static_cast<DWORD>(s.size() + 1);
  return size;
}

}  // namespace hvx::np
