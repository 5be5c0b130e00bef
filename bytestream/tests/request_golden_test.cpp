// Every request's bytes on the wire, with default and with set fields, and the invariant
// that the header's total length equals everything the request sends.
#include "bsdriver.h"
#include "pibs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using bstest::Bytes;
using bstest::hex;

namespace {

// A host file handle whose four bytes are 01 02 03 04 on the wire.
std::uint32_t handle01020304() {
  const unsigned char b[4] = {1, 2, 3, 4};
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

std::unique_ptr<PiBsExtendedAttribute> ea(const char* name, std::uint32_t nameCcsid, std::uint16_t flags,
                                          const char* value) {
  auto a = std::make_unique<PiBsExtendedAttribute>();
  PiNlString n(name);
  n.ccsid(nameCcsid);
  a->setExtAttrName(n);
  a->eaFlags = flags;
  if (value) a->setExtAttrValue(value, static_cast<std::uint32_t>(std::strlen(value)));
  return a;
}

struct Golden {
  const char* name;
  std::function<std::unique_ptr<PiBsRequest>()> make;
  const char* header;  // the 20 header bytes (correlation ID 0)
  const char* body;    // template, items and data
};

// EA lists the cases consume; they live as long as the test program.
PiBsEAList* openEAs() {
  static PiBsEAList l;
  l.clear();
  l.append(ea("ABCD", 500, 0x0102, "xyz"));
  return &l;
}
PiBsEAList* allNames() {
  static PiBsEAList l;
  l.all = 1;
  return &l;
}
PiBsEAList* someNames() {
  static PiBsEAList l;
  l.clear();
  l.append(ea("AB", 0x0345, 0x7777, "ignored"));
  return &l;
}
PiBsAttr* someAttr() {
  static PiBsAttr a;
  a.createTime[0] = 0x01020304;
  a.createTime[1] = 0x05060708;
  a.modifyTime[0] = 0x11121314;
  a.modifyTime[1] = 0x15161718;
  a.accessTime[0] = 0x21222324;
  a.accessTime[1] = 0x25262728;
  a.fixedAttributes = 0x31323334;
  a.size = 0x41424344;
  return &a;
}

template <class T>
std::unique_ptr<PiBsRequest> plain() {
  return std::make_unique<T>();
}

const Golden goldens[] = {
    {"OpenDefault", plain<PiBsOpenFileDataStream>, "00000038 0000 E002 00000000 00000000 0024 0002",
     "0000 FFFF 00000001 FFFF 0001 0003 0000 0008 00000000 00000000 0001 00000000 00000000"},
    {"OpenSet",
     [] {
       auto r = std::make_unique<PiBsOpenFileDataStream>();
       r->replyIndicator = 0x0A0B;
       r->setWDH(0x01020304);
       r->dataCCSID = 0x0405;
       r->accessMode = BSAccessReadWrite;
       r->shareMode = BSShareDenyWrite;
       r->translate = 1;
       r->openMode = BSReplaceExisting;
       r->createSize = 0x11121314;
       r->createAttributes = 0x21222324;
       r->readAheadOffset = 0x31323334;
       r->readAheadLength = 0x41424344;
       r->pathName = u"/ab/";
       r->fileName = u"cd";
       r->extendedAttributes = openEAs();
       return r;
     },
     "00000063 0000 E002 00000000 00000000 0024 0002",
     "0A0B FFFF 01020304 0405 0003 0002 0001 0010 11121314 21222324 0001 31323334 41424344"
     "00000012 0002 002F 0061 0062 002F 0063 0064"
     "00000019 0009 0001 01F4 0004 0102 00000003 41424344 78797A"},
    {"ReadDefault", plain<PiBsReadFileDataStream>, "0000002A 0000 E002 00000000 00000000 0016 0003",
     "0000 00000000 00000000 00000000 00000000 00000000"},
    {"ReadSet",
     [] {
       auto r = std::make_unique<PiBsReadFileDataStream>();
       r->fileHandle = handle01020304();
       r->baseOffset = 0x0A0B0C0D;
       r->relativeOffset = 0x11;
       r->length = 0x2000;
       r->readAheadLength = 0x10000;
       return r;
     },
     "0000002A 0000 E002 00000000 00000000 0016 0003", "0000 01020304 0A0B0C0D 00000011 00002000 00010000"},
    {"WriteDefault", plain<PiBsWriteFileDataStream>, "0000002C 0000 E002 00000000 00000000 0012 0004",
     "0101 00000000 00000000 00000000 0001 FFFF 00000006 0020"},
    {"WriteSet",
     [] {
       auto r = std::make_unique<PiBsWriteFileDataStream>();
       static PiBbBitStreamList data;
       static unsigned char de[2] = {'d', 'e'};
       auto* a = new PiBbBitStream;
       a->allocateBuffer(8);
       std::memcpy(a->getBufferAddress(), "abc", 3);
       a->setDataLength(3);
       auto* b = new PiBbBitStream;
       b->setBufferAddress(de, 2);
       b->setDataLength(2);
       data = {a, b};
       r->dataList = &data;
       r->fileHandle = handle01020304();
       r->baseOffset = 0x0A0B0C0D;
       r->relativeOffset = 0x0E0F1011;
       r->dataCCSID = 0x0102;
       r->replyOption = BSReplyRequested;
       return r;
     },
     "00000031 0000 E002 00000000 00000000 0012 0004",
     "0000 01020304 0A0B0C0D 0E0F1011 0003 0102 0000000B 0020 616263 6465"},
    {"ChangeSizeDefault", plain<PiBsChangeFileSizeDataStream>, "00000020 0000 E002 00000000 00000000 000C 0005",
     "0000 00000000 00000000 0003"},
    {"ChangeSizeSet",
     [] {
       auto r = std::make_unique<PiBsChangeFileSizeDataStream>();
       r->fileHandle = handle01020304();
       r->size = 0x05060708;
       r->replyOption = 0;
       r->writeThrough = 0;
       return r;
     },
     "00000020 0000 E002 00000000 00000000 000C 0005", "0101 01020304 05060708 0000"},
    {"CommitDefault", plain<PiBsCommitFileDataStream>, "0000001A 0000 E002 00000000 00000000 0006 0006",
     "0000 00000000"},
    {"CommitSet",
     [] {
       auto r = std::make_unique<PiBsCommitFileDataStream>();
       r->fileHandle = handle01020304();
       r->replyIndicator = 0x0506;
       return r;
     },
     "0000001A 0000 E002 00000000 00000000 0006 0006", "0506 01020304"},
    {"LockDefault", plain<PiBsLockBytesDataStream>, "00000030 0000 E002 00000000 00000000 0008 0007",
     "0000 00000000 0000 00000014 0006 0000 00000000 00000000 00000000"},
    {"LockSet",
     [] {
       auto r = std::make_unique<PiBsLockBytesDataStream>();
       r->fileHandle = handle01020304();
       r->lockOptions = 0x0A0B;
       r->lockType = BSLockExclusive;
       r->baseOffset = 0x11121314;
       r->relativeOffset = 0x21222324;
       r->length = 0x31323334;
       return r;
     },
     "00000030 0000 E002 00000000 00000000 0008 0007",
     "0000 01020304 0A0B 00000014 0006 0001 11121314 21222324 31323334"},
    {"UnlockDefault", plain<PiBsUnlockBytesDataStream>, "00000026 0000 E002 00000000 00000000 0012 0008",
     "0000 00000000 00000000 00000000 00000000"},
    {"UnlockSet",
     [] {
       auto r = std::make_unique<PiBsUnlockBytesDataStream>();
       r->fileHandle = handle01020304();
       r->baseOffset = 0x11121314;
       r->relativeOffset = 0x21222324;
       r->length = 0x31323334;
       return r;
     },
     "00000026 0000 E002 00000000 00000000 0012 0008", "0000 01020304 11121314 21222324 31323334"},
    {"CloseDefault", plain<PiBsCloseFileDataStream>, "00000029 0000 E002 00000000 00000000 0015 0009",
     "0000 00000000 0003 FFFF 0064 00 00000000 00000000"},
    {"CloseSet",
     [] {
       auto r = std::make_unique<PiBsCloseFileDataStream>();
       r->fileHandle = handle01020304();
       r->closeFlags = 0;
       r->returnVersion = 1;
       r->setReadOnly = 1;
       r->option04 = 7;
       r->ccsid = 0x1234;
       r->closeParameter = 0x0506;
       r->accessPattern = 0x102;
       r->modifyTime[0] = 0x0A0B0C0D;
       r->modifyTime[1] = 0x01020304;
       return r;
     },
     "00000029 0000 E002 00000000 00000000 0015 0009", "0000 01020304 001E 1234 0506 02 0A0B0C0D 01020304"},
    {"CloseReturnVersionOnly",
     [] {
       auto r = std::make_unique<PiBsCloseFileDataStream>();
       r->closeFlags = 0;
       r->returnVersion = 1;
       r->setReadOnly = 1;
       return r;
     },
     "00000029 0000 E002 00000000 00000000 0015 0009", "0000 00000000 001A FFFF 0064 00 00000000 00000000"},
    {"ListDefault", plain<PiBsListFileAttributesDataStream>, "00000028 0000 E002 00000000 00000000 0014 000A",
     "0000 00000000 FFFF 00000001 0000 FFFF 0001 0000"},
    {"ListByNameResumeIndexWins",
     [] {
       auto r = std::make_unique<PiBsListFileAttributesDataStream>();
       r->pathName = u"/d/";
       r->fileName = u"*";
       r->resumeIndex = 0x01020304;
       r->resumeName = u"zz";
       r->queryOption = 2;
       r->option = 0x0506;
       r->maxEntries = 0x0708;
       r->setWDH(0x11121314);
       r->extendedAttributes = allNames();
       return r;
     },
     "00000048 0000 E002 00000000 00000000 0014 000A",
     "0000 00000000 FFFF 11121314 0506 0708 0001 0002"
     "0000000E 0002 002F 0064 002F 002A  0000000A 000E 01020304  00000008 0008 FFFF"},
    {"ListResumeNameAndNamesOnly",
     [] {
       auto r = std::make_unique<PiBsListFileAttributesDataStream>();
       r->fileName = u"a";
       r->resumeName = u"zz";
       r->queryOption = 2;
       r->extendedAttributes = someNames();
       return r;
     },
     "0000004E 0000 E002 00000000 00000000 0014 000A",
     "0000 00000000 FFFF 00000001 0000 FFFF 0001 0002"
     "00000008 0002 0061  0000000A 0007 007A 007A  00000014 0008 0001 0345 0002 0000 00000000 4142"},
    {"ListByHandleSendsNoNames",
     [] {
       auto r = std::make_unique<PiBsListFileAttributesDataStream>();
       r->fileHandle = handle01020304();
       r->fileName = u"a";
       r->resumeName = u"zz";
       r->queryOption = 2;
       return r;
     },
     "00000028 0000 E002 00000000 00000000 0014 000A", "0000 01020304 FFFF 00000001 0000 FFFF 0001 0002"},
    {"ChangeAttrDefault", plain<PiBsChangeFileAttributesDataStream>, "00000044 0000 E002 00000000 00000000 0030 000B",
     "0000 00000000 FFFF 00000001 0001"
     "00000000 00000000 00000000 00000000 00000000 00000000 0000 00000000 00000000"},
    {"ChangeAttrNullAttrIgnoresMask",
     [] {
       auto r = std::make_unique<PiBsChangeFileAttributesDataStream>();
       r->changeMask = 3;
       return r;
     },
     "00000044 0000 E002 00000000 00000000 0030 000B",
     "0000 00000000 FFFF 00000001 0001"
     "00000000 00000000 00000000 00000000 00000000 00000000 0000 00000000 00000000"},
    {"ChangeAttrByName",
     [] {
       auto r = std::make_unique<PiBsChangeFileAttributesDataStream>();
       r->attributes = someAttr();
       r->changeMask = BSChangeFixedAttributes | BSChangeModifyTime;
       r->pathName = u"/p/";
       r->fileName = u"f";
       r->setWDH(0x0A0B0C0D);
       return r;
     },
     "00000052 0000 E002 00000000 00000000 0030 000B",
     "0000 00000000 FFFF 0A0B0C0D 0001"
     "01020304 05060708 11121314 15161718 21222324 25262728 0002 31323334 41424344"
     "0000000E 0002 002F 0070 002F 0066"},
    {"ChangeAttrByHandleMask4",
     [] {
       auto r = std::make_unique<PiBsChangeFileAttributesDataStream>();
       r->attributes = someAttr();
       r->changeMask = BSChangeModifyTime;
       r->fileHandle = handle01020304();
       r->fileName = u"f";
       return r;
     },
     "00000044 0000 E002 00000000 00000000 0030 000B",
     "0000 01020304 FFFF 00000001 0001"
     "01020304 05060708 11121314 15161718 21222324 25262728 0000 31323334 41424344"},
    {"DeleteFileDefault", plain<PiBsDeleteFileDataStream>, "0000001C 0000 E002 00000000 00000000 0008 000C",
     "0000 FFFF 00000001"},
    {"DeleteFile",
     [] {
       auto r = std::make_unique<PiBsDeleteFileDataStream>();
       r->pathName = u"/a/";
       r->fileName = u"b";
       r->setWDH(0x01020304);
       return r;
     },
     "0000002A 0000 E002 00000000 00000000 0008 000C", "0000 FFFF 01020304 0000000E 0002 002F 0061 002F 0062"},
    {"CreateDirectoryDefault", plain<PiBsCreateDirectoryDataStream>, "0000001C 0000 E002 00000000 00000000 0008 000D",
     "0000 FFFF 00000001"},
    {"CreateDirectoryWithEAs",
     [] {
       auto r = std::make_unique<PiBsCreateDirectoryDataStream>();
       r->setDirectoryName(u"/a/", u"d");
       r->extendedAttributes = openEAs();
       return r;
     },
     "00000043 0000 E002 00000000 00000000 0008 000D",
     "0000 FFFF 00000001 0000000E 0001 002F 0061 002F 0064"
     "00000019 0009 0001 01F4 0004 0102 00000003 41424344 78797A"},
    {"DeleteDirectoryDefault", plain<PiBsDeleteDirectoryDataStream>, "0000001E 0000 E002 00000000 00000000 000A 000E",
     "0000 FFFF 00000001 0000"},
    {"DeleteDirectory",
     [] {
       auto r = std::make_unique<PiBsDeleteDirectoryDataStream>();
       r->setDirectoryName(u"/a/", u"d");
       r->option = 0x0102;
       return r;
     },
     "0000002C 0000 E002 00000000 00000000 000A 000E", "0000 FFFF 00000001 0102 0000000E 0001 002F 0061 002F 0064"},
    {"CreateWDHDefault", plain<PiBsCreateWDHDataStream>, "0000001C 0000 E002 00000000 00000000 0008 0012",
     "0000 FFFF 00000001"},
    {"CreateWDH",
     [] {
       auto r = std::make_unique<PiBsCreateWDHDataStream>();
       r->setDirectoryName(u"sub/", PiBsString());
       r->setWDH(0x01020304);
       return r;
     },
     "0000002A 0000 E002 00000000 00000000 0008 0012", "0000 FFFF 01020304 0000000E 0001 0073 0075 0062 002F"},
    {"CopyDefault", plain<PiBsCopyFileDataStream>, "00000024 0000 E002 00000000 00000000 0010 0001",
     "0000 FFFF FFFF 00000001 00000001 0005"},
    {"CopySet",
     [] {
       auto r = std::make_unique<PiBsCopyFileDataStream>();
       r->replyIndicator = 0x0A0B;
       r->sourceFileName = u"a";
       r->targetPathName = u"/t/";
       r->targetFileName = u"b";
       r->setWDH(0x01020304);
       r->targetWDH = 0x05060708;
       r->copyOption = 0x0C0D;
       return r;
     },
     "0000003A 0000 E002 00000000 00000000 0010 0001",
     "0A0B FFFF FFFF 01020304 05060708 0C0D"
     "00000008 0003 0061  0000000E 0004 002F 0074 002F 0062"},
    {"MoveSet",
     [] {
       auto r = std::make_unique<PiBsMoveFileDataStream>();
       r->sourcePathName = u"/s/";
       r->sourceFileName = u"a";
       r->targetPathName = u"/t/";
       r->targetFileName = u"b";
       r->setWDH(0x01020304);
       r->targetWDH = 0x05060708;
       r->moveOption = BSMoveReplaceExisting;
       return r;
     },
     "00000040 0000 E002 00000000 00000000 0010 000F",
     "0000 FFFF FFFF 01020304 05060708 0001"
     "0000000E 0003 002F 0073 002F 0061  0000000E 0004 002F 0074 002F 0062"},
    {"MoveDefaultOptionZero", plain<PiBsMoveFileDataStream>, "00000024 0000 E002 00000000 00000000 0010 000F",
     "0000 FFFF FFFF 00000001 00000001 0000"},
    {"DeleteWDHDefault", plain<PiBsDeleteWDHDataStream>, "0000001C 0000 E002 00000000 00000000 0008 0014",
     "0000 00000001 0000"},
    {"DeleteWDH",
     [] {
       auto r = std::make_unique<PiBsDeleteWDHDataStream>();
       r->replyIndicator = BSNoReply;
       r->setWDH(0x01020304);
       return r;
     },
     "0000001C 0000 E002 00000000 00000000 0008 0014", "0101 01020304 0000"},
    {"QuerySpaceDefault", plain<PiBsQuerySpaceDataStream>, "0000001A 0000 E002 00000000 00000000 0006 0015",
     "0000 00000000"},
    {"QuerySpaceSet",
     [] {
       auto r = std::make_unique<PiBsQuerySpaceDataStream>();
       r->option = 0x01020304;
       return r;
     },
     "0000001A 0000 E002 00000000 00000000 0006 0015", "0000 01020304"},
    {"ExsatDefault", plain<PiBsExsat>, "00000024 0000 E002 00000000 00000000 000A 0016",
     "0000 0000 0000 00000000 00000006 000A"},
    {"ExsatSet",
     [] {
       auto r = std::make_unique<PiBsExsat>();
       r->exchangeLevel = 0x0102;
       r->exchangeOptions = 2;
       r->exchangeLimit = 0xFFFFFFFF;
       r->ccsidList = {61952, 0x0304};
       return r;
     },
     "00000028 0000 E002 00000000 00000000 000A 0016", "0000 0102 0002 FFFFFFFF 0000000A 000A F200 0304"},
    {"NoopDefault", plain<PiBsNoopDataStream>, "00000018 0000 E002 00000000 00000000 0004 0019", "0000 0001"},
    {"NoopIgnoresReplyWord",
     [] {
       auto r = std::make_unique<PiBsNoopDataStream>();
       r->replyIndicator = BSNoReply;
       return r;
     },
     "00000018 0000 E002 00000000 00000000 0004 0019", "0000 0001"},
    {"IOCTLDefault", plain<PiBsIOCTLDataStream>, "0000001A 0000 E002 00000000 00000000 0006 002A", "0000 00000000"},
    {"IOCTLSet",
     [] {
       auto r = std::make_unique<PiBsIOCTLDataStream>();
       static const unsigned char d[3] = {5, 6, 7};
       r->controlCode = 0x01020304;
       r->data = d;
       r->length = 3;
       return r;
     },
     "0000001D 0000 E002 00000000 00000000 0006 002A", "0000 01020304 050607"},
};

class RequestGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(RequestGolden, SendsExactlyTheseBytes) {
  const Golden& g = GetParam();
  std::unique_ptr<PiBsRequest> r = g.make();
  ASSERT_EQ(r->makeSendable(), 0u);
  Bytes sent = bstest::sentBytes(*r);
  Bytes want = bstest::cat({hex(g.header), hex(g.body)});
  EXPECT_EQ(sent, want);
  ASSERT_GE(sent.size(), 20u);
  EXPECT_EQ(bstest::readBE32(sent.data()), sent.size()) << "header total must count everything sent";
  EXPECT_EQ(r->getDataLength() + 20, sent.size());
  EXPECT_EQ(r->isComplete(), 1u);
  EXPECT_EQ(r->getSendBitStreams(), nullptr) << "the list is handed out once";
}

INSTANTIATE_TEST_SUITE_P(All, RequestGolden, ::testing::ValuesIn(goldens),
                         [](const ::testing::TestParamInfo<Golden>& i) { return std::string(i.param.name); });

}  // namespace
