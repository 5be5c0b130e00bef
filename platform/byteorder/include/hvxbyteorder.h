// Big- and little-endian reads and writes of 16-, 32- and 64-bit integers at byte offsets.
// The one place the system's code turns bytes into integers and back: records between deliverables
// are little-endian, the host's wire is big-endian. Nothing here checks bounds; callers check the
// record's length before they read or write a field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hvx::byteorder {

namespace detail {
inline const std::uint8_t* at(const void* base, std::size_t offset) {
  return static_cast<const std::uint8_t*>(base) + offset;
}
inline std::uint8_t* at(void* base, std::size_t offset) { return static_cast<std::uint8_t*>(base) + offset; }
}  // namespace detail

inline std::uint16_t getBe16(const void* base, std::size_t offset = 0) {
  const std::uint8_t* p = detail::at(base, offset);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t getBe32(const void* base, std::size_t offset = 0) {
  const std::uint8_t* p = detail::at(base, offset);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t getBe64(const void* base, std::size_t offset = 0) {
  return (std::uint64_t{getBe32(base, offset)} << 32) | getBe32(base, offset + 4);
}
inline void putBe16(void* base, std::size_t offset, std::uint16_t v) {
  std::uint8_t* p = detail::at(base, offset);
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void putBe32(void* base, std::size_t offset, std::uint32_t v) {
  std::uint8_t* p = detail::at(base, offset);
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void putBe64(void* base, std::size_t offset, std::uint64_t v) {
  putBe32(base, offset, static_cast<std::uint32_t>(v >> 32));
  putBe32(base, offset + 4, static_cast<std::uint32_t>(v));
}

inline std::uint16_t getLe16(const void* base, std::size_t offset = 0) {
  const std::uint8_t* p = detail::at(base, offset);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getLe32(const void* base, std::size_t offset = 0) {
  const std::uint8_t* p = detail::at(base, offset);
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline std::uint64_t getLe64(const void* base, std::size_t offset = 0) {
  return std::uint64_t{getLe32(base, offset)} | (std::uint64_t{getLe32(base, offset + 4)} << 32);
}
inline void putLe16(void* base, std::size_t offset, std::uint16_t v) {
  std::uint8_t* p = detail::at(base, offset);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(void* base, std::size_t offset, std::uint32_t v) {
  std::uint8_t* p = detail::at(base, offset);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void putLe64(void* base, std::size_t offset, std::uint64_t v) {
  putLe32(base, offset, static_cast<std::uint32_t>(v));
  putLe32(base, offset + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace hvx::byteorder
