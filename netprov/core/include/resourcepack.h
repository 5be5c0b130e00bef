// Filling the caller's buffer: strings copied with their size, and resource records placed
// from the start of a buffer with their strings packed from its end backwards, as UTF-16
// records (NETRESOURCEW) or ANSI ones (NETRESOURCEA).
#pragma once

#include <winnetwk.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace hvx::np {

// Copies the string and its terminator when *length (characters) has room; a null string
// writes an empty string when *length is non-zero. Otherwise sets *length to the characters
// needed and answers ERROR_MORE_DATA.
DWORD copyWithSize(const char16_t* text, char16_t* destination, DWORD* length);

// The character type of a record's strings.
template <class Record>
struct RecordText;
template <>
struct RecordText<NETRESOURCEW> {
  using Char = char16_t;
};
template <>
struct RecordText<NETRESOURCEA> {
  using Char = char;
};

// A buffer being filled with records at the front and strings at the back.
template <class Record>
class BasicResourcePacker {
 public:
  using Char = typename RecordText<Record>::Char;
  using Text = std::basic_string_view<Char>;

  BasicResourcePacker(void* buffer, DWORD size);

  // Room left between the records and the strings (bytes).
  DWORD room() const { return room_; }
  // Bytes the strings packed or refused so far needed.
  DWORD needed() const { return needed_; }
  // Reserves one record at the front, zeroed; null when it does not fit.
  Record* reserveRecord();
  // Reserves room for a string of length characters and its terminator below the last one;
  // null (and the room 0) when it does not fit. The bytes needed count either way.
  Char* reserveString(std::size_t length);
  // Packs the string (characters and terminator) below the last one and stores its address
  // in *slot; when it does not fit the packing fails and the room becomes 0. The bytes
  // needed count either way.
  bool packString(Text text, Char** slot);

 private:
  std::byte* base_;
  DWORD front_ = 0;  // bytes of records
  DWORD back_;       // offset of the lowest string
  DWORD room_;
  DWORD needed_ = 0;
};

using ResourcePacker = BasicResourcePacker<NETRESOURCEW>;
using ResourcePackerA = BasicResourcePacker<NETRESOURCEA>;

extern template class BasicResourcePacker<NETRESOURCEW>;
extern template class BasicResourcePacker<NETRESOURCEA>;

// Bytes a record with these strings needs (each with its terminator; null strings none).
DWORD recordSize(std::initializer_list<std::u16string_view> strings);
DWORD recordSizeA(std::initializer_list<std::string_view> strings);

}  // namespace hvx::np
