// Converting a Windows 95 provider's ANSI records and packing them as UTF-16 records.
#include "widerecords.h"

#include <cstring>

#include "ansitext.h"

namespace hvx::mpr {

namespace {

std::optional<std::u16string> wide(LPCSTR text) {
  if (text == nullptr) return std::nullopt;
  return wideFromAnsi(text);
}

std::size_t textBytes(const std::optional<std::u16string>& text) {
  return text ? (text->size() + 1) * sizeof(char16_t) : 0;
}

// Copies a text to at and moves at past it; null for an absent text.
LPWSTR place(const std::optional<std::u16string>& text, std::uint8_t*& at) {
  if (!text) return nullptr;
  auto* out = reinterpret_cast<LPWSTR>(at);
  std::memcpy(at, text->c_str(), textBytes(text));
  at += textBytes(text);
  return out;
}

}  // namespace

std::size_t WideResource::packedSize() const {
  return sizeof(NETRESOURCEW) + textBytes(local) + textBytes(remote) + textBytes(comment) + textBytes(provider);
}

WideResource wideResource(const NETRESOURCEA& record) {
  WideResource w;
  w.scope = record.dwScope;
  w.type = record.dwType;
  w.displayType = record.dwDisplayType;
  w.usage = record.dwUsage;
  w.local = wide(record.lpLocalName);
  w.remote = wide(record.lpRemoteName);
  w.comment = wide(record.lpComment);
  w.provider = wide(record.lpProvider);
  return w;
}

std::size_t packedSize(const std::vector<WideResource>& records, const std::optional<std::u16string>& extra) {
  std::size_t size = textBytes(extra);
  for (const WideResource& r : records) size += r.packedSize();
  return size;
}

LPWSTR packResources(const std::vector<WideResource>& records, void* buffer,
                     const std::optional<std::u16string>& extra) {
  auto* out = static_cast<NETRESOURCEW*>(buffer);
  auto* at = static_cast<std::uint8_t*>(buffer) + records.size() * sizeof(NETRESOURCEW);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const WideResource& r = records[i];
    NETRESOURCEW& w = out[i];
    w.dwScope = r.scope;
    w.dwType = r.type;
    w.dwDisplayType = r.displayType;
    w.dwUsage = r.usage;
    w.lpLocalName = place(r.local, at);
    w.lpRemoteName = place(r.remote, at);
    w.lpComment = place(r.comment, at);
    w.lpProvider = place(r.provider, at);
  }
  return place(extra, at);
}

}  // namespace hvx::mpr
