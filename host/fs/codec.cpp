// Reader and writer of file-server datastreams for the simulated host.
#include "codec.h"

#include <cstring>

#include "codes.h"

namespace hvxhost::fs {

const Item* Request::item(std::uint16_t codePoint) const {
  for (const Item& i : items)
    if (i.codePoint == codePoint) return &i;
  return nullptr;
}

ParseResult parseRequest(std::span<const std::uint8_t> bytes, Request& out, bool parseItems) {
  if (bytes.size() < kHeaderLength) return ParseResult::SHORT_HEADER;
  const std::uint8_t* h = bytes.data();
  out.totalLength = be32(h);
  out.headerId = be16(h + 4);
  out.serverId = be16(h + 6);
  out.instance = be32(h + 8);
  out.correlation = be32(h + 12);
  out.templateLength = be16(h + 16);
  out.functionId = be16(h + 18);
  if (out.totalLength != bytes.size()) return ParseResult::BAD_LENGTH;
  out.body = bytes.subspan(kHeaderLength);
  if (out.templateLength > out.body.size()) return ParseResult::BAD_TEMPLATE;
  out.tmpl = out.body.first(out.templateLength);
  out.items.clear();
  if (!parseItems) return ParseResult::OK;
  std::size_t pos = out.templateLength;
  // Each item is at least its 6-byte head, so the loop ends within body.size() / 6 steps.
  while (pos < out.body.size()) {
    if (out.body.size() - pos < 6) return ParseResult::BAD_ITEMS;
    std::uint32_t ll = be32(out.body.data() + pos);
    std::uint16_t cpv = be16(out.body.data() + pos + 4);
    if (ll < 6 || ll > out.body.size() - pos) return ParseResult::BAD_ITEMS;
    out.items.push_back(Item{cpv, out.body.subspan(pos + 6, ll - 6)});
    pos += ll;
  }
  return ParseResult::OK;
}

ReplyBuilder::ReplyBuilder(std::uint16_t replyId, std::uint32_t correlation, std::uint16_t templateLength)
    : bytes_(kHeaderLength + templateLength, 0) {
  putBe16(bytes_.data() + 6, kFileServerId);
  putBe32(bytes_.data() + 12, correlation);
  putBe16(bytes_.data() + 16, templateLength);
  putBe16(bytes_.data() + 18, replyId);
}

void ReplyBuilder::setChained(bool more) {
  std::uint16_t w = be16(tmpl());
  put16(0, more ? static_cast<std::uint16_t>(w | 1) : static_cast<std::uint16_t>(w & ~1));
}

void ReplyBuilder::addItem(std::uint16_t codePoint, std::span<const std::uint8_t> payload) {
  std::size_t at = bytes_.size();
  bytes_.resize(at + 6 + payload.size());
  putBe32(bytes_.data() + at, static_cast<std::uint32_t>(6 + payload.size()));
  putBe16(bytes_.data() + at + 4, codePoint);
  if (!payload.empty()) std::memcpy(bytes_.data() + at + 6, payload.data(), payload.size());
}

void ReplyBuilder::append(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

std::vector<std::uint8_t> ReplyBuilder::finish() {
  putBe32(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
  return std::move(bytes_);
}

std::vector<std::uint8_t> genericReply(std::uint32_t correlation, std::uint16_t code) {
  ReplyBuilder b(rid::Generic, correlation, 4);
  b.put16(2, code);
  return b.finish();
}

std::optional<std::u16string> utf16FromWire(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2) return std::nullopt;
  std::u16string s(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(be16(bytes.data() + 2 * i));
  return s;
}

std::vector<std::uint8_t> utf16ToWire(const std::u16string& text) {
  std::vector<std::uint8_t> out(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) putBe16(out.data() + 2 * i, text[i]);
  return out;
}

std::optional<std::u16string> utf16FromUtf8(const std::string& s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else
      return std::nullopt;
    if (i + n > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Surrogate code points and values past the last plane are not characters.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string utf8FromUtf16(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate cannot be a file-system name
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace hvxhost::fs
