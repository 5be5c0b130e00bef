// Addresses that records carry become pointers only when they lie inside a view of this
// process: a world word, a block address or a pool base that does not is refused with 15.
#include <cstring>

#include "envtest.h"

using envtest::EnvTest;

TEST_F(EnvTest, WorldWordOutsideAnyViewIsAnInvalidParameter) {
  const std::uint32_t world = process.home().word[2];
  for (std::uint32_t bad : {0x00001000u, 0xFFFFF000u}) {
    SCOPED_TRACE(bad);
    process.home().word[2] = bad;
    PiAbEvent event(&process, "E");
    PiAbSemaphore lock(&process, "L");
    PiAbEvent unnamed(&process, "");
    PiAbMemory memory(&process, "M");
    PiAbQueue queue(&process, "Q");
    PiAbPool pool(&process, "P");
    void* address = nullptr;
    for (const _opeRet rc : {event.create(), lock.create(), unnamed.create(), event.open(), memory.alloc(16, &address),
                             queue.create(), pool.create(64)}) {
      EXPECT_EQ(OPE_INVALID, rc.code);
      EXPECT_EQ(ERROR_INVALID_PARAMETER, rc.detail);
    }
    EXPECT_EQ(OPE_INVALID, memory.attach(&address).code);
  }
  process.home().word[2] = world;
  PiAbEvent event(&process, "E");
  ASSERT_EQ(0, event.create().code);
  EXPECT_EQ(0, event.close().code);
}

TEST_F(EnvTest, MemoryConvertResolvesOnlyAddressesInsideTheBlocksView) {
  PiAbMemory block(&process);
  void* address = nullptr;
  ASSERT_EQ(0, block.alloc(32, &address).code);
  void* converted = nullptr;
  EXPECT_EQ(0, block.convert(&converted).code);
  EXPECT_EQ(address, converted);

  const _opeHandle& real = block.memory();
  const _opeHandle forged[] = {
      {0, 0, 0x00001000u, 16},         // no view there
      {0, 0, real.address, 1u << 20},  // runs past the view
      {0, 0, 0, 0},                    // an empty record
  };
  for (const _opeHandle& h : forged) {
    PiAbMemory other(&process, h);
    converted = &converted;
    const _opeRet rc = other.convert(&converted);
    EXPECT_EQ(OPE_INVALID, rc.code);
    EXPECT_EQ(ERROR_INVALID_ADDRESS, rc.detail);
    EXPECT_EQ(nullptr, converted);
  }
  EXPECT_EQ(0, block.free().code);
}

TEST_F(EnvTest, PoolRefusesBlocksAndBasesOutsideItsView) {
  PiAbPool pool(&process, "P");
  ASSERT_EQ(0, pool.create(256).code);
  _opeHandle block{};
  void* address = nullptr;
  ASSERT_EQ(0, pool.alloc(20, &block, &address).code);
  void* converted = nullptr;
  EXPECT_EQ(0, pool.convert(block, &converted).code);
  EXPECT_EQ(address, converted);

  // An index past the pool, or one whose data would run past it.
  for (const _opeHandle h :
       {_opeHandle{0, 0, 0x10000u, 16}, _opeHandle{0, 0, 15, 64}, _opeHandle{0, 0, 0xFFFFFFFFu, 1}}) {
    converted = &converted;
    EXPECT_EQ(OPE_INVALID, pool.convert(const_cast<_opeHandle&>(h), &converted).code);
    EXPECT_EQ(nullptr, converted);
  }

  // A pool record whose base word is no view: nothing is read or written through it.
  const std::uint32_t base = pool.pool().word[2];
  pool.pool().word[2] = 0x00001000u;
  _opeHandle other{};
  _opeRet rc = pool.alloc(16, &other, &address);
  EXPECT_EQ(OPE_INVALID, rc.code);
  EXPECT_EQ(ERROR_INVALID_ADDRESS, rc.detail);
  rc = pool.free(block);
  EXPECT_EQ(OPE_INVALID, rc.code);
  EXPECT_EQ(ERROR_INVALID_ADDRESS, rc.detail);
  pool.pool().word[2] = base;

  EXPECT_EQ(0, pool.free(block).code);
  EXPECT_EQ(0, pool.close().code);
}
