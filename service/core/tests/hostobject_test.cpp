// Host objects against the simulated host: listings with their records, both write paths and
// a late write failure, create and close, extended attributes, move and copy with their
// target working directory, and objects without a session.
#include <gtest/gtest.h>

#include <fstream>

#include "corestation.h"

using namespace coretest;

namespace {

class HostObjects : public SessionTest {
 protected:
  void prepare(const std::filesystem::path& served) override {
    std::filesystem::create_directories(served / "D");
    for (const char* f : {"one.txt", "two.txt", "three.txt"}) std::ofstream(served / "D" / f) << f;
  }
  // An object for path + name, with the reference a lookup hands out.
  template <class Object>
  std::unique_ptr<Object> object(const char16_t* path, const char16_t* name) {
    PiBsString p(path), n(name);
    PiBsWDH* w = session->findWorkingDirectory(p);
    auto o = std::make_unique<Object>('E', p, n, w);
    o->setSession(session.get());
    return o;
  }
  std::string lastLogLine() const { return station->logLines().back(); }
};

std::u16string nameOf(const PiBsAttr& a) {
  PiBsString n = a.name;
  n.toPC();
  return n.text;
}

}  // namespace

TEST_F(HostObjects, ListingRecordsAndResume) {
  auto d = object<PathObject>(u"/D/", u"*");
  // The whole directory: entries and a code saying no more follow.
  EXPECT_EQ(d->listAttributes(nullptr, PiBsString(), 0, 1, 0xFFFF), CLIENT_OK);
  EXPECT_EQ(d->moreOnHost, 0);
  EXPECT_EQ(d->recordCount(), 3u);
  std::vector<std::u16string> names;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(d->nextRecord(), CLIENT_OK);
    PiBsAttr a;
    ASSERT_EQ(d->parseAttributes(&a), CLIENT_OK);
    names.push_back(nameOf(a));
  }
  EXPECT_EQ(d->nextRecord(), CLIENT_NO_MORE_RECORDS);
  EXPECT_EQ(names.size(), 3u);

  // Two at a time, then resumed after the last name received.
  EXPECT_EQ(d->listAttributes(nullptr, PiBsString(), 0, 1, 2), CLIENT_OK);
  EXPECT_EQ(d->recordCount(), 2u);
  EXPECT_EQ(d->moreOnHost, 1);
  d->nextRecord();
  d->nextRecord();
  PiBsAttr last;
  d->parseAttributes(&last);
  PiBsString resume(nameOf(last));
  EXPECT_EQ(d->listAttributes(nullptr, resume, 0, 1, 2), CLIENT_OK);
  EXPECT_EQ(d->recordCount(), 1u);
  EXPECT_EQ(d->dropRecords(), CLIENT_OK);
  EXPECT_EQ(d->recordCount(), 0u);
  EXPECT_FALSE(d->hasCurrent());

  auto none = object<PathObject>(u"/D/", u"nothing*");
  CLIENT_RETURN_CODE r = none->listAttributes(nullptr, PiBsString(), 0, 1, 0xFFFF);
  EXPECT_NE(r, CLIENT_OK);
  EXPECT_EQ(none->moreOnHost, 0);
  EXPECT_EQ(none->recordCount(), 0u);
}

TEST_F(HostObjects, AttributesOfOneEntryAndAnEntryThatDoesNotParse) {
  auto f = object<PathObject>(u"/D/", u"three.txt");
  PiBsAttr a;
  EXPECT_EQ(f->getAttributes(&a), CLIENT_OK);
  EXPECT_EQ(a.size, 9u);
  f.reset();
  start("short-list-entry 1\n");
  auto g = object<PathObject>(u"/D/", u"one.txt");
  PiBsAttr b;
  EXPECT_EQ(g->getAttributes(&b), CLIENT_BAD_REPLY);
  auto missing = object<PathObject>(u"/D/", u"missing.txt");
  EXPECT_NE(missing->getAttributes(&b), CLIENT_OK);
}

