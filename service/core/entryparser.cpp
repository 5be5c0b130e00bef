// The directory-entry records of list replies: the fixed fields and the name, text and value
// items into a PiBsAttr, and the extended-attribute items into a PiBsEAList. Every length in
// an entry comes from the host and is checked against the entry before it is used.
#include <cstring>
#include <vector>

#include "hostobject.h"
#include "hvxbyteorder.h"
#include "tqmnl.h"

using hvx::byteorder::getBe16;
using hvx::byteorder::getBe32;

namespace {

constexpr std::uint32_t kFixedFields = 61;  // the fixed fields end at byte 61
constexpr std::uint32_t kItemHead = 6;      // u32 LL, u16 CP
constexpr std::uint32_t kEaItemHead = 8;    // the EA item's head with its entry count
constexpr std::uint32_t kEaEntryHead = 10;  // CCSID, name length, flags, value length

// One item of an entry: where it starts and how long it says it is, within the entry.
struct Item {
  std::uint32_t at;
  std::uint32_t length;
  std::uint16_t cp;
};

// The next item at pos; false when none fits: fewer than 6 bytes left, an LL below 6, or an
// LL that runs past the entry.
bool itemAt(const unsigned char* e, std::uint32_t length, std::uint32_t pos, Item& item) {
  if (pos >= length || length - pos < kItemHead) return false;
  std::uint32_t ll = getBe32(e, pos);
  if (ll < kItemHead || ll > length - pos) return false;
  item = {pos, ll, getBe16(e, pos + 4)};
  return true;
}

// UTF-16 units of bytes as they lie in memory.
PiBsString unitsOf(const unsigned char* p, std::uint32_t units) {
  std::u16string text(units, u'\0');
  if (units) std::memcpy(text.data(), p, units * 2u);
  return PiBsString(text);
}

PiBsString decodeName(const unsigned char* payload, std::uint32_t bytes, std::uint16_t ccsid) {
  std::uint32_t n = bytes / 2;
  if (ccsid == NL_CCSID_UNICODE || ccsid == NL_CCSID_UNICODE_HOST) {
    PiNlConverter* converter = HostObject::nameConverter();
    if (ccsid == NL_CCSID_UNICODE_HOST && converter != nullptr) {
      std::vector<unsigned char> target(2u * n + 2u, 0);
      std::uint32_t errors = 0, first = 0, required = 0;
      tqmNL_Convert(converter, 2u * n, 2u * n + 2u, payload, target.data(), &errors, &first, &required);
      PiBsString name = unitsOf(target.data(), n);
      name.endian(PiBsString::HOST);
      name.ccsid(NL_CCSID_UNICODE);
      name.toPC();
      return name;
    }
    PiBsString name = unitsOf(payload, n);
    name.endian(PiBsString::HOST);
    name.ccsid(ccsid);
    return name;
  }
  // Any other code page: through the workstation's code page to Unicode.
  std::string raw(reinterpret_cast<const char*>(payload), bytes);
  raw.append(2, '\0');
  PiNlString text(raw.data(), static_cast<unsigned>(raw.size()));
  text.ccsid(ccsid);
  PiNlString local = text.convert(0);
  std::string cut = local.str().substr(0, local.str().find('\0'));
  PiNlString unicode = PiNlString(cut).convert(NL_CCSID_UNICODE);
  unicode.toPC();
  PiBsString name;
  std::uint32_t units = unicode.length() / 2;
  name.text.resize(units);
  for (std::uint32_t i = 0; i < units; ++i)
    name.text[i] = static_cast<char16_t>(hvx::byteorder::getLe16(unicode.data(), 2u * i));
  return name;
}

}  // namespace

