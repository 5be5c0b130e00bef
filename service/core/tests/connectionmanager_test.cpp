// The connection manager against the simulated host: handle ids, attaching and detaching
// drives, the name-level operations with their temporary objects, searches, directory
// handles, rename retiring working directories, and deleting a session.
#include <gtest/gtest.h>

#include <fstream>

#include "corestation.h"

using namespace coretest;

namespace {

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(station.started()) << station.error;
    for (const char* d : {"D/sub", "A/B"}) std::filesystem::create_directories(station.served() / d);
    for (const char* f : {"D/one.txt", "D/two.txt", "D/three.txt", "x", "A/B/x"})
      std::ofstream(station.served() / f) << f;
  }
  void TearDown() override {
    for (HostSession* s = manager.firstSession(); s != nullptr; s = manager.firstSession()) manager.deleteSession(s);
  }
  CLIENT_RETURN_CODE attach(char id, const char16_t* path, HostSession** broken = nullptr, std::uint16_t mayCreate = 1,
                            const char16_t* system = u"MXHOST") {
    HostSession* ignored = nullptr;
    char drive = id;
    return manager.attachDrive(PiBsString(system), PiBsString(system), PiBsString(system), &drive, PiBsString(path),
                               broken ? broken : &ignored, 2, 0, mayCreate);
  }
  HostSession* sessionOf(char id) { return manager.sessionOfDrive(&id); }
  void flush(char id) { EXPECT_EQ(sessionOf(id)->noop(), CLIENT_OK); }

  CoreStation station{"drop 30\n"};
  TestManager manager;
};

std::u16string nameOf(const PiBsAttr& a) {
  PiBsString n = a.name;
  n.toPC();
  return n.text;
}

}  // namespace

TEST(ManagerHandles, IdsCountFromOneAndSkipIdsInUseAcrossTheWrap) {
  TestManager m;
  PiBsString p, n;
  std::uint32_t first = m.registerHandle(new PathObject('E', p, n, nullptr));
  std::uint32_t second = m.registerHandle(new PathObject('E', p, n, nullptr));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  m.placeHandleCounter(0xFFFFFFFE);
  EXPECT_EQ(m.registerHandle(new PathObject('F', p, n, nullptr)), 0xFFFFFFFFu);
  EXPECT_EQ(m.registerHandle(new PathObject('F', p, n, nullptr)), 3u) << "0 is never issued, 1 and 2 are in use";
  std::uint32_t id = 0;
  char e = 'E';
  EXPECT_EQ(m.findDriveObject(&e, &id), 1);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(m.findDriveSearch(&e), 0u);
  m.objectOfHandle(2)->handleKind = 2;
  EXPECT_EQ(m.findDriveSearch(&e), 2u);
  m.removeHandle(1);
  m.removeHandle(1);
  EXPECT_EQ(m.objectOfHandle(1), nullptr);
  EXPECT_EQ(m.handleCount(), 3u);
  for (std::uint32_t left : {2u, 3u, 0xFFFFFFFFu}) m.removeHandle(left);
  EXPECT_EQ(m.handleCount(), 0u);
}

TEST_F(Manager, AttachOutcomes) {
  EXPECT_EQ(attach('E', u"/D", nullptr, 0), CLIENT_NO_SESSION);
  EXPECT_EQ(manager.firstSession(), nullptr) << "nothing created";
  EXPECT_NE(attach('E', u"/NOSUCHDIR", nullptr, 1), CLIENT_OK);
  EXPECT_EQ(manager.firstSession(), nullptr) << "a session made for a failed attach is deleted";

  HostSession* broken = reinterpret_cast<HostSession*>(1);
  EXPECT_EQ(attach('E', u"/D", &broken), CLIENT_OK);
  HostSession* s = sessionOf('E');
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(manager.findSession(PiBsString(u"mxhost")), s);
  EXPECT_EQ(attach('E', u"/A"), CLIENT_EXISTS);
  broken = reinterpret_cast<HostSession*>(1);
  EXPECT_EQ(attach('F', u"/A", &broken), CLIENT_OK);
  EXPECT_EQ(broken, nullptr) << "a working session is not handed back";
  EXPECT_EQ(sessionOf('F'), s);
  EXPECT_NE(attach('G', u"/NOSUCHDIR"), CLIENT_OK);
  EXPECT_EQ(sessionOf('G'), nullptr);
  EXPECT_EQ(manager.firstSession(), s) << "an existing session stays";
  EXPECT_EQ(manager.nextSession(), s);
  EXPECT_EQ(manager.nextSession(), nullptr);
  flush('E');
  EXPECT_EQ(station.host().workingDirectoriesHeld(), 2u);
  EXPECT_EQ(s->detachedDirectoryCount(), 0u);

  PiNlString name;
  char e = 'E', q = 'Q';
  EXPECT_EQ(manager.getConnectName(&e, name), CLIENT_OK);
  EXPECT_EQ(name.str(), "MXHOST");
  EXPECT_EQ(manager.getConnectName(&q, name), CLIENT_NOT_ATTACHED);
  std::uint32_t unit = 0, total = 0, avail = 0;
  EXPECT_EQ(manager.querySpace(&e, &unit, &total, &avail), CLIENT_OK);
  EXPECT_EQ(manager.querySpace(&q, &unit, &total, &avail), CLIENT_NOT_ATTACHED);
}

