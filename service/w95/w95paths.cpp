// Parsed paths to host paths, the split into drive, directory and name with the object-library
// rule, and the split of connect paths.
#include "w95paths.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxwin32.h>

#include <string>
#include <vector>

namespace w95 {
namespace {

using hvx::byteorder::getLe16;

constexpr std::uint32_t kHeaderBytes = 4;
constexpr std::u16string_view kObjectLibrary = u"/ZOBJ.LIB/";
constexpr std::u16string_view kLibrarySuffix = u".LIB";
constexpr std::u16string_view kFileSuffix = u".FIL";

bool endsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The characters of the element at offset (its length word included in length).
std::u16string elementText(const std::uint8_t* path, std::uint32_t offset, std::uint32_t length) {
  std::u16string text;
  for (std::uint32_t at = offset + 2; at < offset + length; at += 2) text.push_back(getLe16(path, at));
  return text;
}

// The elements of a parsed path; false when its lengths do not add up.
bool parseElements(const std::uint8_t* path, std::vector<std::u16string>& elements) {
  std::uint32_t total = getLe16(path, 0);
  if (total < kHeaderBytes || total % 2 != 0) return false;
  std::uint32_t offset = kHeaderBytes;
  while (offset < total) {
    std::uint32_t length = getLe16(path, offset);
    if (length < 2 || length % 2 != 0 || length > total - offset) return false;
    elements.push_back(elementText(path, offset, length));
    offset += length;
  }
  return getLe16(path, total) == 0;
}

// The object-library rule: "/ZOBJ.LIB/<x>.LIB/<y>.FIL/" gets "<y>.FILE", and in
// "/ZOBJ.LIB/<x>.LIB/" a name "<y>.FIL" becomes "<y>.FILE".
void applyObjectLibraryRule(std::u16string& directory, std::u16string& name) {
  if (directory.compare(0, kObjectLibrary.size(), kObjectLibrary) != 0) return;
  std::size_t second = kObjectLibrary.size() - 1;
  std::size_t third = directory.find(u'/', second + 1);
  if (third == std::u16string::npos) return;
  if (!endsWith(std::u16string_view(directory).substr(second + 1, third - second - 1), kLibrarySuffix)) return;
  std::size_t fourth = directory.find(u'/', third + 1);
  if (fourth != std::u16string::npos) {
    if (endsWith(std::u16string_view(directory).substr(third + 1, fourth - third - 1), kFileSuffix)) {
      directory.insert(fourth, 1, u'E');
    }
    return;
  }
  std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && std::u16string_view(name).substr(dot) == kFileSuffix) name.push_back(u'E');
}

}  // namespace

const std::uint8_t* resolveParsedPath(std::uint32_t address) {
  auto* head = static_cast<const std::uint8_t*>(hvx::win32::resolveAddress32(address, kHeaderBytes));
  if (head == nullptr) return nullptr;
  std::uint32_t total = getLe16(head, 0);
  return static_cast<const std::uint8_t*>(hvx::win32::resolveAddress32(address, total + 2));
}

std::uint16_t toHostPath(const std::uint8_t* parsedPath, const char* driveId, PiBsString& out,
                         std::uint16_t* elementCount) {
  *elementCount = 0;
  std::vector<std::u16string> elements;
  if (parsedPath == nullptr || !parseElements(parsedPath, elements)) return kBadPath;
  if (driveId != nullptr && !elements.empty() && elements.front().size() >= 2 &&
      (elements.front()[1] == u'\\' || elements.front()[1] == u'/')) {
    elements.erase(elements.begin());
  }
  std::u16string text;
  for (const std::u16string& element : elements) {
    if (element.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string::npos) {
      *elementCount = 0;
      return kBadPath;
    }
    text += u'/';
    text += element;
    ++*elementCount;
  }
  if (elements.empty()) {
    text = u"/";
    *elementCount = 1;
  }
  if (driveId != nullptr) {
    text.insert(0, {static_cast<char16_t>(static_cast<unsigned char>(*driveId)), u':'});
    if (text.size() > 7 && text[2] == u'/' && text[6] == u'/' && text.compare(3, 3, u"*.*") == 0) text.erase(2, 4);
  }
  out = PiBsString(text);
  return 0;
}

std::uint16_t splitHostPath(PiBsString fullPath, PiNlString& drive, PiBsString& directory, PiBsString& name,
                            ConnectionManager* manager, const char16_t* casePreservedName, std::uint16_t noMappedPath) {
  std::u16string path = fullPath.text;
  std::size_t slash = path.rfind(u'/');
  std::u16string last = slash == std::u16string::npos ? path : path.substr(slash + 1);
  path.erase(slash == std::u16string::npos ? 0 : slash + 1);
  if (last.empty()) last = u".";
  if (path.size() < 2) return CLIENT_NOT_ATTACHED;
  char driveId = static_cast<char>(path[0]);
  path.erase(0, 2);
  if (manager == nullptr || manager->sessionOfDrive(&driveId) == nullptr) return CLIENT_NOT_ATTACHED;
  HostSession* session = manager->sessionOfDrive(&driveId);
  PiBsString mapped;
  if (noMappedPath == 0) session->getMappedPath(driveId, mapped);
  if (noMappedPath == 0 && !mapped.text.empty()) {
    directory = PiBsString(mapped.text + path);
  } else {
    applyObjectLibraryRule(path, last);
    directory = PiBsString(path);
  }
  char two[2] = {driveId, ':'};
  drive = PiNlString(two, 2);
  if (casePreservedName != nullptr) {
    std::u16string preserved(casePreservedName);
    if (!preserved.empty() && preserved.size() == last.size()) last = preserved;
  }
  name = PiBsString(last);
  return 0;
}

std::uint16_t splitConnectPath(PiBsString path, PiBsString& system, PiBsString& hostPath, std::uint16_t kind) {
  std::u16string rest = path.text.size() > 2 ? path.text.substr(2) : std::u16string();
  std::size_t slash = rest.find(u'/');
  if (slash == std::u16string::npos) {
    system = PiBsString();
    hostPath = PiBsString();
    return 0;
  }
  system = PiBsString(rest.substr(0, slash));
  if (kind == 2) {
    std::u16string tail = rest.substr(slash);
    for (char16_t& c : tail) {
      if (c == u'\\') c = u'/';
    }
    hostPath = PiBsString(tail);
  } else {
    hostPath = PiBsString(u"/");
  }
  return 0;
}

}  // namespace w95
