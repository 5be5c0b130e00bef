// HostSession against the simulated host through the real work queue and APPC layer: the
// connect outcomes, the CCSID kept across reconnects, reconnection with the drives' working
// directories, the request that must not go out after a reconnection, control requests.
#include <gtest/gtest.h>

#include <algorithm>

#include "corestation.h"
#include "xelvlog_reader.h"

using namespace coretest;

namespace {

std::size_t signOns(const CoreStation& station) {
  std::size_t n = 0;
  for (const std::string& line : station.logLines()) n += line.find("signon user=") != std::string::npos;
  return n;
}

// Maps a drive the way the connection manager does: its own working directory, one reference.
void mapDrive(HostSession& s, char id, const char16_t* path) {
  PiBsString p(path), mapped(path);
  PiBsWDH* base = s.findWorkingDirectory(p);
  PiBsWDH* w = nullptr;
  ASSERT_EQ(s.createWorkingDirectory(p, base, &w), CLIENT_OK);
  s.releaseWorkingDirectory(base);
  ASSERT_EQ(s.addMappedDrive(id, mapped, w, 0), CLIENT_OK);
}

}  // namespace

TEST(SessionConnect, OutcomeBySignOnAndExchange) {
  struct Case {
    const char* name;
    const char* users;
    const char* faults;
    const char* system;  // the configuration enables MXHOST only
    CLIENT_RETURN_CODE result;
    std::size_t requests;  // file-server requests the host saw
  };
  const Case cases[] = {
      {"not enabled", "ALICE SECRET1\n", "", "OTHER", CLIENT_COMM_FAILURE, 0},
      {"connected", "ALICE SECRET1\n", "", "MXHOST", CLIENT_OK, 1},
      // The security object answers 13 for a user the host does not know, 0xFFFF for other refusals.
      {"unknown user", "ALICE SECRET1 signon=unknown\n", "", "MXHOST", CLIENT_SIGNON_DENIED, 0},
      {"sign-on code 7", "ALICE SECRET1 signon=code:7\n", "", "MXHOST", CLIENT_SIGNON_FAILED, 0},
      {"no sign-on reply", "ALICE SECRET1 signon=noreply\n", "", "MXHOST", CLIENT_SIGNON_FAILED, 0},
      {"attach refused", "ALICE SECRET1\n", "refuse-attach 1\n", "MXHOST", CLIENT_COMM_FAILURE, 0},
      {"exsat refused", "ALICE SECRET1\n", "answer 1 code 5\n", "MXHOST", CLIENT_COMM_FAILURE, 1},
      {"exsat line dropped", "ALICE SECRET1\n", "drop 1\n", "MXHOST", CLIENT_COMM_FAILURE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreStation station(c.faults, c.users);
    ASSERT_TRUE(station.started()) << station.error;
    auto s = CoreStation::newSession(c.system);
    EXPECT_EQ(s->connect(), c.result);
    EXPECT_EQ(station.requests().size(), c.requests);
    if (c.result == CLIENT_COMM_FAILURE && c.requests == 0 && c.faults[0] == 0) {
      EXPECT_EQ(signOns(station), 0u) << "no sign-on for a system not enabled";
    }
    EXPECT_FALSE(s->isBroken() && c.result == CLIENT_OK);
  }
}

TEST(SessionConnect, StartTableAndSignOnTable) {
  const std::pair<std::uint32_t, CLIENT_RETURN_CODE> start[] = {{0, CLIENT_OK},
                                                                {8, CLIENT_SIGNON_FAILED},
                                                                {9, CLIENT_NO_CONVERSATION},
                                                                {11, CLIENT_SIGNON_FAILED},
                                                                {12, CLIENT_CONVERSATION_FAILED},
                                                                {6, CLIENT_COMM_FAILURE},
                                                                {14, CLIENT_COMM_FAILURE},
                                                                {2, CLIENT_COMM_FAILURE}};
  for (auto [rc, result] : start) EXPECT_EQ(coreStartResult(rc), result) << rc;
  const std::pair<unsigned, CLIENT_RETURN_CODE> signOn[] = {
      {13, CLIENT_SIGNON_DENIED},   {16, CLIENT_SIGNON_REJECTED}, {17, CLIENT_SIGNON_REJECTED},
      {25, CLIENT_SIGNON_REJECTED}, {2, CLIENT_SIGNON_FAILED},    {0xFFFF, CLIENT_SIGNON_FAILED}};
  for (auto [rc, result] : signOn) EXPECT_EQ(coreSignOnResult(rc), result) << rc;
}

TEST(SessionConnect, FailedVerifyLogsTheSystemAsOneInsert) {
  struct Case {
    const char* users;
    std::uint32_t line;
    std::string insert;
  };
  const Case cases[] = {{"ALICE SECRET1 signon=unknown\n", 574, "MXHOST"},
                        {"ALICE SECRET1 signon=code:9\n", 574, "MXHOST"}};
  for (const Case& c : cases) {
    CoreStation station("", c.users);
    ASSERT_TRUE(station.started()) << station.error;
    auto s = CoreStation::newSession();
    EXPECT_NE(s->connect(), CLIENT_OK);
    bool found = false;
    for (const auto& m : xelvlog::readMessageLog()) {
      if (m.component != 128 || m.message != 507) continue;
      found = true;
      EXPECT_EQ(m.line, c.line);
      ASSERT_EQ(m.inserts.size(), 1u);
      EXPECT_EQ(m.inserts[0], c.insert);
    }
    EXPECT_TRUE(found) << c.users;
  }
}

TEST(SessionConnect, ExchangeFailureStopsTheQueueSoTheNextConnectStartsIt) {
  CoreStation station("answer 1 code 5\n");
  ASSERT_TRUE(station.started()) << station.error;
  auto s = CoreStation::newSession();
  EXPECT_EQ(s->connect(), CLIENT_COMM_FAILURE);
  EXPECT_EQ(s->connect(), CLIENT_OK);
  EXPECT_EQ(s->noop(), CLIENT_OK);
}

TEST(SessionConnect, FirstHostCcsidKeptAcrossReconnects) {
  CoreStation station("exsat-ccsids 1 37,61952\nexsat-ccsids 3 61952\ndrop 2\n");
  ASSERT_TRUE(station.started()) << station.error;
  auto s = CoreStation::newSession();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  EXPECT_EQ(s->getCcsid(), 37);
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);  // message 2: the line drops
  s->allowReconnect();
  EXPECT_EQ(s->noop(), CLIENT_OK);  // messages 3 (Exsat naming 61952 first) and 4
  EXPECT_EQ(s->getCcsid(), 37);
  EXPECT_EQ(s->hostCcsids(), (std::vector<std::uint16_t>{37, 61952, 61952}));
  // Numbering goes on across the reconnection: correlation ids 1 to 4.
  std::vector<std::string> lines = station.logLines();
  for (int id = 1; id <= 4; ++id) {
    std::string mark = "corr=" + std::to_string(id) + " ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(mark) != std::string::npos;
    })) << mark;
  }
}