TEST_F(Manager, AttachToASessionWhoseLineDroppedHandsItBack) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  HostSession* s = sessionOf('E');
  station.host().stop();
  HostSession* broken = nullptr;
  EXPECT_EQ(attach('F', u"/D", &broken), CLIENT_COMM_FAILURE);
  EXPECT_EQ(broken, s);
  EXPECT_EQ(sessionOf('F'), nullptr);
}

TEST_F(Manager, DetachingOneOfTwoDrivesLeavesTheOtherWorking) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  ASSERT_EQ(attach('F', u"/A"), CLIENT_OK);
  char e = 'E', f = 'F', q = 'Q';
  PiBsString path(u"/D/"), name(u"*"), sub(u"sub"), dpath(u"/D/");
  PiBsAttr a;
  std::uint32_t search = 0, dir = 0;
  ASSERT_EQ(manager.findFirst(&e, path, name, &a, nullptr, nullptr, nullptr, 0, 0, &search, 1, 0xFFFF), CLIENT_OK);
  ASSERT_EQ(manager.openDirectory(&e, dpath, sub, &dir), CLIENT_OK);
  EXPECT_EQ(manager.objectOfHandle(dir)->handleKind, 3u);
  EXPECT_EQ(manager.findDriveSearch(&e), search);

  EXPECT_EQ(manager.detachDrive(&q), CLIENT_NOT_FOUND);
  EXPECT_EQ(manager.detachDrive(&e), CLIENT_OK);
  EXPECT_EQ(manager.handleCount(), 0u);
  EXPECT_EQ(manager.sessionOfDrive(&e), nullptr);
  EXPECT_EQ(manager.getAttributes(&f, PiBsString(u"/A/B/"), PiBsString(u"x"), &a, nullptr, nullptr), CLIENT_OK);
  EXPECT_EQ(a.size, 5u);
  flush('F');
  EXPECT_EQ(station.host().workingDirectoriesHeld(), 1u) << "only F's own";
  HostSession* s = sessionOf('F');
  EXPECT_EQ(manager.detachDrive(&f), CLIENT_OK);
  EXPECT_EQ(manager.firstSession(), nullptr) << "no drive entry: the session is no longer found";
  manager.deleteSession(s);  // as the request services do once its last drive went
}

TEST_F(Manager, SearchesRecordsAndResume) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  char e = 'E';
  PiBsString path(u"/D/"), name(u"*");
  PiBsAttr a;
  std::uint32_t id = 0;
  ASSERT_EQ(manager.findFirst(&e, path, name, &a, nullptr, nullptr, nullptr, 0, 0, &id, 1, 0xFFFF), CLIENT_OK);
  std::vector<std::u16string> names{nameOf(a)};
  while (manager.findNext(id, &a, nullptr) == CLIENT_OK) names.push_back(nameOf(a));
  EXPECT_EQ(names.size(), 4u) << "three files and sub";
  EXPECT_EQ(manager.findNext(id, &a, nullptr), CLIENT_NO_MORE_RECORDS);
  EXPECT_EQ(manager.findClose(id), CLIENT_OK);
  EXPECT_NE(manager.objectOfHandle(id), nullptr) << "the caller removes the handle";
  EXPECT_EQ(manager.findClose(999), CLIENT_OK);
  EXPECT_EQ(manager.findNext(999, &a, nullptr), CLIENT_UNKNOWN_HANDLE);

  // A resume name without a terminating unit is read up to its capacity only (the sanitizer
  // build catches a read past it).
  ASSERT_GE(names[1].size(), 2u);
  const char16_t resume[2] = {names[1][0], names[1][1]};
  PiBsString p2(u"/D/"), n2(u"*");
  std::uint32_t id2 = 0;
  CLIENT_RETURN_CODE r = manager.findFirst(&e, p2, n2, &a, nullptr, nullptr, resume, 2, 0, &id2, 1, 0xFFFF);
  EXPECT_TRUE(r == CLIENT_OK || r == CLIENT_NO_ENTRIES) << r;

  PiBsString p3(u"/D/"), n3(u"nothing*");
  std::uint32_t id3 = 0;
  std::size_t handles = manager.handleCount();
  EXPECT_NE(manager.findFirst(&e, p3, n3, &a, nullptr, nullptr, nullptr, 0, 0, &id3, 1, 0xFFFF), CLIENT_OK);
  EXPECT_EQ(manager.handleCount(), handles) << "nothing registered";
}

