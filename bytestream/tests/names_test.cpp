// Name items (path followed by name, host byte order, converted to the request's CCSID) and
// extended-attribute items.
#include "bsdriver.h"
#include "hvxtest.h"
#include "pibs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using bstest::Bytes;
using bstest::hex;

namespace {

class Names : public ::testing::Test {
 protected:
  void SetUp() override { root_ = std::make_unique<hvx::test::TempRoot>(); }
  void TearDown() override {
    PiBsLLCPString::deleteConverter();
    root_.reset();
  }

  // The bytes after the template of a DeleteFile request for path + name in ccsid.
  static unsigned itemsOf(std::uint16_t ccsid, const PiBsString& path, const PiBsString& name, Bytes& items) {
    PiBsDeleteFileDataStream r;
    r.ccsid = ccsid;
    r.pathName = path;
    r.fileName = name;
    unsigned rc = r.makeSendable();
    Bytes sent = bstest::sentBytes(r);
    items = sent.size() > 28 ? Bytes(sent.begin() + 28, sent.end()) : Bytes();
    return rc;
  }

  std::unique_ptr<hvx::test::TempRoot> root_;
};

TEST_F(Names, PathThenNameInHostOrder) {
  Bytes items;
  ASSERT_EQ(itemsOf(0xFFFF, PiBsString(u"/abc/"), PiBsString(u"de.fg"), items), 0u);
  EXPECT_EQ(items, hex("0000001A 0002 002F 0061 0062 0063 002F 0064 0065 002E 0066 0067"));

  // Units tagged as host order are already big-endian; the request's strings stay as they are.
  PiBsString hostName(u"\u6100\u6200");  // "ab" with its bytes swapped
  hostName.endian(PiBsString::HOST);
  ASSERT_EQ(itemsOf(0xFFFF, PiBsString(u"/"), hostName, items), 0u);
  EXPECT_EQ(items, hex("0000000C 0002 002F 0061 0062"));
  EXPECT_EQ(hostName.endian(), PiBsString::HOST);

  ASSERT_EQ(itemsOf(13488, PiBsString(u"/"), PiBsString(u"\u00e9"), items), 0u);
  EXPECT_EQ(items, hex("0000000A 0002 002F 00E9")) << "13488 is the text's own CCSID";

  PiBsDeleteFileDataStream empty;
  ASSERT_EQ(empty.makeSendable(), 0u);
  EXPECT_EQ(empty.getDataLength(), 8u) << "no item for an empty name";
}

TEST_F(Names, ConvertedToTheRequestCCSID) {
  Bytes items;
  ASSERT_EQ(itemsOf(61952, PiBsString(u"/A/"), PiBsString(u"b"), items), 0u);
  EXPECT_EQ(items, hex("0000000E 0002 002F 0041 002F 0062"));

  ASSERT_EQ(itemsOf(500, PiBsString(u"/A"), PiBsString(u"/a"), items), 0u);
  EXPECT_EQ(items, hex("0000000A 0002 61C1 6181")) << "EBCDIC, one byte a character";

  PiBsLLCPString::deleteConverter();
  PiBsLLCPString::deleteConverter();  // nothing to delete: no effect
  ASSERT_EQ(itemsOf(61952, PiBsString(u"/"), PiBsString(u"x"), items), 0u) << "a new converter is made";
  EXPECT_EQ(items, hex("0000000A 0002 002F 0078"));
}

TEST_F(Names, SharedConverterSurvivesConcurrentUseAndDeletion) {
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Bytes items;
        if (itemsOf(61952, PiBsString(u"/"), PiBsString(u"x"), items) != 0 || items != hex("0000000A 0002 002F 0078"))
          ++wrong;
      }
      ++done;
    });
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) PiBsLLCPString::deleteConverter();
    ++done;
  });
  bool finished = hvx::test::waitUntil([&] { return done == 5; }, std::chrono::seconds(60));
  for (std::thread& t : threads) finished ? t.join() : t.detach();
  ASSERT_TRUE(finished);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Names, UnconvertibleNameIsNotSent) {
  struct Case {
    const char* what;
    std::uint16_t ccsid;
    const char16_t* name;
  };
  const Case cases[] = {
      {"no such CCSID", 4242, u"a"},
      {"character outside the code page", 500, u"\u4e00"},
  };
  for (const Case& c : cases) {
    PiBsEAList eas;
    auto a = std::make_unique<PiBsExtendedAttribute>();
    a->setExtAttrName(PiNlString("N"));
    eas.append(std::move(a));
    PiBsOpenFileDataStream r;
    r.ccsid = c.ccsid;
    r.fileName = c.name;
    r.extendedAttributes = &eas;
    EXPECT_EQ(r.makeSendable(), 0x8007u) << c.what;
    EXPECT_EQ(r.getSendBitStreams(), nullptr) << c.what;
    EXPECT_EQ(r.getError(), 1u) << c.what;
    EXPECT_EQ(eas.entries(), 1u) << c.what << ": the list is not consumed";
  }
}

