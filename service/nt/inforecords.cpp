// The NT information records at explicit offsets (FILETIMEs in UTC, a host time of 0 as 0),
// the listing filter and the wildcard translation.
#include "inforecords.h"

#include "../hosttime.h"
#include "../listentry.h"
#include "../shortname.h"

#include <clientrc.h>
#include <hvxbyteorder.h>

namespace {

using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;
using hvx::byteorder::putLe64;

constexpr std::uint32_t kAttributeMask = 0x3F;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr std::uint16_t kClassNotServed = 50;
constexpr std::size_t kShortNameUnits = 12;

std::uint64_t fileTimeOfHost(std::uint32_t seconds) {
  if (seconds == 0) {
    return 0;
  }
  FILETIME t;
  hostTimeToFileTime(&seconds, &t);
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// CreationTime, LastAccessTime, LastWriteTime and ChangeTime from at.
void putTimes(const PiBsAttr& entry, std::uint8_t* out, std::uint32_t at) {
  putLe64(out, at, fileTimeOfHost(entry.createTime[0]));
  putLe64(out, at + 8, fileTimeOfHost(entry.accessTime[0]));
  putLe64(out, at + 16, fileTimeOfHost(entry.modifyTime[0]));
  putLe64(out, at + 24, fileTimeOfHost(entry.modifyTime[0]));
}

}  // namespace

void putRecordText(std::uint8_t* out, std::uint32_t at, const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    putLe16(out, at + 2 * static_cast<std::uint32_t>(i), text[i]);
  }
}

std::uint16_t buildInfoRecord(const PiBsAttr& entry, std::uint8_t* out, std::uint32_t room, std::uint32_t infoClass,
                              std::uint32_t* bytes, const PiBsString& fallbackName) {
  *bytes = 0;
  if (infoClass == FILE_BASIC_INFORMATION) {
    *bytes = kBasicInformationLength;
    if (room < kBasicInformationLength) {
      return SERVICE_RECORD_OVERFLOW;
    }
    putTimes(entry, out, 0);
    putLe32(out, 32, entry.fixedAttributes & kAttributeMask);
    putLe32(out, 36, 0);
    return 0;
  }
  if (infoClass != FILE_BOTH_DIRECTORY_INFORMATION) {
    return kClassNotServed;
  }
  // Names of list replies may still be in the host's unit order.
  PiBsString name = entry.name.text.empty() ? fallbackName : entry.name;
  name.toPC();
  // A name no record can carry is cut to what the 32-bit length and the buffer allow.
  std::uint64_t length = kBothDirectoryFixedLength + 2 * static_cast<std::uint64_t>(name.text.size());
  *bytes = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length);
  if (length > room) {
    return SERVICE_RECORD_OVERFLOW;
  }
  char16_t shortName[kShortNameUnits + 1];
  makeShortName(name, shortName);
  std::u16string shortText(shortName);
  putLe32(out, 0, 0);
  putLe32(out, 4, entry.fileIndex);
  putTimes(entry, out, 8);
  putLe64(out, 40, entry.size);
  putLe64(out, 48, entry.size);
  putLe32(out, 56, entry.fixedAttributes & kAttributeMask);
  putLe32(out, 60, static_cast<std::uint32_t>(2 * name.text.size()));
  putLe32(out, 64, 0);
  out[68] = static_cast<std::uint8_t>(2 * shortText.size());
  out[69] = 0;
  for (std::uint32_t i = 0; i < 2 * kShortNameUnits; ++i) {
    out[70 + i] = 0;
  }
  putRecordText(out, 70, shortText);
  putRecordText(out, kBothDirectoryFixedLength, name.text);
  return 0;
}

void buildStandardInfo(const PiBsAttr& entry, std::uint8_t* out) {
  putLe64(out, 0, entry.size);
  putLe64(out, 8, entry.size);
  putLe32(out, 16, 0);
  out[20] = 0;
  out[21] = (entry.fixedAttributes & kDirectoryAttribute) != 0 ? 1 : 0;
  out[22] = 0;
  out[23] = 0;
}

std::uint16_t isListableEntry(PiBsAttr& entry) {
  PiBsString name = entry.name;
  name.toPC();
  return filterListEntry(entry, name) == LIST_ENTRY_SHOW ? 1 : 0;
}

void translateNtWildcards(PiBsString& pattern) {
  std::u16string& text = pattern.text;
  bool trailingStar = !text.empty() && text.back() == u'<';
  for (char16_t& c : text) {
    switch (c) {
      case u'"': c = u'.'; break;
      case u'>': c = u'?'; break;
      case u'<': c = u'*'; break;
      default: break;
    }
  }
  if (trailingStar) {
    text += u'.';
  }
}
