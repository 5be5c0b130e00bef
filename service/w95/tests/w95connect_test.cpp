// Attaching systems and connecting drives and by-name connections against the simulated host.
#include "w95station.h"

#include "servicestate.h"
#include "w95/w95connect.h"
#include "w95/w95tables.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <ifsreq.h>
#include <xelvlog_reader.h>

#include <cstring>
#include <fstream>

namespace {

using hvx::byteorder::getLe32;
namespace rq = hvx::vxd::ifsRequest;

bool logged(std::uint32_t message) {
  for (const auto& m : xelvlog::readMessageLog())
    if (m.message == message) return true;
  return false;
}

class W95Connect : public w95test::W95Station {};

TEST_F(W95Connect, AConnectNeedsTheSystemAttachedFirst) {
  EXPECT_EQ(connect('X'), 50) << "no attach yet: not supported";
  EXPECT_TRUE(logged(515));
  EXPECT_EQ(attach("NOSUCH"), 88) << "an unknown system";
  EXPECT_EQ(connect('X'), 88) << "the failed attach's answer";
  EXPECT_EQ(attach(), 0);
  EXPECT_EQ(attach(), 0) << "attached again: nothing more";
  EXPECT_EQ(connect('X'), 0);
  char x = 'X';
  EXPECT_NE(theConnectionManager.sessionOfDrive(&x), nullptr);
  EXPECT_NE(w95::findDriveRecord('X'), nullptr) << "the connection's parsed path is kept";
  EXPECT_EQ(connect('X'), 88) << "the drive is connected already";
  EXPECT_EQ(disconnect('X', false), 0);
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&x), nullptr);
  EXPECT_EQ(w95::findDriveRecord('X'), nullptr);
  EXPECT_EQ(disconnect('X', false), 0) << "a drive without a session";
}

TEST_F(W95Connect, RecordsAreChecked) {
  ASSERT_EQ(attach(), 0);
  struct Case {
    std::uint32_t size, level;
    std::uint16_t word1, word2;
    std::uint16_t answer;
  } cases[] = {{11, 1, 0, 0, 87}, {12, 2, 0, 0, 124}, {12, 2, 2, 0, 87}, {12, 1, 0, 2, 87}};
  for (const Case& c : cases) {
    connect('X');  // fills the request; the record below replaces the good one
    hvx::byteorder::putLe32(data, 0, c.size);
    hvx::byteorder::putLe32(data, 4, c.level);
    hvx::byteorder::putLe16(data, 8, c.word1);
    hvx::byteorder::putLe16(data, 10, c.word2);
    EXPECT_EQ(dispatch(0), c.answer) << c.size << " " << c.level;
  }
  newRequest('X');
  setParameter(0, 9);
  hvx::byteorder::putLe32(data, 0, 12);
  EXPECT_EQ(dispatch(0), 87) << "a disconnect record is 10 bytes";
  setParameter(0, 3);
  EXPECT_EQ(dispatch(0), 87) << "neither connect nor disconnect";
}

TEST_F(W95Connect, AByNameConnectionIsSharedUntilItsLastUserGoes) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect(0, 1), 0);
  std::uint32_t resource = getLe32(record, rq::Resource);
  EXPECT_GE(resource, 176u) << "a pseudo drive id";
  EXPECT_EQ(getLe32(record, rq::Count), 1u);
  ASSERT_EQ(connect(0, 4), 0) << "the second connect reuses the first";
  EXPECT_EQ(getLe32(record, rq::Resource), resource);
  HostSession* session = theConnectionManager.findSession(PiBsString(u"MXHOST"));
  ASSERT_NE(w95::connectEntryOf(session), nullptr);
  EXPECT_EQ(w95::connectEntryOf(session)->useCount, 2);
  ASSERT_EQ(disconnect(static_cast<std::uint8_t>(resource), false), 0);
  EXPECT_NE(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr) << "one user is left";
  ASSERT_EQ(disconnect(static_cast<std::uint8_t>(resource), false), 0);
  EXPECT_EQ(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr) << "the session went with its last drive";
}

TEST_F(W95Connect, ADriveBesideAByNameConnectionOfItsSystemIsReallyDisconnected) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  ASSERT_EQ(connect(0, 1), 0);
  std::uint32_t resource = getLe32(record, rq::Resource);
  ASSERT_EQ(disconnect('X', false), 0);
  char x = 'X';
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&x), nullptr) << "the drive went, the by-name connection stays";
  EXPECT_NE(w95::connectEntryOf(theConnectionManager.findSession(PiBsString(u"MXHOST"))), nullptr);
  ASSERT_EQ(disconnect(static_cast<std::uint8_t>(resource), false), 0);
  EXPECT_EQ(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr);
}

TEST_F(W95Connect, WithEveryPseudoIdTakenTheNewSessionGoes) {
  auto other = coretest::CoreStation::newSession("OTHER");
  for (unsigned id = 176; id <= 255; ++id) {
    char driveId = static_cast<char>(id);
    theConnectionManager.registerDrive(&driveId, other.get());
  }
  EXPECT_EQ(attach(), 88);
  EXPECT_EQ(theConnectionManager.findSession(PiBsString(u"MXHOST")), nullptr) << "no orphan session";
  for (unsigned id = 176; id <= 255; ++id) {
    char driveId = static_cast<char>(id);
    theConnectionManager.unregisterDrive(&driveId);
  }
  EXPECT_EQ(attach(), 0);
}