TEST_F(Names, CopyAndMoveTagBothNamesWithTheRequestCCSID) {
  PiBsCopyFileDataStream r;
  r.ccsid = 500;
  r.sourceFileName = u"A";
  r.targetFileName = u"a";
  ASSERT_EQ(r.makeSendable(), 0u);
  Bytes sent = bstest::sentBytes(r);
  EXPECT_EQ(Bytes(sent.begin() + 20, sent.end()),
            hex("0000 01F4 01F4 00000001 00000001 0005 00000007 0003 C1 00000007 0004 81"));
}

std::unique_ptr<PiBsExtendedAttribute> attribute(const char* name, const char* value) {
  auto a = std::make_unique<PiBsExtendedAttribute>();
  PiNlString n(name);
  n.ccsid(850);
  a->setExtAttrName(n);
  a->eaFlags = 0x0102;
  a->setExtAttrValue(value, static_cast<std::uint32_t>(std::strlen(value)));
  return a;
}

TEST(EAItems, WritingConsumesTheEntries) {
  PiBsEAList eas;
  eas.append(attribute("NAME", "val"));
  EXPECT_EQ(eas.nameBytes(), 4u);
  EXPECT_EQ(eas.valueBytes(), 3u);
  PiBsCreateDirectoryDataStream r;
  r.extendedAttributes = &eas;
  ASSERT_EQ(r.makeSendable(), 0u);
  Bytes sent = bstest::sentBytes(r);
  EXPECT_EQ(Bytes(sent.begin() + 28, sent.end()), hex("00000019 0009 0001 0352 0004 0102 00000003 4E414D45 76616C"));
  EXPECT_EQ(eas.entries(), 0u);
  EXPECT_EQ(eas.nameBytes(), 0u);
  EXPECT_EQ(eas.valueBytes(), 0u);

  PiBsEAList all;
  all.all = 1;
  all.append(attribute("KEPT", "x"));
  PiBsListFileAttributesDataStream l;
  l.extendedAttributes = &all;
  ASSERT_EQ(l.makeSendable(), 0u);
  sent = bstest::sentBytes(l);
  EXPECT_EQ(Bytes(sent.end() - 8, sent.end()), hex("00000008 0008 FFFF"));
  EXPECT_EQ(all.entries(), 1u) << "the all flag leaves the entries alone";
}

TEST(EAItems, ListRefusesWhatItsFieldsCannotCarry) {
  PiBsEAList eas;
  auto longName = std::make_unique<PiBsExtendedAttribute>();
  longName->setExtAttrName(PiNlString(std::string(0x10000, 'n')));
  EXPECT_EQ(eas.append(std::move(longName)), 0u) << "a name length must fit in 16 bits";
  auto fits = std::make_unique<PiBsExtendedAttribute>();
  fits->setExtAttrName(PiNlString(std::string(0xFFFF, 'n')));
  EXPECT_EQ(eas.append(std::move(fits)), 1u);
  EXPECT_EQ(eas.append(nullptr), 0u);

  PiBsEAList many;
  for (std::size_t i = 0; i < PiBsEAList::maxEntries; ++i)
    ASSERT_EQ(many.append(std::make_unique<PiBsExtendedAttribute>()), 1u);
  EXPECT_EQ(many.append(std::make_unique<PiBsExtendedAttribute>()), 0u) << "the count travels as a u16";
  PiBsOpenFileDataStream r;
  r.extendedAttributes = &many;
  ASSERT_EQ(r.makeSendable(), 0u);
  EXPECT_EQ(r.getDataLength(), 36u + 8u + 10u * PiBsEAList::maxEntries);
}

TEST(WriteData, CallerBitStreamsMoveIntoTheRequest) {
  unsigned char data[3] = {1, 2, 3};
  PiBbBitStreamList list;
  auto* bs = new PiBbBitStream;
  bs->setBufferAddress(data, 3);
  bs->setDataLength(3);
  list.push_back(bs);
  {
    PiBsWriteFileDataStream w;
    w.dataList = &list;
    ASSERT_EQ(w.makeSendable(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(w.getDataLength(), 27u);
  }  // the request deletes the bit stream; the borrowed buffer stays
  EXPECT_EQ(data[2], 3u);
}

}  // namespace
