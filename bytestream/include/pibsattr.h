// PiBsAttr, the attributes of a host file, and PiBsExtendedAttribute, one extended attribute.
#pragma once

#include "pibsenum.h"
#include "pibsstr.h"
#include "pinlstr.h"

#include <cstdint>
#include <vector>

class PiBsAttr {
 public:
  // Times: seconds since 1970-01-01 00:00 local time, then a second word.
  std::uint32_t createTime[2] = {0, 0};
  std::uint32_t modifyTime[2] = {0, 0};
  std::uint32_t accessTime[2] = {0, 0};
  std::uint32_t size = 0;
  std::uint32_t fixedAttributes = 0;  // BSFixedAttribute bits
  std::uint16_t extraWord1 = 0;
  std::uint16_t extraWord2 = 0;
  std::uint32_t extraHalvedLong = 0;
  std::uint32_t extraLong = 0;
  std::uint32_t versionStamp = 0;
  std::uint32_t fileIndex = 0;
  std::uint16_t closeParameter = 0;
  std::uint32_t accessPattern = BSPatternNone;
  std::uint32_t listEntryWord = 1;
  PiBsString name;
  PiNlString listText;
  std::uint32_t listValue1 = 0;
  std::uint32_t listValue2 = 0;

  PiBsAttr();
  virtual ~PiBsAttr();

  // 0 when every bit of mask is set, 0x8000 otherwise (mask 0 gives 0).
  unsigned getFixedAttr(BSFixedAttribute mask) const;
  // Adds the bits of mask; never clears one.
  void setFixedAttr(BSFixedAttribute mask);
  PiBsString getName() const { return name; }
};

class PiBsExtendedAttribute {
 public:
  PiNlString name;  // with its CCSID
  std::uint16_t eaFlags = 0;
  std::vector<unsigned char> value;  // the attribute's own copy

  PiBsExtendedAttribute();
  virtual ~PiBsExtendedAttribute();
  PiBsExtendedAttribute(const PiBsExtendedAttribute&) = default;
  PiBsExtendedAttribute& operator=(const PiBsExtendedAttribute&) = default;

  void setExtAttrName(const PiNlString& n);
  // The value becomes a copy of the n bytes at v (a null v gives an empty value).
  void setExtAttrValue(const char* v, std::uint32_t n);
  std::uint32_t valueLength() const { return static_cast<std::uint32_t>(value.size()); }
};
