// ANSI conversions and the arena memory of a call to a Windows 95 provider.
#include "ansitext.h"

#include <hvxtext.h>
#include <memoryapi.h>

#include <cstring>

namespace hvx::mpr {

std::string ansiFromWide(std::u16string_view text) { return hvx::win32::ansiFromUtf16(text); }

std::u16string wideFromAnsi(std::string_view text) { return hvx::win32::utf16FromAnsi(text); }

CallArena::~CallArena() {
  for (auto& [block, size] : blocks_) {
    std::memset(block, 0, size);
    HeapFree(GetProcessHeap(), 0, block);
  }
}

void* CallArena::bytes(std::size_t size) {
  if (size == 0) size = 1;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (block == nullptr) {
    ok_ = false;
    return nullptr;
  }
  blocks_.emplace_back(block, size);
  return block;
}

LPSTR CallArena::text(LPCWSTR wide) {
  if (wide == nullptr) return nullptr;
  std::string ansi = ansiFromWide(wide);
  auto* copy = static_cast<char*>(bytes(ansi.size() + 1));
  if (copy != nullptr) std::memcpy(copy, ansi.c_str(), ansi.size() + 1);
  std::memset(ansi.data(), 0, ansi.size());
  return copy;
}

LPNETRESOURCEA CallArena::resource(const NETRESOURCEW* wide) {
  if (wide == nullptr) return nullptr;
  auto* record = static_cast<LPNETRESOURCEA>(bytes(sizeof(NETRESOURCEA)));
  if (record == nullptr) return nullptr;
  record->dwScope = wide->dwScope;
  record->dwType = wide->dwType;
  record->dwDisplayType = wide->dwDisplayType;
  record->dwUsage = wide->dwUsage;
  record->lpLocalName = text(wide->lpLocalName);
  record->lpRemoteName = text(wide->lpRemoteName);
  record->lpComment = text(wide->lpComment);
  record->lpProvider = text(wide->lpProvider);
  return record;
}

}  // namespace hvx::mpr