TEST(SessionReconnect, SignsOnRestartsExchangesAndRecreatesEveryDriveDirectory) {
  CoreStation station("drop 4\n");
  ASSERT_TRUE(station.started()) << station.error;
  std::filesystem::create_directories(station.served() / "E1");
  std::filesystem::create_directories(station.served() / "F1");
  auto s = CoreStation::newSession();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  mapDrive(*s, 'E', u"/E1");
  mapDrive(*s, 'F', u"/F1");
  EXPECT_EQ(station.host().workingDirectoriesHeld(), 2u);

  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);  // message 4 drops the line
  EXPECT_TRUE(s->isBroken());
  EXPECT_FALSE(s->mayReconnect());
  std::uint32_t seen = station.host().messagesReceived();
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE) << "no reconnection without permission";
  EXPECT_EQ(station.host().messagesReceived(), seen) << "nothing sent";

  std::size_t before = station.requests().size();
  s->allowReconnect();
  EXPECT_EQ(s->noop(), CLIENT_OK);
  EXPECT_EQ(station.requestsSince(before), (std::vector<std::string>{"Exsat", "CreateWDH", "CreateWDH", "Noop"}));
  EXPECT_EQ(signOns(station), 2u);
  EXPECT_FALSE(s->isBroken());
  for (char d : {'E', 'F'}) {
    DriveRecord* r = s->findDrive(d);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->wdh, nullptr);
    EXPECT_EQ(r->wdh->useCount, 1u);
  }
  EXPECT_EQ(s->detachedDirectoryCount(), 0u) << "the old drive entries went with their last holder";
  EXPECT_EQ(station.host().workingDirectoriesHeld(), 2u);
}

TEST(SessionReconnect, RequestBuiltBeforeTheReconnectionIsNotSent) {
  CoreStation station("drop 3\n");
  ASSERT_TRUE(station.started()) << station.error;
  std::filesystem::create_directories(station.served() / "E1");
  auto s = CoreStation::newSession();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  mapDrive(*s, 'E', u"/E1");
  std::uint32_t oldHandle = s->findDrive('E')->wdh->handle;
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);
  s->allowReconnect();

  // Built with the handle of the conversation that is gone.
  PiBsListFileAttributesDataStream list;
  list.fileName = PiBsString(u"*");
  list.setCCSID(s->getCcsid());
  list.setWDH(oldHandle);
  ASSERT_EQ(list.makeSendable(), 0u);
  PiBbBitStreamList entries;
  PiBsListFileAttributesReply reply(entries);
  std::size_t before = station.requests().size();
  EXPECT_EQ(s->sendRequest(&list, &reply), CLIENT_COMM_FAILURE);
  EXPECT_EQ(station.requestsSince(before), (std::vector<std::string>{"Exsat", "CreateWDH"}));
  EXPECT_FALSE(s->isBroken());
  EXPECT_EQ(s->noop(), CLIENT_OK);
}

