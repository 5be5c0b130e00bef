// One code page as the C library's iconv knows it: single characters to and from UTF-16 code
// units, host mixed text with its shift-out/shift-in codes.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqmnltbl {

using Bytes = std::vector<unsigned char>;

// The iconv name of a CCSID, or empty when iconv has none. 13488 and 61952 are UTF-16BE.
std::string iconvName(int ccsid);

class IconvPage {
 public:
  explicit IconvPage(int ccsid);
  ~IconvPage();
  IconvPage(const IconvPage&) = delete;
  IconvPage& operator=(const IconvPage&) = delete;

  bool ok() const { return decoder_ != reinterpret_cast<iconv_t>(-1) && encoder_ != reinterpret_cast<iconv_t>(-1); }
  const std::string& name() const { return name_; }

  // The one UTF-16 code unit the bytes stand for, from the initial shift state; nothing when
  // iconv refuses them or they give more or less than one code unit.
  std::optional<std::uint16_t> decode(const Bytes& bytes);
  // The bytes of one code unit from the initial shift state, shift codes included, or nothing.
  std::optional<Bytes> encode(std::uint16_t unit);

 private:
  std::string name_;
  iconv_t decoder_;
  iconv_t encoder_;
};

}  // namespace tqmnltbl