TEST_F(HostObjects, WritesStreamWithoutReplyUnlessWriteThroughOrShared) {
  struct Case {
    std::uint32_t writeThrough, shareMode;
    const char* flags;  // the WriteFile flags word the host sees
  };
  const Case cases[] = {
      {0, BSShareDenyReadWrite, "flags=0"}, {1, BSShareDenyReadWrite, "flags=3"}, {0, BSShareDenyNone, "flags=2"}};
  int n = 0;
  for (const Case& c : cases) {
    std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    auto f = object<FileObject>(u"/D/", name.c_str());
    f->openMode = BSReplaceOrCreate;
    f->accessMode = BSAccessReadWrite;
    f->writeThrough = c.writeThrough;
    f->shareMode = c.shareMode;
    std::uint32_t action = 0;
    ASSERT_EQ(f->create(&action, nullptr, 0xFFFF, 0), CLIENT_OK);
    EXPECT_EQ(action, BSActionCreated);
    auto* data = new PiBbBitStream;
    data->allocateBuffer(5);
    std::copy_n("hello", 5, data->getBufferAddress());
    data->setDataLength(5);
    PiBbBitStreamList list{data};
    EXPECT_EQ(f->write(0, 0, &list), CLIENT_OK);
    EXPECT_EQ(f->changeSize(4), CLIENT_OK);
    EXPECT_EQ(f->getAttr()->size, 4u);
    EXPECT_EQ(f->commit(), CLIENT_OK);
    std::vector<std::string> lines = station->logLines();
    bool seen = false;
    for (const std::string& l : lines)
      seen = seen || (l.find("WriteFile") != std::string::npos && l.find(c.flags) != std::string::npos);
    EXPECT_TRUE(seen) << c.flags;
    EXPECT_EQ(f->close(1, 0, nullptr), CLIENT_OK);
    std::ifstream in(station->served() / "D" / std::string(name.begin(), name.end()));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "hell");
  }
}

TEST_F(HostObjects, LateWriteFailureReachesCommitAndClose) {
  start("fail-write 1 code 5\nfail-write 2 code 28\n");
  for (bool viaCommit : {true, false}) {
    auto f = object<FileObject>(u"/D/", viaCommit ? u"late1" : u"late2");
    f->openMode = BSReplaceOrCreate;
    f->accessMode = BSAccessReadWrite;
    f->writeThrough = 0;
    std::uint32_t action = 0;
    ASSERT_EQ(f->create(&action, nullptr, 0xFFFF, 0), CLIENT_OK);
    auto* data = new PiBbBitStream;
    data->allocateBuffer(3);
    data->setDataLength(3);
    PiBbBitStreamList list{data};
    EXPECT_EQ(f->write(0, 0, &list), CLIENT_OK) << "no reply awaited";
    if (viaCommit) {
      EXPECT_EQ(f->commit(), 5);
      EXPECT_EQ(f->close(0, 0, nullptr), CLIENT_OK) << "told once";
    } else {
      EXPECT_EQ(f->close(0, 0, nullptr), 28);
    }
  }
}

TEST_F(HostObjects, CreateReadOnlyIsWritableUntilClose) {
  auto f = object<FileObject>(u"/D/", u"ro.txt");
  f->openMode = BSCreateNew;
  f->accessMode = BSAccessReadWrite;
  f->getAttr()->fixedAttributes = BSFixedReadOnly;
  std::uint32_t action = 0;
  ASSERT_EQ(f->create(&action, nullptr, 0xFFFF, 0), CLIENT_OK);
  EXPECT_EQ(f->setReadOnlyAtClose, 1u);
  EXPECT_EQ(f->close(0, 0, nullptr), CLIENT_OK);
  auto g = object<PathObject>(u"/D/", u"ro.txt");
  PiBsAttr a;
  ASSERT_EQ(g->getAttributes(&a), CLIENT_OK);
  EXPECT_EQ(a.fixedAttributes & BSFixedReadOnly, std::uint32_t{BSFixedReadOnly});

  auto r = object<FileObject>(u"/D/", u"one.txt");
  r->openMode = BSOpenExisting;
  ASSERT_EQ(r->open(0xFFFF, 0, 0, 0), CLIENT_OK);
  unsigned char buffer[16] = {};
  auto* b = new PiBbBitStream;
  b->setBufferAddress(buffer, sizeof buffer);
  PiBbBitStreamList buffers{b};
  std::uint32_t got = 0;
  EXPECT_EQ(r->read(0, 0, 16, &buffers, &got, 0), CLIENT_OK);
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "one.txt");
  delete b;
  std::uint32_t value = 0;
  EXPECT_EQ(r->lockBytes(0, 0, 4, &value, BSLockShared, 0), CLIENT_OK);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(r->unlockBytes(0, 0, 4), CLIENT_OK);
  EXPECT_EQ(r->close(0, 0, nullptr), CLIENT_OK);
}

