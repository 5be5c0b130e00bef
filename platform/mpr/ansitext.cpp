// ANSI conversions and the arena memory of a call to a Windows 95 provider.
#include "ansitext.h"

#include <memoryapi.h>

#include <cstring>

namespace hvx::mpr {

std::string ansiFromWide(std::u16string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string wideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return std::u16string(text.size(), u'?');
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), n);
  return out;
}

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
