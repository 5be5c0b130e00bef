// What the router hands a Windows 95 provider: ANSI texts converted from the callers' UTF-16,
// and the memory of one call in the process's arena, where texts and records have addresses
// that fit the 32-bit words they travel in.
#pragma once

#include <winnetwk.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvx::mpr {

// Conversions with the workstation's ANSI code page (hvxtext.h).
std::string ansiFromWide(std::u16string_view text);
std::u16string wideFromAnsi(std::string_view text);

// The arena memory of one call: every block is zeroed when the call ends (a password may be
// among the texts) and given back. A failed allocation answers null and clears ok().
class CallArena {
 public:
  CallArena() = default;
  ~CallArena();
  CallArena(const CallArena&) = delete;
  CallArena& operator=(const CallArena&) = delete;

  // Zeroed bytes (at least one).
  void* bytes(std::size_t size);
  // The ANSI copy of a UTF-16 text, terminated; null for null.
  LPSTR text(LPCWSTR wide);
  // The ANSI copy of a record with its texts; null for null.
  LPNETRESOURCEA resource(const NETRESOURCEW* wide);
  bool ok() const { return ok_; }

 private:
  std::vector<std::pair<void*, std::size_t>> blocks_;
  bool ok_ = true;
};

}  // namespace hvx::mpr
