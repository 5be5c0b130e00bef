// File attributes and extended attributes.
#include "pibsattr.h"

PiBsAttr::PiBsAttr() = default;
PiBsAttr::~PiBsAttr() = default;

unsigned PiBsAttr::getFixedAttr(BSFixedAttribute mask) const { return (fixedAttributes & mask) == mask ? 0u : 0x8000u; }

void PiBsAttr::setFixedAttr(BSFixedAttribute mask) { fixedAttributes |= mask; }

PiBsExtendedAttribute::PiBsExtendedAttribute() = default;
PiBsExtendedAttribute::~PiBsExtendedAttribute() = default;

void PiBsExtendedAttribute::setExtAttrName(const PiNlString& n) { name = n; }

void PiBsExtendedAttribute::setExtAttrValue(const char* v, std::uint32_t n) {
  if (!v) n = 0;
  value.assign(reinterpret_cast<const unsigned char*>(v), reinterpret_cast<const unsigned char*>(v) + n);
}
