// Lumtrace and LumtraceNT: registrations, the mask words and the record writer.
//
// A registration keeps the mask mapping of the workstation root it was made in and the trace
// file it writes to. Records are written with one append each, so records of many threads and
// processes never interleave; nothing here blocks or throws on a file that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <hvxbyteorder.h>

#include "lumtrace.h"
#include "lumtrace_store.h"
#include "maskmap.h"

namespace lumtrace {
namespace {

struct Registration {
  std::uint32_t facility = 0;
  std::uint32_t component = 0;
  std::unique_ptr<MaskMap> masks;
  std::filesystem::path file;
  int fd = -1;
};

constexpr std::size_t MAX_REGISTRATIONS = 64;

// Registrations by handle - 1, filled and cleared under the lock; writers read a slot without
// it. Unregistration waits for the writes in progress before it closes the file, and keeps the
// mask mapping of a retired registration for the life of the process, so a thread that read
// the mask pointer just before unregistration still reads a valid word.
std::mutex tableLock;
std::array<Registration*, MAX_REGISTRATIONS> table{};
std::vector<std::unique_ptr<MaskMap>> retiredMasks;
// Writes in progress in this process; a writer counts itself before it looks its handle up.
std::atomic<int> writesInFlight{0};

Registration* lookup(std::uint32_t handle) {
  if (handle == 0 || handle > MAX_REGISTRATIONS) return nullptr;
  return __atomic_load_n(&table[handle - 1], __ATOMIC_ACQUIRE);
}

std::uint32_t registerComponent(std::uint32_t facility, std::uint32_t component) {
  if (component >= COMPONENTS) return 0;
  auto reg = std::make_unique<Registration>();
  reg->facility = facility;
  reg->component = component;
  try {
    reg->file = traceFile();
    reg->masks = std::make_unique<MaskMap>(maskFile());
  } catch (...) {
    return 0;  // no trace folder: registration refused
  }
  if (!reg->masks->words()) return 0;
  std::lock_guard<std::mutex> guard(tableLock);
  for (std::size_t i = 0; i < MAX_REGISTRATIONS; ++i) {
    if (table[i] == nullptr) {
      __atomic_store_n(&table[i], reg.release(), __ATOMIC_RELEASE);
      return std::uint32_t(i + 1);
    }
  }
  return 0;
}

void unregisterComponent(std::uint32_t handle) {
  if (handle == 0 || handle > MAX_REGISTRATIONS) return;
  Registration* reg = nullptr;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    reg = table[handle - 1];
    __atomic_store_n(&table[handle - 1], static_cast<Registration*>(nullptr), __ATOMIC_RELEASE);
  }
  if (reg == nullptr) return;
  // The slot is empty now, so no new write can find the registration; wait for those that did.
  for (int i = 0; i < 100000 && writesInFlight.load() != 0; ++i) std::this_thread::yield();
  if (writesInFlight.load() != 0) return;  // writers stay busy: leave the registration alive
  if (reg->fd >= 0) ::close(reg->fd);
  {
    std::lock_guard<std::mutex> guard(tableLock);
    retiredMasks.push_back(std::move(reg->masks));
  }
  delete reg;
}

int openTraceFile(Registration& reg) {
  int fd = __atomic_load_n(&reg.fd, __ATOMIC_ACQUIRE);
  if (fd >= 0) return fd;
  fd = ::open(reg.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  int expected = -1;
  if (!__atomic_compare_exchange_n(&reg.fd, &expected, fd, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    ::close(fd);
    return expected;
  }
  return fd;
}

void rollOver(Registration& reg, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < FILE_LIMIT) return;
  std::lock_guard<std::mutex> guard(tableLock);
  std::error_code ec;
  auto old = reg.file;
  old.replace_filename("trace.old");
  struct stat now {};
  // Only the first writer to see the full file renames it; the others reopen.
  if (::stat(reg.file.c_str(), &now) == 0 && now.st_ino == st.st_ino) std::filesystem::rename(reg.file, old, ec);
  int prev = __atomic_exchange_n(&reg.fd, -1, __ATOMIC_ACQ_REL);
  if (prev >= 0) ::close(prev);
}

void writeOne(Registration& reg, std::uint32_t type, std::uint32_t length, const void* data);

void writeRecord(std::uint32_t handle, std::uint32_t type, std::uint32_t length, const void* data) {
  writesInFlight.fetch_add(1);
  if (Registration* reg = lookup(handle)) writeOne(*reg, type, length, data);
  writesInFlight.fetch_sub(1);
}

void writeOne(Registration& regRef, std::uint32_t type, std::uint32_t length, const void* data) {
  Registration* reg = &regRef;
  if (data == nullptr) length = 0;
  if (length > MAX_DATA) length = MAX_DATA;
  int fd = openTraceFile(*reg);
  if (fd < 0) return;
  std::uint8_t stackBuf[HEADER_SIZE + 256];
  std::unique_ptr<std::uint8_t[]> heapBuf;
  std::uint8_t* buf = stackBuf;
  const std::uint32_t size = HEADER_SIZE + length;
  if (size > sizeof stackBuf) {
    heapBuf.reset(new (std::nothrow) std::uint8_t[size]);
    if (!heapBuf) return;
    buf = heapBuf.get();
  }
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  hvx::byteorder::putLe16(buf, 0, RECORD_MAGIC);
  hvx::byteorder::putLe16(buf, 2, HEADER_SIZE);
  hvx::byteorder::putLe32(buf, 4, size);
  hvx::byteorder::putLe64(buf, 8, std::uint64_t(ns));
  hvx::byteorder::putLe32(buf, 16, std::uint32_t(::getpid()));
  hvx::byteorder::putLe32(buf, 20, std::uint32_t(::syscall(SYS_gettid)));
  hvx::byteorder::putLe32(buf, 24, reg->facility);
  hvx::byteorder::putLe32(buf, 28, reg->component);
  hvx::byteorder::putLe32(buf, 32, type);
  hvx::byteorder::putLe32(buf, 36, length);
  if (length) std::memcpy(buf + HEADER_SIZE, data, length);
  // One append per record; a short or failed write is dropped, never retried or waited on.
  if (::write(fd, buf, size) < 0) return;
  rollOver(*reg, fd);
}

}  // namespace
}  // namespace lumtrace

