// parseNtPath and the object-library name rule, bounded on every name the driver sends.
#include "pathparse.h"

#include "../namerules.h"

#include <string>

namespace {

constexpr std::uint16_t kNameInvalid = 7;
constexpr std::size_t npos = std::u16string::npos;

}  // namespace

std::uint16_t parseNtPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path,
                          PiBsString* objName) {
  *drive = PiNlString(std::string());
  system->text.clear();
  path->text.clear();
  objName->text.clear();
  if (name.text.empty()) {
    return kNameInvalid;
  }
  std::u16string rest = name.text.substr(1);
  for (char16_t& c : rest) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  std::string letter;
  if (rest.size() >= 2 && rest[1] == u':') {
    if (rest[0] > 0x7F) {
      return kNameInvalid;
    }
    letter = {static_cast<char>(rest[0]), ':'};
    rest.erase(0, std::min<std::size_t>(3, rest.size()));
  }
  if (rest.empty() || rest.front() == u'/') {
    return kNameInvalid;  // no system
  }
  std::size_t slash = rest.find(u'/');
  if (slash == npos) {
    system->text = rest;
    path->text = u"/";
    objName->text = u".";
  } else {
    system->text = rest.substr(0, slash);
    std::u16string tail = rest.substr(slash);
    std::size_t last = tail.rfind(u'/');
    path->text = tail.substr(0, last + 1);
    objName->text = last + 1 < tail.size() ? tail.substr(last + 1) : u".";
  }
  *drive = PiNlString(letter);
  applyObjectLibraryNames(*path, *objName);
  return 0;
}

void applyObjectLibraryNames(PiBsString& path, PiBsString& objName) {
  std::u16string upper = upperCaseCopy(path.text);
  std::size_t at = upper.find(u"/ZOBJ.LIB");
  if (at == npos) {
    return;
  }
  std::size_t b = upper.find(u'/', at + 1);
  std::size_t c = b == npos ? npos : upper.find(u'/', b + 1);
  if (c == npos || upper.substr(b + 1, c - b - 1).find(u".LIB") == npos) {
    return;
  }
  std::size_t d = upper.find(u'/', c + 1);
  if (d == npos) {
    std::u16string member = upperCaseCopy(objName.text);
    std::size_t dot = member.rfind(u'.');
    if (dot != npos && member.compare(dot, 4, u".FIL") == 0 &&
        (dot + 4 >= member.size() || member.find(u'E', dot + 4) == npos)) {
      objName.text += u'E';
    }
    return;
  }
  if (d - c - 1 >= 4 && upper.compare(d - 4, 4, u".FIL") == 0) {
    path.text.insert(d, 1, u'E');
  }
}