CLIENT_RETURN_CODE HostObject::parseAttributes(PiBsAttr* out) {
  if (!current) return CLIENT_NO_MORE_RECORDS;
  const unsigned char* e = current->getBufferAddress();
  std::uint32_t length = current->getDataLength();
  if (e == nullptr || length < kFixedFields) return CLIENT_BAD_REPLY;
  out->createTime[0] = getBe32(e, 2);
  out->createTime[1] = getBe32(e, 6);
  out->modifyTime[0] = getBe32(e, 10);
  out->modifyTime[1] = getBe32(e, 14);
  out->accessTime[0] = getBe32(e, 18);
  out->accessTime[1] = getBe32(e, 22);
  out->size = getBe32(e, 26);
  out->fixedAttributes = getBe32(e, 30);
  out->listEntryWord = getBe16(e, 34);
  out->extraWord2 = getBe16(e, 36);
  out->extraHalvedLong = getBe32(e, 38) >> 1;
  out->extraLong = getBe32(e, 42);
  out->versionStamp = getBe32(e, 46);
  out->closeParameter = getBe16(e, 50);
  out->accessPattern = e[52];
  std::uint16_t nameCcsid = getBe16(e, 53);
  out->fileIndex = getBe32(e, 57);

  Item item{};
  for (std::uint32_t pos = getBe16(e, 0); itemAt(e, length, pos, item); pos += item.length) {
    const unsigned char* payload = e + item.at + kItemHead;
    std::uint32_t bytes = item.length - kItemHead;
    switch (item.cp) {
      case BSCPFileName:
        out->name = decodeName(payload, bytes, nameCcsid);
        if (out->name.text.empty()) out->listEntryWord = 0x7FFF;
        return CLIENT_OK;
      case BSCPListText:
        out->listText = PiNlString(reinterpret_cast<const char*>(payload), bytes);
        out->listText.ccsid(0);
        return CLIENT_OK;
      case BSCPTwoValues:
        if (bytes < 8) return CLIENT_BAD_REPLY;
        out->listValue1 = getBe32(payload, 0);
        out->listValue2 = getBe32(payload, 4);
        return CLIENT_OK;
      default: break;
    }
  }
  return CLIENT_OK;
}

CLIENT_RETURN_CODE HostObject::parseExtendedAttributes(PiBsEAList* out) {
  if (!current || out == nullptr) return CLIENT_OK;
  const unsigned char* e = current->getBufferAddress();
  std::uint32_t length = current->getDataLength();
  if (e == nullptr || length <= kFixedFields) return CLIENT_OK;
  Item item{};
  // The items begin where the entry's template ends, as its first word says.
  for (std::uint32_t pos = getBe16(e, 0); itemAt(e, length, pos, item); pos += item.length) {
    if (item.cp != BSCPEAs || item.length <= kEaItemHead) continue;
    std::uint32_t offset = kEaItemHead;
    while (offset < item.length && item.length - offset >= kEaEntryHead) {
      const unsigned char* entry = e + item.at + offset;
      std::uint16_t ccsid = getBe16(entry, 0);
      std::uint32_t nameLength = getBe16(entry, 2);
      std::uint16_t flags = getBe16(entry, 4);
      std::uint32_t valueLength = getBe32(entry, 6);
      // 64-bit sum: a hostile value length must not wrap around.
      std::uint64_t size = std::uint64_t{kEaEntryHead} + nameLength + valueLength;
      if (size > item.length - offset) break;
      std::string raw(reinterpret_cast<const char*>(entry + kEaEntryHead), nameLength);
      raw.append(2, '\0');
      bool unicode = ccsid == NL_CCSID_UNICODE || ccsid == NL_CCSID_UNICODE_HOST;
      PiNlString nameText(raw.data(), nameLength + (unicode ? 2u : 1u));
      nameText.ccsid(ccsid);
      PiNlString local = nameText.convert(0);
      std::string cut = local.str().substr(0, local.str().find('\0'));
      if (!cut.empty()) {
        auto ea = std::make_unique<PiBsExtendedAttribute>();
        ea->setExtAttrName(PiNlString(cut));
        ea->setExtAttrValue(reinterpret_cast<const char*>(entry + kEaEntryHead + nameLength), valueLength);
        ea->eaFlags = flags;
        out->append(std::move(ea));
      }
      offset += static_cast<std::uint32_t>(size);
    }
  }
  return CLIENT_OK;
}
