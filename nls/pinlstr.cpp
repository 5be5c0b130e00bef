// PiNlString: text operations, byte order and conversion into another CCSID.
#include "pinlstr.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "pinlconv.h"
#include "pinlcp.h"
#include "tqmnl.h"

namespace {

unsigned char lowerByte(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

int compareBytes(const std::string& a, const char* b, std::size_t bLen, PiNlString::caseCompare cmp) {
  const std::size_t n = std::min(a.size(), bLen);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (cmp == PiNlString::ignoreCase) {
      x = lowerByte(a[i]);
      y = lowerByte(b[i]);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == bLen) return 0;
  return a.size() < bLen ? -1 : 1;
}

std::string lowered(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(lowerByte(c));
  return r;
}

}  // namespace

PiNlString::PiNlString() = default;
PiNlString::PiNlString(const PiNlString& other)
    : text_(other.text_), ccsid_(other.ccsid_), hostOrder_(other.hostOrder_) {}
PiNlString::PiNlString(const std::string& text) : text_(text) {}
PiNlString::PiNlString(const char* text) : text_(text != nullptr ? text : "") {}
PiNlString::PiNlString(const char* text, unsigned len) {
  if (text != nullptr) text_.assign(text, len);
}
PiNlString::PiNlString(char c) : text_(1, c) {}
PiNlString::~PiNlString() = default;

PiNlString& PiNlString::operator=(const char* text) {
  text_ = text != nullptr ? text : "";
  ccsid_ = 0;
  hostOrder_ = 1;
  return *this;
}

PiNlString& PiNlString::operator=(const PiNlString& other) {
  if (this != &other) {
    text_ = other.text_;
    ccsid_ = other.ccsid_;
    hostOrder_ = other.hostOrder_;
  }
  return *this;
}

void PiNlString::toPC() {
  if (hostOrder_ == 0) return;
  for (std::size_t i = 0; i + 1 < text_.size(); i += 2) std::swap(text_[i], text_[i + 1]);
  hostOrder_ = 0;
}

unsigned PiNlString::convert(std::uint32_t tgtCcsid, PiNlString& result) {
  int oem = 437;
  tqmNL_CodePageGet(&oem);
  const std::uint32_t src = ccsid_ != 0 ? ccsid_ : static_cast<std::uint32_t>(oem);
  const std::uint32_t tgt = tgtCcsid != 0 ? tgtCcsid : static_cast<std::uint32_t>(oem);
  if (src == tgt) {
    result = *this;
    return NL_OK;
  }
  // 16-bit source text reaches the converter in host order. The swap comes first: once the
  // flag says host order, workstation-order text could no longer be recognised.
  if (PiNlSetOfCodePages::getCPType(static_cast<std::int32_t>(src)) == PiNlCodePage::UNICODE16 && hostOrder_ == 0) {
    for (std::size_t i = 0; i + 1 < text_.size(); i += 2) std::swap(text_[i], text_[i + 1]);
    hostOrder_ = 1;
  }
  if (PiNlSetOfCodePages::getCPType(static_cast<std::int32_t>(tgt)) == PiNlCodePage::UNICODE16) hostOrder_ = 1;

  const std::size_t n = text_.size();
  std::vector<unsigned char> buffer(2 * n + 1);
  std::uint32_t required = 0;
  PiNlConverter converter;
  unsigned rc = converter.convert(static_cast<std::int32_t>(src), static_cast<std::int32_t>(tgt),
                                  reinterpret_cast<const unsigned char*>(text_.data()), buffer.data(),
                                  static_cast<int>(n), static_cast<int>(2 * n), nullptr, nullptr, &required);
  const std::size_t produced = std::min<std::size_t>(required, 2 * n);
  result = PiNlString(reinterpret_cast<const char*>(buffer.data()), static_cast<unsigned>(produced));
  result.ccsid_ = tgt;
  result.hostOrder_ = 1;
  return rc;
}

PiNlString PiNlString::convert(std::uint32_t tgtCcsid) {
  PiNlString result;
  convert(tgtCcsid, result);
  return result;
}

PiNlString& PiNlString::append(const char* text) {
  if (text != nullptr) text_.append(text);
  return *this;
}

PiNlString& PiNlString::append(const char* text, unsigned len) {
  if (text != nullptr) text_.append(std::string(text, len));
  return *this;
}

PiNlString& PiNlString::append(const PiNlString& other) {
  const std::string copy(other.text_);  // the other string may be this one
  text_.append(copy);
  return *this;
}

PiNlString& PiNlString::prepend(const char* text) {
  if (text != nullptr) text_.insert(0, std::string(text));
  return *this;
}

PiNlString& PiNlString::prepend(const char* text, unsigned len) {
  if (text != nullptr) text_.insert(0, std::string(text, len));
  return *this;
}

PiNlString& PiNlString::prepend(const PiNlString& other) {
  const std::string copy(other.text_);
  text_.insert(0, copy);
  return *this;
}

PiNlString& PiNlString::insert(unsigned pos, const char* text) {
  if (text != nullptr) text_.insert(std::min<std::size_t>(pos, text_.size()), std::string(text));
  return *this;
}

PiNlString& PiNlString::remove(unsigned pos) {
  if (pos < text_.size()) text_.erase(pos);
  return *this;
}

PiNlString& PiNlString::remove(unsigned pos, unsigned n) {
  if (pos < text_.size()) text_.erase(pos, n);
  return *this;
}

void PiNlString::resize(unsigned n) { text_.resize(n, ' '); }

PiNlString& PiNlString::toUpper() {
  for (char& c : text_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return *this;
}

PiNlString& PiNlString::toLower() {
  for (char& c : text_) c = static_cast<char>(lowerByte(c));
  return *this;
}

char& PiNlString::operator[](unsigned i) { return text_.at(i); }
char PiNlString::operator[](unsigned i) const { return text_.at(i); }

std::string PiNlString::operator()(unsigned start, unsigned len) const {
  if (start > text_.size()) return std::string();
  return text_.substr(start, len);
}

std::string PiNlString::strip(stripType how, char c) const {
  std::size_t begin = 0;
  std::size_t end = text_.size();
  if (how == leading || how == both) {
    while (begin < end && text_[begin] == c) ++begin;
  }
  if (how == trailing || how == both) {
    while (end > begin && text_[end - 1] == c) --end;
  }
  return text_.substr(begin, end - begin);
}

int PiNlString::compareTo(const char* text, caseCompare cmp) const {
  const char* t = text != nullptr ? text : "";
  return compareBytes(text_, t, std::char_traits<char>::length(t), cmp);
}

int PiNlString::compareTo(const PiNlString& other, caseCompare cmp) const {
  return compareBytes(text_, other.text_.data(), other.text_.size(), cmp);
}

int PiNlString::contains(const PiNlString& other, caseCompare cmp) const {
  if (cmp == ignoreCase) return lowered(text_).find(lowered(other.text_)) != std::string::npos ? 1 : 0;
  return text_.find(other.text_) != std::string::npos ? 1 : 0;
}

unsigned PiNlString::first(char c) const {
  const std::size_t p = text_.find(c);
  return p == std::string::npos ? npos : static_cast<unsigned>(p);
}

unsigned PiNlString::last(char c) const {
  const std::size_t p = text_.rfind(c);
  return p == std::string::npos ? npos : static_cast<unsigned>(p);
}

unsigned PiNlString::hash(caseCompare cmp) const {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : text_) {
    const unsigned char b = cmp == ignoreCase ? lowerByte(c) : static_cast<unsigned char>(c);
    h = (h ^ b) * 16777619u;
  }
  return h;
}

int operator==(const PiNlString& a, const PiNlString& b) { return a.str() == b.str() ? 1 : 0; }
int operator!=(const PiNlString& a, const PiNlString& b) { return a.str() != b.str() ? 1 : 0; }

PiNlString operator+(const PiNlString& a, const char* b) {
  PiNlString r(a);
  r.append(b);
  return r;
}

PiNlString toUpper(const PiNlString& s) {
  PiNlString r(s);
  r.toUpper();
  return r;
}

std::ostream& operator<<(std::ostream& os, const PiNlString& s) { return os << s.str(); }

std::istream& operator>>(std::istream& is, PiNlString& s) {
  std::string word;
  is >> word;
  const std::uint32_t ccsid = s.ccsid();
  const std::int32_t order = s.hostOrder();
  s = PiNlString(word);
  s.ccsid(ccsid);
  s.hostOrder(order);
  return is;
}
