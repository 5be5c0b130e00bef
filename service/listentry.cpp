// The directory-entry filter and the dot entries.
#include "listentry.h"

#include "namerules.h"

namespace {

constexpr std::uint32_t kDirectoryAttribute = 0x10;

}  // namespace

std::uint16_t filterListEntry(PiBsAttr& entry, const PiBsString& name) {
  switch (entry.listEntryWord) {
    case 1:
    case 2:
    case 7: return LIST_ENTRY_SHOW;
    case 4: {
      std::u16string upper = upperCaseCopy(name.text);
      bool directory = upper.find(u".LIB") != std::u16string::npos || upper.find(u".FILE") != std::u16string::npos;
      entry.fixedAttributes = directory ? kDirectoryAttribute : 0;
      return LIST_ENTRY_SHOW;
    }
    default: return LIST_ENTRY_SKIP;
  }
}

void makeDotEntry(PiBsAttr& entry, std::uint16_t which) {
  for (std::uint32_t* time : {entry.createTime, entry.modifyTime, entry.accessTime}) {
    time[0] = 0;
    time[1] = 0;
  }
  entry.modifyTime[0] = kDotEntryTime;
  entry.size = 0;
  entry.fixedAttributes = kDirectoryAttribute;
  entry.extraWord1 = 0;
  entry.extraWord2 = 0;
  entry.extraHalvedLong = 0;
  entry.extraLong = 0;
  entry.versionStamp = 0;
  entry.fileIndex = 0;
  entry.closeParameter = 0;
  entry.accessPattern = 0;
  entry.listEntryWord = 2;
  entry.listValue1 = 0;
  entry.listValue2 = 0;
  entry.name = PiBsString(which == 1 ? u"." : u"..");
}
