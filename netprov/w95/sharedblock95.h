// The block every process that loads the provider maps: "TQMNETPR SHARED MEMORY", 260 bytes.
// +0 u32 the provider handle the router gave, +4 u32 the address of the router's name text in
// the first process (0 when it does not fit 32 bits; no other process uses it), +8 the provider
// name text itself (ANSI, terminated), which every process reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace hvx::np9 {

namespace sharedBlock {
inline constexpr const char* kName = "TQMNETPR SHARED MEMORY";
inline constexpr std::uint32_t Length = 260;
inline constexpr std::uint32_t ProviderHandle = 0;
inline constexpr std::uint32_t NameAddress = 4;
inline constexpr std::uint32_t NameText = 8;
inline constexpr std::uint32_t NameRoom = Length - NameText;  // terminator included
}  // namespace sharedBlock

class SharedBlock {
 public:
  SharedBlock() = default;
  ~SharedBlock() { close(); }
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // Creates or opens the block and maps it; true when this process created it and the map
  // succeeded (the first process, which fills it).
  bool open();
  // The first process's filling: the router's handle and name (cut to the room at +8).
  void fill(std::uint32_t providerHandle, const char* providerName);
  // The name at +8; empty when the block is not mapped.
  std::string providerName() const;
  bool mapped() const { return view_ != nullptr; }
  void close();

 private:
  HANDLE mapping_ = nullptr;
  std::uint8_t* view_ = nullptr;
};

}  // namespace hvx::np9