TEST(SessionReconnect, FailedReconnectionStaysBrokenWithPermission) {
  CoreStation station("drop 2\nrefuse-attach 2\n");
  ASSERT_TRUE(station.started()) << station.error;
  auto s = CoreStation::newSession();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);
  s->allowReconnect();
  EXPECT_EQ(s->noop(), CLIENT_COMM_FAILURE);  // the second attach is refused
  EXPECT_TRUE(s->isBroken());
  EXPECT_TRUE(s->mayReconnect());
  EXPECT_EQ(s->noop(), CLIENT_OK);  // and the next request tries again
}

TEST(SessionRequests, IoctlHonoursTheCallersCapacity) {
  CoreStation station("ioctl 7 data 0102030405\nioctl 8 code 3\nioctl 9 data -\n");
  ASSERT_TRUE(station.started()) << station.error;
  auto s = CoreStation::newSession();
  ASSERT_EQ(s->connect(), CLIENT_OK);
  struct Case {
    std::uint32_t function, capacity;
    CLIENT_RETURN_CODE result;
    std::uint32_t outLength;  // 99: untouched
    int copied;
  };
  const Case cases[] = {{7, 4, CLIENT_BAD_REPLY, 99, 0},
                        {7, 5, CLIENT_OK, 5, 5},
                        {8, 16, CLIENT_CONTROL_REFUSED, 99, 0},
                        {9, 16, CLIENT_OK, 0, 0}};
  for (const Case& c : cases) {
    unsigned char out[16];
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::uint32_t outLength = 99;
    const unsigned char in[2] = {1, 2};
    EXPECT_EQ(s->ioctl(in, c.function, 2, out, c.capacity, &outLength), c.result) << c.function;
    EXPECT_EQ(outLength, c.outLength);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i < c.copied ? i + 1 : 0xEE) << i;
  }
  std::uint32_t unit = 0, total = 0, avail = 0;
  EXPECT_EQ(s->querySpace(&unit, &total, &avail), CLIENT_OK);
  EXPECT_GT(unit, 0u);
}

TEST(SessionNames, ConnectNameBeyondSevenBitsIsRefused) {
  CoreStation station;
  ASSERT_TRUE(station.started()) << station.error;
  PiBsString system(u"MXHOST"), alt(u"MXHOST"), connect(u"MXH\u00d6ST");
  HostSession s(system, alt, connect);
  PiNlString narrow("left");
  EXPECT_EQ(s.getConnectName(narrow), CLIENT_SIGNON_REJECTED);
  EXPECT_TRUE(narrow.str().empty());
  EXPECT_EQ(s.connect(), CLIENT_SIGNON_REJECTED);
  EXPECT_EQ(signOns(station), 0u);

  auto plain = CoreStation::newSession();
  EXPECT_EQ(plain->getConnectName(narrow), CLIENT_OK);
  EXPECT_EQ(narrow.str(), "MXHOST");
  EXPECT_EQ(narrow.ccsid(), 0u);
}

TEST(SessionDrives, MappingIterationAndTags) {
  auto s = CoreStation::newSession();
  EXPECT_EQ(s->firstMappedDrive(), 0);
  EXPECT_EQ(s->nextMappedDrive(), 0);
  EXPECT_EQ(s->addMappedDrive('E', PiBsString(u"/E"), nullptr, 1), CLIENT_OK);
  EXPECT_EQ(s->addMappedDrive('F', PiBsString(u"/F"), nullptr, 0), CLIENT_OK);
  EXPECT_EQ(s->addMappedDrive('E', PiBsString(u"/X"), nullptr, 0), CLIENT_EXISTS);
  EXPECT_EQ(s->firstMappedDrive(), 'E');
  EXPECT_EQ(s->nextMappedDrive(), 'F');
  EXPECT_EQ(s->nextMappedDrive(), 0);
  EXPECT_EQ(s->nextMappedDrive(), 0);
  EXPECT_EQ(s->isTranslationEnabled('E'), 1u);
  EXPECT_EQ(s->isTranslationEnabled('Q'), 0u);
  EXPECT_NE(s->setDriveTag('F', 7), nullptr);
  EXPECT_EQ(s->getDriveTag('F'), 7u);
  EXPECT_EQ(s->setDriveTag('Q', 7), nullptr);
  PiBsString path;
  EXPECT_EQ(s->getMappedPath('E', path), CLIENT_OK);
  EXPECT_EQ(path.text, u"/E");
  EXPECT_EQ(s->removeMappedDrive('Q'), CLIENT_NOT_FOUND);
  EXPECT_EQ(s->removeMappedDrive('E'), CLIENT_OK);
  EXPECT_EQ(s->firstMappedDrive(), 'F');
}
