// Single-character conversion through iconv.
#include "iconvpage.h"

#include <cstdio>

#include <hvxbyteorder.h>

namespace tqmnltbl {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

bool known(const std::string& name) {
  iconv_t cd = iconv_open("UTF-16BE", name.c_str());
  if (cd == kNone) return false;
  iconv_close(cd);
  return true;
}

// Runs the whole input through cd from its initial state and flushes the shift state.
std::optional<Bytes> run(iconv_t cd, const Bytes& in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  Bytes input(in);
  unsigned char out[64];
  char* inPtr = reinterpret_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
    return std::nullopt;
  }
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  return Bytes(out, out + (sizeof out - outLeft));
}

}  // namespace

std::string iconvName(int ccsid) {
  if (ccsid == 13488 || ccsid == 61952) return "UTF-16BE";
  if (ccsid <= 0 || ccsid > 65535) return {};
  char name[32];
  const char* forms[] = {"IBM%03d", "IBM-%d", "CP%d"};
  for (const char* form : forms) {
    std::snprintf(name, sizeof name, form, ccsid);
    if (known(name)) return name;
  }
  return {};
}

IconvPage::IconvPage(int ccsid) : name_(iconvName(ccsid)), decoder_(kNone), encoder_(kNone) {
  if (name_.empty()) return;
  decoder_ = iconv_open("UTF-16BE", name_.c_str());
  encoder_ = iconv_open(name_.c_str(), "UTF-16BE");
}

IconvPage::~IconvPage() {
  if (decoder_ != kNone) iconv_close(decoder_);
  if (encoder_ != kNone) iconv_close(encoder_);
}

std::optional<std::uint16_t> IconvPage::decode(const Bytes& bytes) {
  std::optional<Bytes> out = run(decoder_, bytes);
  if (!out || out->size() != 2) return std::nullopt;
  return hvx::byteorder::getBe16(out->data());
}

std::optional<Bytes> IconvPage::encode(std::uint16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;  // half of a surrogate pair
  Bytes in{static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)};
  std::optional<Bytes> out = run(encoder_, in);
  if (!out || out->empty()) return std::nullopt;
  return out;
}

}  // namespace tqmnltbl
