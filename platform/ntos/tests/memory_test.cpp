// Caller memory: a method-neither control naming another process's arena, addresses outside
// the caller's arena refused, and an MDL mapped into a second process and back.
#include "fixture.h"

namespace {

using ntostest::Process;

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ntostest::loadTestDriver(); }
  // Registers [address, address + length) of the caller with the driver.
  NTSTATUS registerBuffer(Process& p, std::uint32_t h, std::uint32_t address, std::uint32_t length) {
    std::uint32_t request = p.alloc(8);
    std::memcpy(p.at(request), &address, 4);
    std::memcpy(p.at(request) + 4, &length, 4);
    return p.run([&] { return hvx::ntos::sysDeviceControl(h, false, hvxtest::IOCTL_TEST_REGISTER, request, 8, 0, 0); })
        .status;
  }
};

TEST_F(MemoryTest, AControlOfOneProcessReachesTheBufferAnotherRegistered) {
  Process service(300), client(301);
  std::uint32_t hs = service.open(u"\\??\\HvxTest"), hc = client.open(u"\\??\\HvxTest");
  std::uint32_t buffer = service.alloc(4096);
  ASSERT_EQ(registerBuffer(service, hs, buffer, 4096), STATUS_SUCCESS);
  const char message[] = "from the client";
  EXPECT_EQ(client.control(hc, hvxtest::IOCTL_TEST_POKE, message, sizeof message, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(service.at(buffer)), message);
  EXPECT_EQ(service.control(hs, hvxtest::IOCTL_TEST_UNREGISTER, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
}

TEST_F(MemoryTest, AddressesOutsideTheCallersArenaAreRefused) {
  Process a(302), b(303);
  std::uint32_t h = a.open(u"\\??\\HvxTest");
  hvx::ntos::ArenaInfo arena = hvx::ntos::arenaOf(a.get());
  std::uint32_t otherBuffer = b.alloc(64);
  struct Case {
    const char* what;
    std::uint32_t address, length;
  } cases[] = {
      {"below the arena", arena.userBase - 4096, 64},
      {"running past its end", arena.userBase + arena.size - 32, 64},
      {"the whole address space", 0, 0xFFFFFFFFu},
      {"in another process's arena", otherBuffer, 64},
  };
  for (const auto& c : cases) EXPECT_EQ(registerBuffer(a, h, c.address, c.length), STATUS_ACCESS_VIOLATION) << c.what;
  // The I/O manager refuses method-neither buffers outside the arena before the driver sees them.
  std::uint32_t in = a.alloc(16);
  auto r = a.run([&] {
    return hvx::ntos::sysDeviceControl(h, false, hvxtest::IOCTL_TEST_NEITHER_ECHO, in, 16, arena.userBase - 16, 16);
  });
  EXPECT_EQ(r.status, STATUS_ACCESS_VIOLATION);
  r = a.run([&] { return hvx::ntos::sysDeviceControl(h, false, hvxtest::IOCTL_TEST_ECHO, otherBuffer, 16, in, 16); });
  EXPECT_EQ(r.status, STATUS_ACCESS_VIOLATION);
  std::uint32_t out = a.alloc(16);
  std::memcpy(a.at(in), "0123456789abcdef", 16);
  r = a.run([&] { return hvx::ntos::sysDeviceControl(h, false, hvxtest::IOCTL_TEST_NEITHER_ECHO, in, 16, out, 16); });
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(a.at(out), "0123456789abcdef", 16), 0);
}

TEST_F(MemoryTest, AnMdlMappedIntoAnotherProcessCarriesDataBothWays) {
  Process owner(304), mapper(305);
  std::uint32_t ho = owner.open(u"\\??\\HvxTest"), hm = mapper.open(u"\\??\\HvxTest");
  std::uint32_t buffer = owner.alloc(100);
  std::memcpy(owner.at(buffer), "owner data", 11);
  ASSERT_EQ(registerBuffer(owner, ho, buffer, 100), STATUS_SUCCESS);
  std::uint32_t mapped = 0;
  ASSERT_EQ(mapper.control(hm, hvxtest::IOCTL_TEST_MAP, nullptr, 0, &mapped, 4).status, STATUS_SUCCESS);
  hvx::ntos::ArenaInfo arena = hvx::ntos::arenaOf(mapper.get());
  ASSERT_GE(mapped, arena.userBase);
  ASSERT_LE(mapped + 100, arena.userBase + arena.size);
  EXPECT_STREQ(reinterpret_cast<char*>(mapper.at(mapped)), "owner data");
  std::memcpy(mapper.at(mapped), "mapper data", 12);
  ASSERT_EQ(mapper.control(hm, hvxtest::IOCTL_TEST_UNMAP, nullptr, 0, nullptr, 0).status, STATUS_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(owner.at(buffer)), "mapper data");
  owner.control(ho, hvxtest::IOCTL_TEST_UNREGISTER, nullptr, 0, nullptr, 0);
}

}  // namespace
