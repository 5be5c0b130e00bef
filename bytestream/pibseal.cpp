// The extended-attribute list and its item writer.
#include "pibseal.h"

#include "pibsbody.h"
#include "pibsenum.h"

PiBsEAList::PiBsEAList() = default;
PiBsEAList::~PiBsEAList() = default;

std::uint32_t PiBsEAList::append(std::unique_ptr<PiBsExtendedAttribute> ea) {
  if (!ea || list_.size() >= maxEntries) return 0;
  std::uint64_t nameLength = ea->name.length();
  std::uint64_t valueLength = ea->value.size();
  if (nameLength > maxNameLength || nameBytes_ + nameLength > 0xFFFFFFFFu || valueBytes_ + valueLength > 0xFFFFFFFFu)
    return 0;
  nameBytes_ += static_cast<std::uint32_t>(nameLength);
  valueBytes_ += static_cast<std::uint32_t>(valueLength);
  list_.push_back(std::move(ea));
  return 1;
}

std::unique_ptr<PiBsExtendedAttribute> PiBsEAList::takeFront() {
  if (list_.empty()) return nullptr;
  std::unique_ptr<PiBsExtendedAttribute> ea = std::move(list_.front());
  list_.pop_front();
  nameBytes_ -= ea->name.length();
  valueBytes_ -= ea->valueLength();
  return ea;
}

void PiBsEAList::clear() {
  list_.clear();
  nameBytes_ = 0;
  valueBytes_ = 0;
}

namespace {
// Item length: the 6-byte head, the count word, 10 bytes per entry, the names, and the values
// only in an item that carries them.
std::uint64_t eaItemLength(const PiBsEAList& list, std::uint16_t codePoint) {
  if (list.all == 1) return 8;
  std::uint64_t n = 8 + 10ull * list.entries() + list.nameBytes();
  if (codePoint == BSCPEAs) n += list.valueBytes();
  return n;
}
}  // namespace

// append keeps the count and every name length within their u16 fields, so only the item's
// LL remains to be checked.
bool pibs::eaItemFits(const PiBsEAList& list, std::uint16_t codePoint) {
  return eaItemLength(list, codePoint) <= 0xFFFFFFFFu;
}

void pibs::writeEAItem(PiBsBody& body, std::uint16_t codePoint, PiBsEAList& list) {
  body.u32(static_cast<std::uint32_t>(eaItemLength(list, codePoint)));
  body.u16(codePoint);
  if (list.all == 1) {
    body.u16(0xFFFF);
    return;
  }
  bool values = codePoint == BSCPEAs;
  body.u16(static_cast<std::uint16_t>(list.entries()));
  while (std::unique_ptr<PiBsExtendedAttribute> ea = list.takeFront()) {
    const std::string& name = ea->name.str();
    body.u16(static_cast<std::uint16_t>(ea->name.ccsid()));
    body.u16(static_cast<std::uint16_t>(name.size()));
    body.u16(values ? ea->eaFlags : 0);
    body.u32(values ? ea->valueLength() : 0);
    body.bytes(reinterpret_cast<const unsigned char*>(name.data()), name.size());
    if (values) body.bytes(ea->value.data(), ea->value.size());
  }
}
