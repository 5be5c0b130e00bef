// Search records: times through the DOS date and time, names in 8.3 form and the OEM code page.
#include "findrecords.h"

#include "../shortname.h"
#include "dostime.h"

#include <hvxbyteorder.h>
#include <pinlstr.h>
#include <windows.h>

#include <cstring>

namespace w95 {
namespace {

using hvx::byteorder::putLe16;
using hvx::byteorder::putLe32;

constexpr std::uint32_t kShortNameBytes = 12;
constexpr std::uint32_t kStandardTimeShift = 3600;

std::u16string nameOf(const PiBsAttr* attr, const char16_t* pattern) {
  if (!attr->name.text.empty()) return attr->name.text;
  return pattern != nullptr ? std::u16string(pattern) : std::u16string();
}

std::u16string shortNameOf(const std::u16string& name) {
  char16_t out[16] = {};
  makeShortName(PiBsString(name), out);
  return std::u16string(out);
}

void putText(std::uint8_t* base, std::uint32_t offset, const std::u16string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) putLe16(base, offset + 2 * static_cast<std::uint32_t>(i), text[i]);
  putLe16(base, offset + 2 * static_cast<std::uint32_t>(text.size()), 0);
}

void putFileTime(std::uint8_t* base, std::uint32_t offset, const std::uint32_t time[2], std::uint32_t shift) {
  FILETIME ft{0, 0};
  if (time[0] != 0) {
    std::uint64_t shifted = static_cast<std::uint64_t>(time[0]) + shift;
    std::uint32_t seconds = shifted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(shifted);
    DosDateTime dos = hostTimeToDosDateTime(&seconds, 1);
    if (!DosDateTimeToFileTime(static_cast<WORD>(dos.date), static_cast<WORD>(dos.time), &ft)) ft = FILETIME{0, 0};
  }
  putLe32(base, offset, ft.dwLowDateTime);
  putLe32(base, offset + 4, ft.dwHighDateTime);
}

}  // namespace

std::string toOemText(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) putLe16(reinterpret_cast<std::uint8_t*>(bytes.data()), 2 * i, text[i]);
  PiNlString wide(bytes.data(), static_cast<unsigned>(bytes.size()));
  wide.ccsid(13488);
  wide.hostOrder(0);
  PiNlString oem;
  unsigned rc = wide.convert(0, oem);
  if (rc != 0 && rc != 6107) return std::string();
  return oem.str();
}

bool fillFindData(const PiBsAttr* attr, const char16_t* pattern, std::uint8_t* findRecord, std::uint8_t* entry,
                  std::int32_t withNames) {
  if (findRecord == nullptr) {
    if (entry != nullptr) fillSearchEntry(attr, pattern, entry);
    return true;
  }
  std::u16string name = withNames == 1 ? nameOf(attr, pattern) : std::u16string();
  if (name.size() >= findData::NameChars) return false;
  TIME_ZONE_INFORMATION zone{};
  std::uint32_t shift = GetTimeZoneInformation(&zone) == TIME_ZONE_ID_STANDARD ? kStandardTimeShift : 0;
  putFileTime(findRecord, findData::CreationTime, attr->createTime, shift);
  putFileTime(findRecord, findData::LastAccessTime, attr->accessTime, shift);
  putFileTime(findRecord, findData::LastWriteTime, attr->modifyTime, shift);
  putLe32(findRecord, findData::SizeLow, attr->size);
  putLe32(findRecord, findData::SizeHigh, 0);
  putLe32(findRecord, findData::Attributes, attr->fixedAttributes);
  if (withNames == 1) {
    putText(findRecord, findData::Name, name);
    putText(findRecord, findData::AlternateName, shortNameOf(name));
  }
  return true;
}

void fillSearchEntry(const PiBsAttr* attr, const char16_t* pattern, std::uint8_t* entry) {
  DosDateTime dos{0, 0};
  if (attr->modifyTime[0] != 0) dos = hostTimeToDosDateTime(attr->modifyTime, 0);
  putLe16(entry, searchEntry::Time, static_cast<std::uint16_t>(dos.time));
  putLe16(entry, searchEntry::Date, static_cast<std::uint16_t>(dos.date));
  putLe32(entry, searchEntry::Size, attr->size);
  entry[searchEntry::Attributes] = static_cast<std::uint8_t>(attr->fixedAttributes & 0x3F);
  std::string name = toOemText(shortNameOf(nameOf(attr, pattern)));
  if (name.size() > kShortNameBytes) name.resize(kShortNameBytes);
  std::memset(entry + searchEntry::Name, 0, kShortNameBytes + 1);
  std::memcpy(entry + searchEntry::Name, name.data(), name.size());
}

}  // namespace w95
