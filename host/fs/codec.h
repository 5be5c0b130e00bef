// The host's own reader and writer of file-server datastreams: big-endian fields, the 20-byte
// header, length/code-point items and reply messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hvxhost::fs {

inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void putBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
inline void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

struct Item {
  std::uint16_t codePoint = 0;
  std::span<const std::uint8_t> payload;
};

// One request as received: header fields, the template, and the items behind it.
struct Request {
  std::uint32_t totalLength = 0;
  std::uint16_t headerId = 0;
  std::uint16_t serverId = 0;
  std::uint32_t instance = 0;
  std::uint32_t correlation = 0;
  std::uint16_t templateLength = 0;
  std::uint16_t functionId = 0;
  std::span<const std::uint8_t> body;  // everything after the header
  std::span<const std::uint8_t> tmpl;  // the first templateLength bytes of the body
  std::vector<Item> items;             // items from templateLength to the end of the body

  // Template fields; offsets past the template read as zero (callers check the length first).
  std::uint16_t u16(std::size_t at) const { return at + 2 <= tmpl.size() ? be16(tmpl.data() + at) : 0; }
  std::uint32_t u32(std::size_t at) const { return at + 4 <= tmpl.size() ? be32(tmpl.data() + at) : 0; }
  const Item* item(std::uint16_t codePoint) const;
};

enum class ParseResult { OK, SHORT_HEADER, BAD_LENGTH, BAD_TEMPLATE, BAD_ITEMS };

// Reads the header and the template; items are split only when parseItems is set (IOCTL
// carries raw bytes behind its template).
ParseResult parseRequest(std::span<const std::uint8_t> bytes, Request& out, bool parseItems);

// Builds one reply message: header, template, items.
class ReplyBuilder {
 public:
  ReplyBuilder(std::uint16_t replyId, std::uint32_t correlation, std::uint16_t templateLength);
  std::uint8_t* tmpl() { return bytes_.data() + 20; }
  void setChained(bool more);
  void put16(std::size_t at, std::uint16_t v) { putBe16(tmpl() + at, v); }
  void put32(std::size_t at, std::uint32_t v) { putBe32(tmpl() + at, v); }
  // Appends an item with its LL/CP head.
  void addItem(std::uint16_t codePoint, std::span<const std::uint8_t> payload);
  // Appends bytes behind the template with no item head.
  void append(std::span<const std::uint8_t> data);
  std::vector<std::uint8_t> finish();

 private:
  std::vector<std::uint8_t> bytes_;
};

// A generic reply carrying only a return code.
std::vector<std::uint8_t> genericReply(std::uint32_t correlation, std::uint16_t code);

// UTF-16 big-endian name bytes to UTF-16 units; nullopt for an odd length.
std::optional<std::u16string> utf16FromWire(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> utf16ToWire(const std::u16string& text);
// UTF-8 (file-system names) to and from UTF-16; invalid sequences are refused.
std::optional<std::u16string> utf16FromUtf8(const std::string& s);
std::string utf8FromUtf16(const std::u16string& s);

}  // namespace hvxhost::fs
