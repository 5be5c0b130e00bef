// Adding, cancelling and asking for connections through the VxD: the records sent, the checks
// made before, the answer maps, and the caller's buffers and records.
#include <hvxbyteorder.h>
#include <xelvlog_reader.h>

#include <cstring>

#include "fakevxd.h"
#include "hostsystems.h"
#include "npentries95.h"

namespace {

using np9test::ProviderTest95;
namespace bo = hvx::byteorder;
namespace vxd = hvx::vxd;

// The messages of this provider in the log.
std::vector<xelvlog::LoggedMessage> providerMessages(std::uint32_t message) {
  std::vector<xelvlog::LoggedMessage> found;
  for (const auto& m : xelvlog::readMessageLog())
    if (m.component == 131 && m.unit == "tqmnetpr.cpp" && m.message == message) found.push_back(m);
  return found;
}

class Connection95Test : public ProviderTest95 {
 protected:
  void SetUp() override {
    ProviderTest95::SetUp();
    nptest::configureSystem("SYS.EXAMPLE", "SYS", "ALICE");
  }
  DWORD add(const char* local, const char* remote) {
    local_ = local ? local : "";
    remote_ = remote ? remote : "";
    NETRESOURCEA nr{};
    nr.dwType = RESOURCETYPE_DISK;
    nr.lpLocalName = local ? local_.data() : nullptr;
    nr.lpRemoteName = remote ? remote_.data() : nullptr;
    return NPAddConnection(nullptr, &nr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  }
  DWORD cancel(const char* name, BOOL force) {
    std::string text = name;
    return NPCancelConnection(text.data(), force);
  }
  std::string local_, remote_;
};

TEST_F(Connection95Test, AddSendsTheConnectBlockWithTheNameUpperCasedInACopy) {
  struct Case {
    const char* local;
    std::uint32_t kind;
    std::uint16_t device;
  } cases[] = {
      {"X:", 4, 0}, {nullptr, 0, 0xFFFF},  // deviceless: sent as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local ? c.local : "deviceless");
    const std::size_t before = fake_.callsOf(vxd::VXD_RDR_ADD_CONNECTION).size();
    char remote[] = "\\\\sys\\Dir\\sub";
    std::string local = c.local ? c.local : "";
    NETRESOURCEA nr{};
    nr.lpLocalName = c.local ? local.data() : nullptr;
    nr.lpRemoteName = remote;
    ASSERT_EQ(NPAddConnection(nullptr, &nr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(remote, "\\\\sys\\Dir\\sub");  // the caller's record is left as it was
    EXPECT_EQ(nr.lpRemoteName, remote);
    auto adds = fake_.callsOf(vxd::VXD_RDR_ADD_CONNECTION);
    ASSERT_EQ(adds.size(), before + 1);
    const np9test::VxdCall& call = adds.back();
    ASSERT_EQ(call.input.size(), 16u);
    EXPECT_EQ(bo::getLe32(call.input.data(), 4), 0u);
    EXPECT_EQ(bo::getLe32(call.input.data(), 8), c.kind);
    EXPECT_EQ(bo::getLe32(call.input.data(), 12), 255u);
    ASSERT_EQ(call.block.size(), 52u);
    EXPECT_EQ(call.localName, local);
    EXPECT_EQ(call.remoteName, "\\\\SYS\\DIR\\SUB");
    EXPECT_EQ(bo::getLe16(call.block.data(), 0x12), 4u);
    EXPECT_EQ(bo::getLe16(call.block.data(), 0x14), c.device);
    EXPECT_EQ(bo::getLe16(call.block.data(), 0x1A), 1u);
    EXPECT_EQ(bo::getLe16(call.block.data(), 0x1C), 2u);
    // Everything else in the block is zero.
    for (std::size_t i = 0x0E; i < 52; ++i) {
      if (i == 0x12 || i == 0x13 || i == 0x14 || i == 0x15 || i == 0x1A || i == 0x1B || i == 0x1C || i == 0x1D)
        continue;
      EXPECT_EQ(call.block[i], 0) << "byte " << i;
    }
  }
}

TEST_F(Connection95Test, ChecksOfTheResourceBeforeAnyAdd) {
  EXPECT_EQ(NPAddConnection(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  struct Case {
    const char* local;
    const char* remote;
    DWORD expected;
  } cases[] = {
      {"X:", nullptr, 1245},
      {"X:", "", 1245},
      {"X:", "\\\\OTHER\\DIR", ERROR_BAD_NET_NAME},  // not configured
      {"X:", "NOTUNC", ERROR_BAD_NET_NAME},
      {"X1", "\\\\SYS\\DIR", ERROR_BAD_DEVICE},
      {"LPT1", "\\\\SYS\\DIR", ERROR_ACCESS_DENIED},  // a printer port
      {"lpt3:", "\\\\SYS\\DIR", ERROR_ACCESS_DENIED},
      {"X:", "\\\\SYS\\DIR\\", ERROR_BAD_NET_NAME},  // a drive onto a trailing backslash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.local, c.remote), c.expected) << c.local << " " << (c.remote ? c.remote : "(null)");
  }
  EXPECT_TRUE(fake_.callsOf(vxd::VXD_RDR_ADD_CONNECTION).empty());
  auto notConfigured = providerMessages(508);
  ASSERT_EQ(notConfigured.size(), 2u);
  EXPECT_EQ(notConfigured[0].line, 1125u);
  ASSERT_EQ(notConfigured[0].inserts.size(), 1u);
  EXPECT_NE(notConfigured[0].inserts[0].find("OTHER"), std::string::npos);
  auto backslash = providerMessages(509);
  ASSERT_EQ(backslash.size(), 1u);
  EXPECT_EQ(backslash[0].line, 1212u);
}

TEST_F(Connection95Test, TheCoresMessagesGoThroughTheBindingsLog) {
  // A name held by another kind of object: the ready event cannot be made.
  CloseHandle(ready_);
  ready_ = CreateMutexA(nullptr, FALSE, hvx::np::kServiceReadyEvent);
  ASSERT_NE(ready_, nullptr);
  EXPECT_EQ(add("X:", "\\\\SYS\\DIR"), static_cast<DWORD>(ERROR_BAD_NET_NAME));
  EXPECT_EQ(providerMessages(519).size(), 1u);
  for (const auto& m : xelvlog::readMessageLog()) EXPECT_EQ(m.unit, "tqmnetpr.cpp") << m.message;
}

TEST_F(Connection95Test, TheVxdAnswerOfAnAddMapsToTheRouterCode) {
  struct Case {
    std::uint32_t answer;
    bool controlFails;
    DWORD expected;
  } cases[] = {
      {0, false, 0},
      {15, false, ERROR_BAD_DEVICE},
      {53, false, ERROR_BAD_NET_NAME},
      {88, false, ERROR_BAD_NET_NAME},
      {1244, false, 1244},
      {5, false, ERROR_NO_NETWORK},
      {67, false, ERROR_NO_NETWORK},
      {0, true, ERROR_NO_NETWORK},
  };
  for (const Case& c : cases) {
    fake_.addAnswer = c.answer;
    if (c.controlFails) fake_.failing.insert(vxd::VXD_RDR_ADD_CONNECTION);
    EXPECT_EQ(add(nullptr, "\\\\SYS\\DIR"), c.expected) << c.answer << (c.controlFails ? " (failed control)" : "");
    fake_.failing.clear();
  }
  EXPECT_EQ(fake_.callsOf(vxd::VXD_RDR_ADD_CONNECTION).size(), std::size(cases));
}

TEST_F(Connection95Test, WithoutTheVxdOpenAnAddIsNoNetwork) {
  hvx::np9::resetVxdHandle();
  EXPECT_EQ(add("X:", "\\\\SYS\\DIR"), static_cast<DWORD>(ERROR_NO_NETWORK));
  EXPECT_TRUE(fake_.calls().empty());
}

TEST_F(Connection95Test, CancelOfALocalDeviceAsksTheVxdFirst) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  fake_.ports[2] = u"\\\\SYS\\PRINTER";
  struct Case {
    const char* name;
    BOOL force;
    DWORD expected;
    DWORD query;          // 0: no query
    std::uint32_t asked;  // the query's input word
    bool cancelSent;
  } cases[] = {
      {"Y:", TRUE, ERROR_NOT_CONNECTED, vxd::VXD_RDR_GET_DRIVE_CONNECTION, 25, false},
      {"LPT1", FALSE, ERROR_NOT_CONNECTED, vxd::VXD_RDR_GET_PRINTER_CONNECTION, 0, false},
      {"LPT2:", FALSE, 0, vxd::VXD_RDR_GET_PRINTER_CONNECTION, 1, true},
      {"\\\\OTHER\\DIR", TRUE, ERROR_NOT_CONNECTED, 0, 0, false},  // not a configured system
      {"\\\\SYS\\DIR", FALSE, 0, 0, 0, true},                      // deviceless: sent as it is
      {"x:", TRUE, 0, vxd::VXD_RDR_GET_DRIVE_CONNECTION, 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fake_.calls().size();
    EXPECT_EQ(cancel(c.name, c.force), c.expected);
    auto calls = fake_.calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
    std::size_t next = 0;
    if (c.query != 0) {
      ASSERT_GT(calls.size(), next);
      EXPECT_EQ(calls[next].code, c.query);
      EXPECT_EQ(calls[next].number, c.asked);
      ++next;
    }
    if (!c.cancelSent) {
      EXPECT_EQ(calls.size(), next);
      continue;
    }
    ASSERT_EQ(calls.size(), next + 1);
    const np9test::VxdCall& sent = calls[next];
    EXPECT_EQ(sent.code, static_cast<DWORD>(vxd::VXD_RDR_CANCEL_CONNECTION));
    EXPECT_EQ(sent.localName, c.name);
    ASSERT_EQ(sent.input.size(), 16u);
    EXPECT_EQ(bo::getLe32(sent.input.data(), 4), c.force ? 3u : 0u);
    EXPECT_EQ(bo::getLe32(sent.input.data(), 8), 0u);
    EXPECT_EQ(bo::getLe32(sent.input.data(), 12), 255u);
  }
}

TEST_F(Connection95Test, CancelFailuresAndFilesStillOpen) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  fake_.cancelAnswer = 1;
  EXPECT_EQ(cancel("X:", FALSE), static_cast<DWORD>(ERROR_OPEN_FILES));
  fake_.failing.insert(vxd::VXD_RDR_CANCEL_CONNECTION);
  EXPECT_EQ(cancel("X:", TRUE), static_cast<DWORD>(ERROR_NO_NETWORK));
  auto failures = providerMessages(519);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].line, 1477u);
  fake_.failing = {vxd::VXD_RDR_GET_DRIVE_CONNECTION};
  EXPECT_EQ(cancel("X:", TRUE), static_cast<DWORD>(ERROR_NO_NETWORK));
  EXPECT_EQ(fake_.callsOf(vxd::VXD_RDR_CANCEL_CONNECTION).size(), 2u);
}

TEST_F(Connection95Test, GetConnectionCopiesTheVxdAnswerOut) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  char buffer[64];
  struct Case {
    const char* local;
    DWORD size;
    DWORD expected;
    DWORD sizeAfter;
    const char* copied;
  } cases[] = {
      {"X:", sizeof buffer, 0, sizeof buffer, "\\\\SYS\\DIR"},
      {"x:", 10, 0, 10, "\\\\SYS\\DIR"},  // exactly the 10 bytes with the terminator
      {"X:", 9, ERROR_MORE_DATA, 10, nullptr},
      {"Y:", sizeof buffer, ERROR_NOT_CONNECTED, sizeof buffer, nullptr},
      {"LPT1", sizeof buffer, ERROR_NOT_CONNECTED, sizeof buffer, nullptr},
      {"XY", sizeof buffer, ERROR_BAD_DEVICE, sizeof buffer, nullptr},  // the router's answer, unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " " + std::to_string(c.size));
    std::memset(buffer, '#', sizeof buffer);
    std::string local = c.local;
    DWORD size = c.size;
    DWORD r = NPGetConnection(local.data(), buffer, &size);
    if (c.expected == ERROR_MORE_DATA) {
      EXPECT_EQ(r, static_cast<DWORD>(WN_MORE_DATA));
    } else {
      EXPECT_EQ(r, c.expected);
    }
    if (r != 0 && r != WN_MORE_DATA) {
      EXPECT_EQ(GetLastError(), r);
    }
    EXPECT_EQ(size, c.sizeAfter);
    if (c.copied) {
      EXPECT_STREQ(buffer, c.copied);
    }
  }
  fake_.failing.insert(vxd::VXD_RDR_GET_DRIVE_CONNECTION);
  std::string local = "X:";
  DWORD size = sizeof buffer;
  EXPECT_EQ(NPGetConnection(local.data(), buffer, &size), static_cast<DWORD>(ERROR_NO_NETWORK));
}

TEST_F(Connection95Test, AnAnswerWithoutTerminatorEndsInsideItsBuffer) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  fake_.unterminatedAnswers = true;
  std::vector<char> buffer(2000, '#');
  std::string local = "X:";
  DWORD size = static_cast<DWORD>(buffer.size());
  ASSERT_EQ(NPGetConnection(local.data(), buffer.data(), &size), 0u);
  // 520 bytes hold 260 units: the last one is taken as the end.
  EXPECT_EQ(std::strlen(buffer.data()), 259u);
  EXPECT_EQ(std::string(buffer.data(), 9), "\\\\SYS\\DIR");
}

TEST_F(Connection95Test, GetUserAnswersTheRememberedUserOfTheSystem) {
  fake_.drives[24] = u"\\\\SYS\\DIR";
  nptest::configureSystem("NOUSER.EXAMPLE", "NOUSER");
  struct Case {
    const char* name;
    DWORD size;
    DWORD expected;
    const char* user;
  } cases[] = {
      {"", 32, ERROR_NOT_SUPPORTED, nullptr},
      {"\\\\SYS\\DIR", 32, 0, "ALICE"},
      {"\\\\sys", 32, 0, "ALICE"},
      {"X:", 32, 0, "ALICE"},
      {"X:", 5, ERROR_MORE_DATA, nullptr},
      {"Y:", 32, ERROR_NOT_CONNECTED, nullptr},
      {"\\\\OTHER\\DIR", 32, ERROR_NOT_CONNECTED, nullptr},
      {"\\\\\\DIR", 32, ERROR_NOT_CONNECTED, nullptr},  // no system part
      {"\\\\NOUSER", 32, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    std::string name = c.name;
    DWORD size = c.size;
    EXPECT_EQ(NPGetUser(name.data(), buffer, &size), c.expected);
    if (c.user) {
      EXPECT_STREQ(buffer, c.user);
    }
    if (c.expected == ERROR_MORE_DATA) {
      EXPECT_EQ(size, 6u);
    }
  }
  DWORD size = 32;
  char buffer[32];
  EXPECT_EQ(NPGetUser(nullptr, buffer, &size), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(Connection95Test, TouchServerSendsTheServerPartOfAUncName) {
  struct Case {
    const char* name;
    const char* sent;  // null: nothing sent
  } cases[] = {
      {"\\\\SYS\\DIR\\SUB", "\\\\SYS"},
      {"\\\\SYS", "\\\\SYS"},
      {"X:", nullptr},
      {"\\\\", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fake_.callsOf(vxd::VXD_RDR_TOUCH_SERVER).size();
    hvx::np9::touchServer(c.name);
    auto touches = fake_.callsOf(vxd::VXD_RDR_TOUCH_SERVER);
    if (!c.sent) {
      EXPECT_EQ(touches.size(), before);
      continue;
    }
    ASSERT_EQ(touches.size(), before + 1);
    const auto& input = touches.back().input;
    ASSERT_EQ(input.size(), std::strlen(c.sent) + 1);  // the terminator counts
    EXPECT_EQ(std::string(input.begin(), input.end() - 1), c.sent);
    EXPECT_EQ(input.back(), 0);
  }
}

}  // namespace
