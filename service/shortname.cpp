// 8.3 short names: the test and the shortening by the first and second dot.
#include "shortname.h"

#include "namerules.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kMaxBase = 8;
constexpr std::size_t kMaxExtension = 3;
constexpr std::size_t kMaxShortName = 12;

int needsShortNameOf(const std::u16string& s) {
  std::size_t n = s.size();
  if (n > kMaxShortName) {
    return 1;
  }
  std::size_t p = s.find(u'.');
  if (p == 0) {
    return (s == u"." || s == u"..") ? 0 : 1;
  }
  if (p == std::u16string::npos) {
    return n <= kMaxBase ? 0 : 1;
  }
  return (s.rfind(u'.') == p && p <= kMaxBase && n - p - 1 <= kMaxExtension) ? 0 : 1;
}

// The characters after the dot at p, up to the next dot, at most max of them.
std::u16string afterDot(const std::u16string& s, std::size_t p, std::size_t max) {
  std::size_t next = s.find(u'.', p + 1);
  std::size_t count = (next == std::u16string::npos ? s.size() : next) - p - 1;
  return s.substr(p + 1, std::min(count, max));
}

}  // namespace

int needsShortName(const PiBsString& name) { return needsShortNameOf(name.text); }

void makeShortName(const PiBsString& name, char16_t* out) {
  std::u16string s = upperCaseCopy(name.text);
  std::u16string result;
  if (needsShortNameOf(s) == 0) {
    result = s;
  } else {
    std::size_t p = s.find(u'.');
    if (p == 0) {
      result = afterDot(s, 0, kMaxBase) + u".";
    } else if (p == std::u16string::npos) {
      result = s.substr(0, kMaxBase);
    } else {
      result = s.substr(0, std::min(p, kMaxBase)) + u"." + afterDot(s, p, kMaxExtension);
    }
  }
  result.resize(std::min(result.size(), kMaxShortName));
  std::copy(result.begin(), result.end(), out);
  out[result.size()] = 0;
}
