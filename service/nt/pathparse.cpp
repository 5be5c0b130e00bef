// The NT name parsers (create names, connect names, rename targets) and the object-library
// name rule, bounded on every name the driver sends.
#include "pathparse.h"

#include "../namerules.h"

#include <connectionmanager.h>

#include <string>

namespace {

constexpr std::uint16_t kNameInvalid = 7;
constexpr std::size_t npos = std::u16string::npos;
// The object-manager prefix of a rename target and the UNC part after it.
const std::u16string kObjectPrefix = u"\\??\\";
const std::u16string kUncPrefix = u"UNC/";

void clearParts(PiNlString* drive, PiBsString* system, PiBsString* path, PiBsString* objName) {
  *drive = PiNlString(std::string());
  system->text.clear();
  path->text.clear();
  objName->text.clear();
}

std::u16string withSlashes(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  return text;
}

// tail starts with "/": path := up to and including its last "/", objName := the rest or ".".
void splitAtLastSlash(const std::u16string& tail, PiBsString* path, PiBsString* objName) {
  std::size_t last = tail.rfind(u'/');
  path->text = tail.substr(0, last + 1);
  objName->text = last + 1 < tail.size() ? tail.substr(last + 1) : u".";
}

}  // namespace

std::uint16_t parseNtPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path,
                          PiBsString* objName) {
  clearParts(drive, system, path, objName);
  if (name.text.empty()) {
    return kNameInvalid;
  }
  std::u16string rest = withSlashes(name.text.substr(1));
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
    splitAtLastSlash(rest.substr(slash), path, objName);
  }
  *drive = PiNlString(letter);
  applyObjectLibraryNames(*path, *objName);
  return 0;
}

std::uint16_t parseConnectPath(const PiBsString& name, PiNlString* drive, PiBsString* system, PiBsString* path) {
  PiBsString objName;
  std::uint16_t rc = parseNtPath(name, drive, system, path, &objName);
  if (rc != 0) {
    return rc;
  }
  if (drive->str().empty()) {
    path->text.clear();
  } else if (objName.text != u".") {
    path->text += objName.text;
  }
  return 0;
}

std::uint16_t parseRenameTarget(const PiBsString& target, PiNlString* drive, PiBsString* system, PiBsString* path,
                                PiBsString* objName) {
  clearParts(drive, system, path, objName);
  if (target.text.size() < kObjectPrefix.size() || target.text.compare(0, kObjectPrefix.size(), kObjectPrefix) != 0) {
    return kNameInvalid;
  }
  std::u16string rest = withSlashes(target.text.substr(kObjectPrefix.size()));
  std::string letter;
  if (rest.size() >= 2 && rest[1] == u':') {
    if (rest[0] > 0x7F) {
      return kNameInvalid;
    }
    letter = {static_cast<char>(rest[0]), ':'};
    char driveId = letter[0];
    HostSession* session = theConnectionManager.sessionOfDrive(&driveId);
    if (session == nullptr) {
      return CLIENT_NOT_ATTACHED;
    }
    PiBsString mapped;
    session->getMappedPath(driveId, mapped);
    while (!mapped.text.empty() && mapped.text.back() == u'/') {
      mapped.text.pop_back();
    }
    rest = mapped.text + rest.substr(2);
  } else {
    if (upperCaseCopy(rest.substr(0, kUncPrefix.size())) != kUncPrefix) {
      return kNameInvalid;
    }
    rest.erase(0, kUncPrefix.size());
    std::size_t slash = rest.find(u'/');
    if (rest.empty() || slash == 0) {
      return kNameInvalid;  // no system
    }
    system->text = rest.substr(0, slash);
    rest = slash == npos ? std::u16string() : rest.substr(slash);
  }
  if (rest.empty() || rest.front() != u'/') {
    rest.insert(rest.begin(), u'/');
  }
  splitAtLastSlash(rest, path, objName);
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
