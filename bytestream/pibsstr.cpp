// PiBsString: UTF-16 host text with its CCSID and byte-order tags, and workstation text to
// UTF-16 through the national-language library.
#include "pibsstr.h"

#include "tqmnl.h"

#include <vector>

namespace {
void swapUnits(std::u16string& s) {
  for (char16_t& u : s) u = static_cast<char16_t>((u >> 8) | (u << 8));
}
}  // namespace

PiBsString::PiBsString() = default;
PiBsString::PiBsString(const PiBsString& other) = default;
PiBsString::PiBsString(const char16_t* s) {
  if (s) text = s;
}
PiBsString::PiBsString(const char16_t* s, unsigned n) {
  if (s) text.assign(s, n);
}
PiBsString::PiBsString(std::u16string_view s) : text(s) {}
PiBsString::~PiBsString() = default;

PiBsString& PiBsString::operator=(const PiBsString& other) {
  if (this != &other) {
    text = other.text;
    ccsid_ = other.ccsid_;
    endian_ = other.endian_;
  }
  return *this;
}

PiBsString& PiBsString::operator=(const char16_t* s) {
  if (s)
    text = s;
  else
    text.clear();
  ccsid_ = 13488;
  endian_ = PC;
  return *this;
}

int PiBsString::operator==(const PiBsString& other) const {
  return endian_ == other.endian_ && ccsid_ == other.ccsid_ && text == other.text ? 1 : 0;
}

void PiBsString::toPC() {
  if (endian_ == HOST) {
    swapUnits(text);
    endian_ = PC;
  }
}

void PiBsString::toHost() {
  if (endian_ != HOST) {
    swapUnits(text);
    endian_ = HOST;
  }
}

void convertNativeToUnicode(const char* s, int n, PiBsString& out) {
  out = static_cast<const char16_t*>(nullptr);
  if (!s || n <= 0) return;
  int cp = 0;
  if (tqmNL_GetCodePage(&cp) != 0) return;
  std::vector<char16_t> wide(static_cast<std::size_t>(n) + 1);
  int bytes = 0;
  if (PiNl_Convert_ASCII_To_UNI(cp, s, n, wide.data(), n, &bytes) != 0) return;
  if (bytes < 0 || bytes / 2 > n) return;
  out = PiBsString(wide.data(), static_cast<unsigned>(bytes / 2));
}
