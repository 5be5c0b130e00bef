// The directory-entry parsers over entries built byte by byte, hostile lengths included.
#include <gtest/gtest.h>

#include <vector>

#include "hostobject.h"
#include "hvxbyteorder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using hvx::byteorder::putBe16;
using hvx::byteorder::putBe32;

// An entry: the fixed fields, filler up to the template end, then items.
struct Entry {
  Bytes b;
  explicit Entry(std::uint16_t nameCcsid = 13488, std::uint16_t templateEnd = 61) : b(templateEnd, 0) {
    putBe16(b.data(), 0, templateEnd);
    putBe32(b.data(), 26, 1234);  // size
    putBe32(b.data(), 30, 0x21);  // fixed attributes
    putBe16(b.data(), 34, 9);     // entry word
    putBe32(b.data(), 38, 0x10);  // halved on the way in
    b[52] = 4;                    // access pattern
    putBe16(b.data(), 53, nameCcsid);
    putBe32(b.data(), 57, 77);  // file index
  }
  Entry& item(std::uint16_t cp, const Bytes& payload, std::uint32_t ll = 0) {
    std::size_t at = b.size();
    b.resize(at + 6);
    putBe32(b.data(), at, ll ? ll : static_cast<std::uint32_t>(6 + payload.size()));
    putBe16(b.data(), at + 4, cp);
    b.insert(b.end(), payload.begin(), payload.end());
    return *this;
  }
  PiBbBitStream* stream() const {
    auto* s = new PiBbBitStream;
    s->allocateBuffer(static_cast<std::uint32_t>(b.size()));
    std::copy(b.begin(), b.end(), s->getBufferAddress());
    s->setDataLength(static_cast<std::uint32_t>(b.size()));
    return s;
  }
};

Bytes utf16be(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<unsigned char>(c >> 8));
    out.push_back(static_cast<unsigned char>(c & 0xFF));
  }
  return out;
}

// One EA entry: CCSID, name length, flags, value length, name, value.
Bytes ea(std::uint16_t ccsid, const std::string& name, const std::string& value,
         std::uint32_t valueLength = 0xFFFFFFFF) {
  Bytes e(10);
  putBe16(e.data(), 0, ccsid);
  putBe16(e.data(), 2, static_cast<std::uint16_t>(name.size()));
  putBe16(e.data(), 4, 0x40);
  putBe32(e.data(), 6, valueLength == 0xFFFFFFFF ? static_cast<std::uint32_t>(value.size()) : valueLength);
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), value.begin(), value.end());
  return e;
}

Bytes eaItemPayload(const std::vector<Bytes>& entries) {
  Bytes p(2);
  putBe16(p.data(), 0, static_cast<std::uint16_t>(entries.size()));
  for (const Bytes& e : entries) p.insert(p.end(), e.begin(), e.end());
  return p;
}

std::u16string pcName(const PiBsAttr& a) {
  PiBsString n = a.name;
  n.toPC();
  return n.text;
}

class Parser : public ::testing::Test {
 protected:
  PiBsString none;
  PathObject object{'E', none, none, nullptr};
};

}  // namespace