TEST_F(W95Connect, ABusyDriveIsDisconnectedOnlyByForce) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  std::ofstream(served() / "dir" / "A.TXT") << "a";
  std::uint32_t id = 0;
  ASSERT_EQ(open(u"A.TXT", 0x40, 0x01, &id), 0);
  EXPECT_EQ(disconnect('X', false), 2404);
  EXPECT_EQ(disconnect('X', true), 0);
  char x = 'X';
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&x), nullptr);
}

TEST_F(W95Connect, CloseAllConnectionsEndsEveryDriveAndStopsOnRequest) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  ASSERT_EQ(connect('Y'), 0);
  newRequest(0);
  EXPECT_EQ(dispatch(48), 0);
  char x = 'X', y = 'Y';
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&x), nullptr);
  EXPECT_EQ(theConnectionManager.sessionOfDrive(&y), nullptr);
  EXPECT_EQ(runningFlag.load(), 1);
  EXPECT_EQ(dispatch(33), 0);
  EXPECT_EQ(runningFlag.load(), 0) << "request 33 ends the service";
}

}  // namespace

namespace {

class W95NetworkFunctions : public w95test::W95Station {
 protected:
  std::uint16_t function(std::uint16_t code, std::uint32_t size, std::uint32_t level, char letter,
                         std::uint16_t room = 1024) {
    newRequest(0);
    setParameter(0, 3);
    setParameter(1, code);
    setParameter(6, room);
    setParameter(7, 0xAAAA);
    std::memset(data, 0, 32);
    hvx::byteorder::putLe32(data, 0, size);
    hvx::byteorder::putLe32(data, 4, level);
    data[code == 0x8403 ? 12 : 8] = static_cast<std::uint8_t>(letter);
    return dispatch(18);
  }
};

TEST_F(W95NetworkFunctions, TheDriveListLeavesPseudoIdsOut) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  ASSERT_EQ(connect('Y'), 0);
  ASSERT_EQ(connect('Z'), 0);
  ASSERT_EQ(connect(0, 1), 0) << "a by-name connection";
  ASSERT_EQ(function(0x8401, 8, 1, 0), 0);
  EXPECT_EQ(getLe32(data, 8), 3u) << "three letter drives";
  EXPECT_EQ(parameter(7), getLe32(data, 0)) << "the reply's length";
  EXPECT_EQ(parameter(4), 0);
  EXPECT_EQ(function(0x8401, 8, 1, 0, 20), 111) << "longer than the caller's buffer";
  EXPECT_EQ(parameter(7), 0xAAAA) << "a failing function leaves the parameters";
  EXPECT_EQ(function(0x8401, 7, 1, 0), 87);
  EXPECT_EQ(function(0x8401, 8, 2, 0), 124);
}

TEST_F(W95NetworkFunctions, DriveInformationTagAndCheck) {
  ASSERT_EQ(attach(), 0);
  ASSERT_EQ(connect('X'), 0);
  ASSERT_EQ(function(0x8400, 12, 1, 'x'), 0) << "the letter in either case";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + 16)), "X:");
  EXPECT_EQ(parameter(7), getLe32(data, 0));
  EXPECT_EQ(function(0x8400, 12, 1, 'Q'), 15);
  struct Case {
    std::uint32_t size, level;
    std::uint16_t answer;
  } checks[] = {{8, 1, 87}, {12, 2, 124}, {9, 1, 87}};
  for (const Case& c : checks) EXPECT_EQ(function(0x8400, c.size, c.level, 'X'), c.answer) << c.size;
  hvx::byteorder::putLe32(data, 8, 0);
  newRequest(0);
  ASSERT_EQ(function(0x8403, 14, 1, 'X'), 0);
  ASSERT_EQ(function(0x8405, 12, 1, 'X'), 0) << "the drive answers";
  EXPECT_EQ(parameter(7), 0);
  EXPECT_EQ(function(0x8404, 12, 1, 'X'), 50);
  EXPECT_EQ(function(0x8500, 12, 1, 'X'), 50);
}

}  // namespace

namespace {

class W95HostIoctl : public w95test::W95Station {
 protected:
  std::uint16_t ioctl(const std::string& target, std::uint32_t length = 0) {
    std::uint32_t address = arena(256);
    std::uint8_t* r = at(address);
    hvx::byteorder::putLe32(r, 0, 1);
    std::memcpy(r + 4, target.data(), target.size());
    r[4 + target.size()] = 0;
    newRequest(0);
    hvx::byteorder::putLe32(packet, hvx::vxd::packet::IoctlRecord, address);
    hvx::byteorder::putLe32(packet, hvx::vxd::packet::IoctlLength,
                            length != 0 ? length : static_cast<std::uint32_t>(4 + target.size() + 1 + 8));
    return dispatch(47);
  }
};

TEST_F(W95HostIoctl, ASystemNameReachesItsSessionWithOrWithoutBackslashes) {
  ASSERT_EQ(attach(), 0);
  std::uint16_t bare = ioctl("MXHOST");
  EXPECT_NE(bare, 87) << "the session was found";
  EXPECT_EQ(ioctl("\\\\MXHOST"), bare);
  EXPECT_EQ(ioctl("\\\\NOSUCH"), 87);
  EXPECT_EQ(ioctl("MXHOST", 8), 87) << "no terminator inside the record's length";
  newRequest(0);
  EXPECT_EQ(dispatch(47), 87) << "no record";
}

}  // namespace
