// Shared memory blocks and mailslot queues: allocation, attaching, giving a block to the queue's
// owner, and what the owner accepts from its mailslot.
#include <atomic>
#include <cstring>
#include <thread>

#include "envtest.h"

using envtest::EnvTest;

namespace {

void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

HANDLE openSlot(const char* name) {
  return CreateFileA((std::string("\\\\.\\mailslot\\ope\\TestWorld\\") + name).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST_F(EnvTest, NamedMemoryIsSharedAndAttachLearnsItsSize) {
  PiAbMemory owner(&process, "Block");
  void* address = nullptr;
  ASSERT_EQ(owner.alloc(3000, &address).code, 0);
  EXPECT_EQ(owner.memory().size, 3000u);
  EXPECT_EQ(owner.memory().duplicate, 0u);
  std::strcpy(static_cast<char*>(address), "shared");

  PiAbMemory taken(&process, "Block");
  EXPECT_EQ(taken.alloc(3000, &address).code, OPE_ALREADY_EXISTS);
  EXPECT_EQ(taken.memory().mapping, 0u);

  PiAbMemory other(&process, "Block");
  void* seen = nullptr;
  ASSERT_EQ(other.attach(&seen).code, 0);
  EXPECT_NE(seen, address);
  EXPECT_STREQ(static_cast<const char*>(seen), "shared");
  EXPECT_EQ(other.memory().size, 3000u);
  void* converted = nullptr;
  EXPECT_EQ(other.convert(&converted).code, 0);
  EXPECT_EQ(converted, seen);

  EXPECT_EQ(other.free().code, 0);
  EXPECT_EQ(other.memory().mapping, 0u);
  EXPECT_EQ(owner.free().code, 0);
  PiAbMemory late(&process, "Block");
  EXPECT_EQ(late.attach(&seen).code, OPE_NOT_FOUND);
}

TEST_F(EnvTest, MemoryRefusesSizesOutsideTheMapping) {
  PiAbMemory block(&process);
  void* address = nullptr;
  EXPECT_EQ(block.alloc(0, &address).code, OPE_INVALID);
  EXPECT_EQ(block.alloc(-5, &address).code, OPE_INVALID);
  EXPECT_EQ(block.alloc(0x100000000L, &address).code, OPE_INVALID);
}

TEST_F(EnvTest, EmptyQueueReadsAtOnceAndNamesAreSingle) {
  PiAbQueue queue(&process, "Q");
  ASSERT_EQ(queue.create().code, 0);
  EXPECT_EQ(queue.owner().word[0], GetCurrentProcessId());
  PiAbQueue second(&process, "Q");
  EXPECT_EQ(second.create().code, OPE_ALREADY_EXISTS);

  PiAbMemory block(&process);
  block.memory().size = 77;
  long v1 = 5;
  long v2 = 6;
  const _opeRet rc = queue.read(block, &v1, &v2);
  EXPECT_EQ(rc.code, OPE_QUEUE_EMPTY);
  EXPECT_EQ(block.memory().mapping, 0u);
  EXPECT_EQ(block.memory().size, 0u);
  EXPECT_EQ(v1, 0);
  EXPECT_EQ(v2, 0);
  EXPECT_EQ(queue.destroy().code, 0);
  for (std::uint32_t w : queue.owner().word) EXPECT_EQ(w, 0u);

  PiAbQueue nobody(&process, "Nobody");
  const _opeRet open = nobody.open();
  EXPECT_EQ(open.code, OPE_SYSTEM_FAILURE);
  EXPECT_EQ(open.detail, ERROR_FILE_NOT_FOUND);
}

TEST_F(EnvTest, BlockSentByAnotherProcessArrivesWithItsValues) {
  PiAbQueue queue(&process, "Inbox");
  ASSERT_EQ(queue.create().code, 0);

  // readWait blocks until the child's message is there.
  PiAbMemory block(&process);
  long v1 = 0;
  long v2 = 0;
  std::atomic<bool> done{false};
  _opeRet rc{};
  std::thread reader([&] {
    rc = queue.readWait(block, &v1, &v2);
    done = true;
  });
  Sleep(100);
  EXPECT_FALSE(done.load());
  EXPECT_EQ(runHelper("send TestWorld Inbox hello-from-child 7 -9"), 0u);
  if (!hvx::test::waitUntil([&] { return done.load(); })) {
    reader.detach();
    FAIL() << "readWait did not return";
  }
  reader.join();
  ASSERT_EQ(rc.code, 0);
  EXPECT_EQ(v1, 7);
  EXPECT_EQ(v2, -9);
  EXPECT_EQ(block.memory().size, std::strlen("hello-from-child") + 1);
  void* address = nullptr;
  block.convert(&address);
  ASSERT_NE(address, nullptr);
  EXPECT_STREQ(static_cast<const char*>(address), "hello-from-child");
  EXPECT_EQ(block.free().code, 0);
  EXPECT_EQ(queue.read(block, &v1, &v2).code, OPE_QUEUE_EMPTY);
  EXPECT_EQ(queue.destroy().code, 0);
}

TEST_F(EnvTest, OwnerTakesOnlyWhatTravelledWithTheMessage) {
  PiAbQueue queue(&process, "Q");
  ASSERT_EQ(queue.create().code, 0);
  HANDLE slot = openSlot("Q");
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);

  // The owner's own private block, whose handle number a forged message names.
  PiAbMemory secret(&process);
  void* secretAddress = nullptr;
  ASSERT_EQ(secret.alloc(64, &secretAddress).code, 0);
  unsigned char message[20] = {};
  put32(message, secret.memory().mapping);
  put32(message + 8, 64);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(slot, message, 20, &written, nullptr));

  PiAbMemory block(&process);
  long v1 = 0;
  long v2 = 0;
  _opeRet rc = queue.read(block, &v1, &v2);
  EXPECT_EQ(rc.code, OPE_SYSTEM_FAILURE);
  EXPECT_EQ(block.memory().mapping, 0u);
  EXPECT_EQ(block.memory().address, 0u);

  // A message of another size is refused and does not block the ones after it.
  ASSERT_TRUE(WriteFile(slot, "short", 5, &written, nullptr));
  rc = queue.read(block, &v1, &v2);
  EXPECT_EQ(rc.code, OPE_SYSTEM_FAILURE);
  EXPECT_EQ(rc.detail, ERROR_INVALID_DATA);

  // A size word larger than the mapping is cut to the mapping.
  PiAbMemory real(&process);
  void* realAddress = nullptr;
  ASSERT_EQ(real.alloc(4096, &realAddress).code, 0);
  std::memcpy(realAddress, "real", 5);
  put32(message, 0);
  put32(message + 8, 1000000);
  put32(message + 12, 3);
  ASSERT_TRUE(
      hvx::win32::writeMailslotWithMapping(slot, message, 20, &written, envtest::handleOf(real.memory().mapping)));
  ASSERT_EQ(queue.read(block, &v1, &v2).code, 0);
  EXPECT_EQ(block.memory().size, 4096u);
  EXPECT_EQ(v1, 3);
  void* address = nullptr;
  block.convert(&address);
  EXPECT_STREQ(static_cast<const char*>(address), "real");
  EXPECT_EQ(block.free().code, 0);

  EXPECT_EQ(queue.read(block, &v1, &v2).code, OPE_QUEUE_EMPTY);
  CloseHandle(slot);
  real.free();
  secret.free();
  queue.destroy();
}

TEST_F(EnvTest, BlockNeverGivenToTheOwnerCannotBeRead) {
  PiAbQueue queue(&process, "Q");
  ASSERT_EQ(queue.create().code, 0);
  PiAbQueue writer(&process, "Q");
  ASSERT_EQ(writer.open().code, 0);
  EXPECT_EQ(writer.owner().word[0], GetCurrentProcessId());
  PiAbMemory block(&process);
  void* address = nullptr;
  ASSERT_EQ(block.alloc(32, &address).code, 0);
  ASSERT_EQ(writer.write(block, 1, 2).code, 0);
  PiAbMemory received(&process);
  long v1 = 0;
  long v2 = 0;
  EXPECT_EQ(queue.read(received, &v1, &v2).code, OPE_SYSTEM_FAILURE);
  EXPECT_EQ(received.memory().mapping, 0u);

  // Given with assign, the same block arrives.
  ASSERT_EQ(block.assign(writer.owner()).code, 0);
  const std::uint32_t duplicate = block.memory().duplicate;
  EXPECT_NE(duplicate, 0u);
  std::strcpy(static_cast<char*>(address), "given");
  ASSERT_EQ(writer.write(block, 1, 2).code, 0);
  ASSERT_EQ(queue.read(received, &v1, &v2).code, 0);
  // The handle duplicated for the owner named the mapping that arrived: it was closed.
  EXPECT_FALSE(CloseHandle(envtest::handleOf(duplicate)));
  void* seen = nullptr;
  received.convert(&seen);
  EXPECT_STREQ(static_cast<const char*>(seen), "given");
  EXPECT_EQ(received.free().code, 0);
  EXPECT_EQ(block.free().code, 0);
  EXPECT_EQ(writer.close().code, 0);
  EXPECT_EQ(queue.destroy().code, 0);
}

namespace {
// Reaches the queue record to damage it behind the library's back.
class ExposedQueue : public PiAbQueue {
 public:
  using PiAbQueue::PiAbQueue;
  using PiAbQueue::queue;
};
}  // namespace

TEST_F(EnvTest, DestroyClosesEverythingEvenAfterAFailure) {
  ExposedQueue queue(&process, "Q");
  ASSERT_EQ(queue.create().code, 0);
  ASSERT_TRUE(CloseHandle(envtest::handleOf(queue.queue().word[1])));
  const _opeRet rc = queue.destroy();
  EXPECT_EQ(rc.code, OPE_INVALID);
  for (std::uint32_t w : queue.queue().word) EXPECT_EQ(w, 0u);
  // The mailslot and the owner record are gone: the name can be created again.
  PiAbQueue again(&process, "Q");
  EXPECT_EQ(again.create().code, 0);
  EXPECT_EQ(again.destroy().code, 0);
}
