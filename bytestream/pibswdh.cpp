// Working-directory handles: the normalised path and the host handle.
#include "pibswdh.h"

#include "pibsupcase.h"

namespace {
constexpr std::size_t posixPrefixLength = 9;  // "/ZPOSIXFS"
}

PiBsWDH::PiBsWDH(const PiBsString& p, std::uint32_t h) : path(p), handle(h) {
  // Below the case-sensitive open-systems file system only the prefix is upper-cased.
  if (path.text.size() > posixPrefixLength && path.text[posixPrefixLength] == u'/') {
    PiBsString prefix(std::u16string_view(path.text).substr(0, posixPrefixLength));
    tqmBS_ToUpper(prefix.text);
    prefix.ccsid(path.ccsid());
    prefix.endian(path.endian());
    if (prefix == PiBsString(u"/ZPOSIXFS")) {
      path.text.replace(0, posixPrefixLength, prefix.text);
      return;
    }
  }
  tqmBS_ToUpper(path.text);
}

PiBsWDH::~PiBsWDH() = default;

int PiBsWDH::operator==(const PiBsWDH& other) const { return this == &other ? 1 : 0; }

void PiBsWDH::disable() {
  path = u"/";
  handle = 1;
}

PiBsString PiBsWDH::getPath() const { return path; }