TEST_F(Manager, AttributeNamesWithoutAnOutputListAreRefused) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  char e = 'E';
  PiBsEAList names;
  names.all = 1;
  PiBsAttr a;
  std::size_t before = station.requests().size();
  EXPECT_EQ(manager.getAttributes(&e, PiBsString(u"/D/"), PiBsString(u"one.txt"), &a, &names, nullptr),
            CLIENT_NO_MEMORY);
  PiBsString path(u"/D/"), name(u"*");
  std::uint32_t id = 0;
  EXPECT_EQ(manager.findFirst(&e, path, name, &a, &names, nullptr, nullptr, 0, 0, &id, 1, 0xFFFF), CLIENT_NO_MEMORY);
  EXPECT_EQ(station.requests().size(), before);
  PiBsEAList out;
  EXPECT_EQ(manager.getAttributes(&e, PiBsString(u"/D/"), PiBsString(u"one.txt"), &a, &names, &out), CLIENT_OK);
}

TEST_F(Manager, NameLevelOperations) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  char e = 'E', q = 'Q';
  PiBsString path(u"/D/"), name(u"newdir");
  EXPECT_EQ(manager.createDirectory(&e, path, name, nullptr), CLIENT_OK);
  EXPECT_TRUE(std::filesystem::is_directory(station.served() / "D" / "newdir"));
  EXPECT_EQ(manager.deleteDirectory(&e, PiBsString(u"/D/"), PiBsString(u"newdir")), CLIENT_OK);
  EXPECT_FALSE(std::filesystem::exists(station.served() / "D" / "newdir"));
  EXPECT_EQ(manager.deleteFile(&e, PiBsString(u"/D/"), PiBsString(u"two.txt")), CLIENT_OK);
  EXPECT_FALSE(std::filesystem::exists(station.served() / "D" / "two.txt"));
  PiBsAttr a;
  a.fixedAttributes = BSFixedReadOnly;
  EXPECT_EQ(manager.setAttributes(&e, PiBsString(u"/D/"), PiBsString(u"one.txt"), BSChangeFixedAttributes, &a, nullptr),
            CLIENT_OK);
  PiBsAttr b;
  EXPECT_EQ(manager.getAttributes(&e, PiBsString(u"/D/"), PiBsString(u"one.txt"), &b, nullptr, nullptr), CLIENT_OK);
  EXPECT_EQ(b.fixedAttributes & BSFixedReadOnly, std::uint32_t{BSFixedReadOnly});
  PiBsString p(u"/D/"), n(u"x");
  EXPECT_EQ(manager.createDirectory(&q, p, n, nullptr), CLIENT_NOT_ATTACHED);
  EXPECT_EQ(manager.deleteFile(&q, PiBsString(u"/D/"), PiBsString(u"x")), CLIENT_NOT_ATTACHED);

  // A directory that is a working directory already needs nothing sent.
  PiBsString dp(u"/D/"), dot(u".");
  std::uint32_t id = 0;
  std::size_t before = station.requests().size();
  ASSERT_EQ(manager.openDirectory(&e, dp, dot, &id), CLIENT_OK);
  EXPECT_EQ(manager.objectOfHandle(id)->handleKind, 0u);
  EXPECT_EQ(station.requests().size(), before);
  PiBsString root(u"/"), d(u"D");
  std::uint32_t id2 = 0;
  ASSERT_EQ(manager.openDirectory(&e, root, d, &id2), CLIENT_OK);
  EXPECT_EQ(manager.objectOfHandle(id2)->handleKind, 0u) << "/D/ is the drive's own";
  manager.removeHandle(id);
  manager.removeHandle(id2);
}