TEST_F(Parser, AttributesOfBuiltEntries) {
  struct Case {
    const char* what;
    Entry entry;
    CLIENT_RETURN_CODE result;
    std::u16string name;  // in workstation order
    std::uint32_t entryWord;
    std::uint32_t value1;
  };
  const Case cases[] = {
      {"name in 13488", Entry().item(2, utf16be(u"ABC")), CLIENT_OK, u"ABC", 9, 0},
      {"empty name", Entry().item(2, {}), CLIENT_OK, u"", 0x7FFF, 0},
      {"values before the name", Entry().item(0x0C, {0, 0, 0, 5, 0, 0, 0, 6}).item(2, utf16be(u"N")), CLIENT_OK, u"", 9,
       5},
      {"unknown item skipped", Entry().item(0x33, {1, 2, 3}).item(2, utf16be(u"Z")), CLIENT_OK, u"Z", 9, 0},
      {"name in 61952", Entry(61952).item(2, utf16be(u"ABC")), CLIENT_OK, u"ABC", 9, 0},
      {"name in EBCDIC", Entry(37).item(2, {0xC1, 0xC2, 0xC3}), CLIENT_OK, u"ABC", 9, 0},
      {"items after a longer template", Entry(13488, 70).item(2, utf16be(u"T")), CLIENT_OK, u"T", 9, 0},
      {"LL below 6 stops", Entry().item(2, utf16be(u"X"), 3), CLIENT_OK, u"", 9, 0},
      {"LL past the entry stops", Entry().item(2, utf16be(u"X"), 4000), CLIENT_OK, u"", 9, 0},
      {"LL 0 stops", Entry().item(2, utf16be(u"X"), 0xFFFFFFFF).item(2, utf16be(u"Y")), CLIENT_OK, u"", 9, 0},
      {"values item too short", Entry().item(0x0C, {0, 0}), CLIENT_BAD_REPLY, u"", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object.setCurrent(c.entry.stream());
    PiBsAttr a;
    EXPECT_EQ(object.parseAttributes(&a), c.result);
    EXPECT_EQ(pcName(a), c.name);
    EXPECT_EQ(a.listEntryWord, c.entryWord);
    EXPECT_EQ(a.listValue1, c.value1);
    EXPECT_EQ(a.size, 1234u);
    EXPECT_EQ(a.fixedAttributes, 0x21u);
    EXPECT_EQ(a.extraHalvedLong, 8u);
    EXPECT_EQ(a.accessPattern, 4u);
    EXPECT_EQ(a.fileIndex, 77u);
  }
  // The name as it arrives: host order, tagged.
  object.setCurrent(Entry().item(2, utf16be(u"ABC")).stream());
  PiBsAttr a;
  ASSERT_EQ(object.parseAttributes(&a), CLIENT_OK);
  EXPECT_EQ(a.name.endian(), PiBsString::HOST);
  EXPECT_EQ(a.name.ccsid(), 13488u);
}

TEST_F(Parser, ShortOrMissingEntries) {
  PiBsAttr a;
  a.size = 5;
  EXPECT_EQ(object.parseAttributes(&a), CLIENT_NO_MORE_RECORDS);
  Entry shortEntry;
  shortEntry.b.resize(40);
  object.setCurrent(shortEntry.stream());
  EXPECT_EQ(object.parseAttributes(&a), CLIENT_BAD_REPLY);
  EXPECT_EQ(a.size, 5u) << "nothing read from a short entry";
  PiBsEAList list;
  EXPECT_EQ(object.parseExtendedAttributes(&list), CLIENT_OK);
  EXPECT_EQ(list.entries(), 0u);
}

TEST_F(Parser, ExtendedAttributesOfBuiltEntries) {
  struct Case {
    const char* what;
    Entry entry;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"two, the second unnamed", Entry().item(9, eaItemPayload({ea(0, "ICON", "xyz"), ea(0, "", "v")})), {"ICON"}},
      {"after another item", Entry().item(2, utf16be(u"F")).item(9, eaItemPayload({ea(0, "A", "1")})), {"A"}},
      {"from the template's end", Entry(13488, 72).item(9, eaItemPayload({ea(0, "LATE", "")})), {"LATE"}},
      {"value length wraps", Entry().item(9, eaItemPayload({ea(0, "BIG", "v", 0xFFFFFFF8), ea(0, "NEXT", "")})), {}},
      {"entry past its item", Entry().item(9, eaItemPayload({ea(0, "CUT", "abcdef")}), 20), {}},
      {"item past the entry", Entry().item(9, eaItemPayload({ea(0, "OUT", "")}), 500), {}},
      {"exactly the fixed fields", Entry(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    object.setCurrent(c.entry.stream());
    PiBsEAList list;
    EXPECT_EQ(object.parseExtendedAttributes(&list), CLIENT_OK);
    ASSERT_EQ(list.entries(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(list.entry(i)->name.str(), c.names[i]);
  }
  object.setCurrent(Entry().item(9, eaItemPayload({ea(0, "ICON", "xyz")})).stream());
  PiBsEAList list;
  object.parseExtendedAttributes(&list);
  ASSERT_EQ(list.entries(), 1u);
  EXPECT_EQ(std::string(list.entry(0)->value.begin(), list.entry(0)->value.end()), "xyz");
  EXPECT_EQ(list.entry(0)->eaFlags, 0x40);
}