extern "C" {

std::uint32_t TraceDLLRegister(std::uint32_t facility, std::uint32_t component, const char*, const char*) {
  return lumtrace::registerComponent(facility, component);
}

std::uint32_t TraceOp(std::uint32_t operation, void* block, std::uint32_t) {
  if (operation != TRACE_OP_GET_MASK || block == nullptr) return 1;
  auto* b = static_cast<TraceOpMaskBlock*>(block);
  lumtrace::Registration* reg = lumtrace::lookup(b->handle);
  if (reg == nullptr) return 1;
  b->mask = &reg->masks->words()[reg->component];
  return 0;
}

void TraceWrite(std::uint32_t handle, std::uint32_t type, std::uint32_t length, const void* data, std::uint32_t) {
  lumtrace::writeRecord(handle, type, length, data);
}

void TraceUnRegister(std::uint32_t handle) { lumtrace::unregisterComponent(handle); }

std::uint32_t KTraceDevRegister(std::uint32_t facility, std::uint32_t component, std::uint32_t** maskPointer) {
  std::uint32_t handle = lumtrace::registerComponent(facility, component);
  if (handle != 0 && maskPointer != nullptr) {
    lumtrace::Registration* reg = lumtrace::lookup(handle);
    *maskPointer = &reg->masks->words()[component];
  }
  return handle;
}

void KTraceWrite(std::uint32_t handle, std::uint32_t type, std::uint32_t length, const void* data, std::uint32_t) {
  lumtrace::writeRecord(handle, type, length, data);
}

void KTraceDevUnRegister(std::uint32_t handle) { lumtrace::unregisterComponent(handle); }
}