TEST_F(Manager, RenameRetiresTheOldDirectoryFirst) {
  ASSERT_EQ(attach('E', u"/"), CLIENT_OK);
  char e = 'E';
  PiBsString path(u"/A/"), name(u"B");
  std::uint32_t dir = 0;
  ASSERT_EQ(manager.openDirectory(&e, path, name, &dir), CLIENT_OK);
  std::size_t before = station.requests().size();
  EXPECT_EQ(manager.rename(&e, PiBsString(u"/"), PiBsString(u"A"), PiBsString(u"/"), PiBsString(u"C"), 0), CLIENT_OK);
  EXPECT_EQ(station.requestsSince(before), (std::vector<std::string>{"DeleteWDH", "MoveFile"}));
  EXPECT_TRUE(std::filesystem::exists(station.served() / "C" / "B" / "x"));

  // The retired handle's holder names the old place: the delete never reaches /x.
  EXPECT_NE(manager.deleteFile(&e, PiBsString(u"/A/B/"), PiBsString(u"x")), CLIENT_OK);
  EXPECT_TRUE(std::filesystem::exists(station.served() / "x"));
  // A failed move retires all the same.
  PiBsString cpath(u"/C/"), bname(u"B");
  std::uint32_t dir2 = 0;
  ASSERT_EQ(manager.openDirectory(&e, cpath, bname, &dir2), CLIENT_OK);
  before = station.requests().size();
  EXPECT_NE(manager.rename(&e, PiBsString(u"/C/"), PiBsString(u"B"), PiBsString(u"/NOWHERE/"), PiBsString(u"B"), 0),
            CLIENT_OK);
  EXPECT_EQ(station.requestsSince(before), (std::vector<std::string>{"DeleteWDH", "MoveFile"}));
  manager.removeHandle(dir);
  manager.removeHandle(dir2);
  HostSession* s = sessionOf('E');
  EXPECT_EQ(s->detachedDirectoryCount(), 0u);
}

TEST_F(Manager, DeletingASessionRemovesItsObjectsAndWhatIsKeyedByIt) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  HostSession* s = sessionOf('E');
  std::vector<HostSession*> dropped;
  manager.addSessionDropHook([&](HostSession* gone) { dropped.push_back(gone); });
  sessionDriveTable.insert(s, SessionDriveEntry{'!', 1});
  char e = 'E';
  PiBsString path(u"/D/"), name(u"*");
  PiBsAttr a;
  std::uint32_t id = 0;
  ASSERT_EQ(manager.findFirst(&e, path, name, &a, nullptr, nullptr, nullptr, 0, 0, &id, 1, 0xFFFF), CLIENT_OK);
  EXPECT_EQ(manager.deleteSession(s), CLIENT_OK);
  EXPECT_EQ(manager.handleCount(), 0u);
  EXPECT_EQ(dropped, std::vector<HostSession*>{s});
  EXPECT_FALSE(sessionDriveTable.contains(s));
  EXPECT_EQ(manager.sessionOfDrive(&e), nullptr);
  EXPECT_EQ(manager.deleteSession(nullptr), CLIENT_OK);
}

TEST_F(Manager, FailedDriveRecordGivesTheNewWorkingDirectoryBack) {
  ASSERT_EQ(attach('E', u"/D"), CLIENT_OK);
  ASSERT_EQ(attach('F', u"/A"), CLIENT_OK);
  HostSession* s = sessionOf('E');
  char e = 'E';
  manager.unregisterDrive(&e);  // the session keeps its record for E
  std::size_t live = s->liveDirectories().size();
  EXPECT_EQ(attach('E', u"/A/B"), CLIENT_EXISTS);
  EXPECT_EQ(s->liveDirectories().size(), live);
  flush('F');
  EXPECT_EQ(station.host().workingDirectoriesHeld(), 2u) << "the handle made for /A/B/ was deleted again";
  manager.registerDrive(&e, s);
}

TEST(ManagerReconnect, OperationOnAReconnectingSessionLooksUpAfterReconnecting) {
  CoreStation station("drop 3\n");  // Exsat, the drive's CreateWDH, then the line drops
  ASSERT_TRUE(station.started()) << station.error;
  std::filesystem::create_directories(station.served() / "D");
  std::ofstream(station.served() / "D" / "one.txt") << "one.txt";
  TestManager manager;
  char e = 'E';
  HostSession* ignored = nullptr;
  ASSERT_EQ(manager.attachDrive(PiBsString(u"MXHOST"), PiBsString(u"MXHOST"), PiBsString(u"MXHOST"), &e,
                                PiBsString(u"/D"), &ignored, 2, 0, 1),
            CLIENT_OK);
  HostSession* s = manager.sessionOfDrive(&e);
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);
  s->allowReconnect();
  std::size_t before = station.requests().size();
  PiBsAttr a;
  EXPECT_EQ(manager.getAttributes(&e, PiBsString(u"/D/"), PiBsString(u"one.txt"), &a, nullptr, nullptr), CLIENT_OK);
  EXPECT_EQ(a.size, 7u);
  EXPECT_EQ(station.requestsSince(before), (std::vector<std::string>{"Exsat", "CreateWDH", "ListFileAttributes"}));
  std::string list = station.logLines().back();
  EXPECT_EQ(list.find("wdh=1 "), std::string::npos) << "the new drive handle is used: " << list;
  manager.deleteSession(s);
}