TEST_F(HostObjects, ExtendedAttributesWrittenAndListed) {
  auto f = object<PathObject>(u"/D/", u"two.txt");
  PiBsEAList eas;
  auto ea = std::make_unique<PiBsExtendedAttribute>();
  ea->setExtAttrName(PiNlString("COLOUR"));
  ea->setExtAttrValue("blue", 4);
  ASSERT_EQ(eas.append(std::move(ea)), 1u);
  EXPECT_EQ(f->changeAttributes(f->getAttr(), 0, &eas), CLIENT_OK);
  PiBsEAList names;
  names.all = 1;
  PiBsEAList out;
  EXPECT_EQ(f->getAttributesWithEAs(&names, &out), CLIENT_OK);
  ASSERT_EQ(out.entries(), 1u);
  EXPECT_EQ(out.entry(0)->name.str(), "COLOUR");
  EXPECT_EQ(std::string(out.entry(0)->value.begin(), out.entry(0)->value.end()), "blue");
}

TEST_F(HostObjects, MoveAndCopyGiveTheTargetDirectoryBack) {
  PiBsString d(u"/D");
  PiBsWDH* base = session->findWorkingDirectory(d);
  PiBsWDH* dw = nullptr;
  ASSERT_EQ(session->createWorkingDirectory(d, base, &dw), CLIENT_OK);
  session->releaseWorkingDirectory(base);
  auto f = object<PathObject>(u"/D/", u"one.txt");
  std::uint32_t before = dw->useCount;
  EXPECT_EQ(f->copyTo(PiBsString(u"/D/"), PiBsString(u"copy.txt")), CLIENT_OK);
  EXPECT_NE(lastLogLine().find("CopyFile"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(station->served() / "D" / "copy.txt"));
  EXPECT_EQ(dw->useCount, before);
  EXPECT_NE(f->moveTo(PiBsString(u"/D/"), PiBsString(u"two.txt"), BSMoveFailIfExists), CLIENT_OK);
  EXPECT_EQ(dw->useCount, before) << "released also when the move fails";
  EXPECT_EQ(f->moveTo(PiBsString(u"/D/"), PiBsString(u"moved.txt"), BSMoveFailIfExists), CLIENT_OK);
  EXPECT_TRUE(std::filesystem::exists(station->served() / "D" / "moved.txt"));
  EXPECT_EQ(dw->useCount, before);
  session->releaseWorkingDirectory(dw);
}

TEST_F(HostObjects, WithoutSessionNothingIsSent) {
  PiBsString p(u"/D/"), n(u"one.txt");
  FileObject f('E', p, n, nullptr);
  PathObject d('E', p, n, nullptr);
  std::uint32_t u = 0;
  PiBsAttr a;
  PiBbBitStreamList none;
  const CLIENT_RETURN_CODE results[] = {f.open(0, 0, 0, 0),
                                        f.create(&u, nullptr, 0, 0),
                                        f.close(0, 0, nullptr),
                                        f.deleteFile(),
                                        f.read(0, 0, 1, &none, &u, 0),
                                        f.write(0, 0, &none),
                                        f.changeSize(1),
                                        f.commit(),
                                        f.lockBytes(0, 0, 1, &u, 0, 0),
                                        f.unlockBytes(0, 0, 1),
                                        d.createDirectory(nullptr),
                                        d.deleteDirectory(),
                                        d.changeAttributes(&a, 0, nullptr),
                                        d.moveTo(p, n, 0),
                                        d.copyTo(p, n),
                                        d.openAsWorkingDirectory(),
                                        d.listAttributes(nullptr, PiBsString(), 0, 1, 1),
                                        d.getAttributes(&a)};
  for (CLIENT_RETURN_CODE r : results) EXPECT_EQ(r, CLIENT_NOT_ATTACHED);
  EXPECT_EQ(station->requests().size(), 1u) << "only the session's own exchange";
}

TEST_F(HostObjects, OwnershipOfAttributesAndWorkingDirectory) {
  auto d = object<PathObject>(u"/D/", u"");
  auto* first = new PiBsAttr;
  first->size = 1;
  d->setAttr(first);
  auto* second = new PiBsAttr;
  second->size = 2;
  d->setAttr(second);  // the first one is freed
  EXPECT_EQ(d->getAttr(), second);
  EXPECT_EQ(d->openAsWorkingDirectory(), CLIENT_OK);
  EXPECT_TRUE(d->getPath().text.empty());
  EXPECT_EQ(d->getWDH()->path.text, u"/D/");
  auto named = object<PathObject>(u"/D/", u"one.txt");
  EXPECT_EQ(named->openAsWorkingDirectory(), CLIENT_NO_MEMORY) << "a name left over is refused";
  d.reset();
  named.reset();
  EXPECT_EQ(session->noop(), CLIENT_OK);
  EXPECT_EQ(station->host().workingDirectoriesHeld(), 0u);
}
