// The environment library's back end: one plain function per operation, each taking the
// calling process's home identity by value, and the helpers they share. Not exported.
#pragma once

#include <cstdint>
#include <string>

#include <hvxbyteorder.h>
#include <hvxwin32.h>
#include <windows.h>

#include "opedefs.h"
#include "opeerrors.h"

#define OPE_HIDDEN __attribute__((visibility("hidden")))

namespace ope {

// Every full system name, its terminating NUL included, holds at most this many bytes.
inline constexpr std::size_t maxSystemName = 56;

inline _opeRet result(std::uint16_t code, std::uint32_t detail = 0) {
  return _opeRet{code, static_cast<std::uint16_t>(detail & 0xFFFF)};
}
inline _opeRet success() { return _opeRet{}; }

// Empties an identity or handle record.
inline void clear(_opeIdUnion* record) {
  for (auto& w : record->word) w = 0;
}

// The result of a failed call of a kind (the tables of opeerrors.h).
inline _opeRet failed(Failure failure, DWORD error) { return translate(failure, error); }

// Handles travel in 32-bit words; 0xFFFFFFFF is the current process's pseudo-handle.
OPE_HIDDEN HANDLE toHandle(std::uint32_t word);
OPE_HIDDEN std::uint32_t fromHandle(HANDLE handle);
// Views are mapped below 4 GB, so their address fits a word. A word that arrives in a record
// becomes a pointer only through the Win32 layer's resolver: the pointer when
// [word, word + length) lies inside one view of this process, else null.
inline void* resolve(std::uint64_t word, std::uint32_t length) {
  if (word > 0xFFFFFFFFu) return nullptr;
  return hvx::win32::resolveAddress32(static_cast<std::uint32_t>(word), length);
}
// The view that starts or lies at word, for UnmapViewOfFile (null: not a view of this process,
// which UnmapViewOfFile refuses with ERROR_INVALID_ADDRESS).
inline void* viewAt(std::uint32_t word) { return resolve(word, 1); }
OPE_HIDDEN std::uint32_t fromAddress(const void* address);

// The world name that the home identity's third word points to (a view of at least
// maxSystemName bytes), or null when the word is not such a view.
OPE_HIDDEN const char* worldOf(const _opeIdUnion& home);

// Builds prefix + world + separator + name into out. False, with the system error that the
// caller maps, when the world is missing (ERROR_INVALID_PARAMETER) or the name is too long
// (ERROR_INVALID_NAME). An empty name with unnamedWhenEmpty gives an empty out (unnamed).
OPE_HIDDEN bool systemName(std::string& out, DWORD& error, const _opeIdUnion& home, const char* prefix,
                           const char* separator, const char* name, bool unnamedWhenEmpty);

// The security of every created object: full access for the local system and the creating
// user, use for authenticated users; no descriptor on the Windows 95 family. Never inheritable.
class OPE_HIDDEN Security {
 public:
  Security();
  ~Security();
  Security(const Security&) = delete;
  Security& operator=(const Security&) = delete;
  bool ok() const { return ok_; }
  DWORD error() const { return error_; }
  SECURITY_ATTRIBUTES* attributes() { return descriptorUsed_ ? &attributes_ : nullptr; }

 private:
  bool ok_ = false;
  bool descriptorUsed_ = false;
  DWORD error_ = 0;
  SECURITY_ATTRIBUTES attributes_{};
  SECURITY_DESCRIPTOR descriptor_{};
  alignas(8) unsigned char acl_[512] = {};
};

// The size of a mapping as it was created, capped at 32 bits.
OPE_HIDDEN std::uint32_t mappingSize(HANDLE mapping);

// True when both handles of this process name the same kernel object.
OPE_HIDDEN bool sameObject(HANDLE first, HANDLE second);

// True on the Windows 95 family (asked afresh at every call).
OPE_HIDDEN bool isWindows95();

}  // namespace ope

// Events and locks.
OPE_HIDDEN _opeRet opeEventCreate(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventOpen(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventClose(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventWait(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventReset(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventPost(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeEventQuery(_opeIdUnion home, const char* name, const _opeIdUnion* handle, std::uint32_t* posted);
OPE_HIDDEN _opeRet opeLockCreate(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeLockOpen(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeLockClose(_opeIdUnion home, const char* name, _opeIdUnion* handle);
OPE_HIDDEN _opeRet opeLockRequest(_opeIdUnion home, const char* name, _opeIdUnion* handle, std::uint32_t waitFlag);
OPE_HIDDEN _opeRet opeLockRelease(_opeIdUnion home, const char* name, _opeIdUnion* handle);

// Shared memory.
OPE_HIDDEN _opeRet opeMemoryAlloc(_opeIdUnion home, const char* name, _opeHandle* block, long size, void** address);
OPE_HIDDEN _opeRet opeMemoryFree(_opeIdUnion home, const char* name, _opeHandle* block);
OPE_HIDDEN _opeRet opeMemoryAttach(_opeIdUnion home, const char* name, _opeHandle* block, void** address);
OPE_HIDDEN _opeRet opeMemoryGive(_opeIdUnion home, const char* name, _opeHandle* block, const _opeIdUnion& target);

// Pools.
OPE_HIDDEN _opeRet opePoolCreate(_opeIdUnion home, const char* name, _opeIdUnion* pool, long size);
OPE_HIDDEN _opeRet opePoolOpen(_opeIdUnion home, const char* name, _opeIdUnion* pool);
OPE_HIDDEN _opeRet opePoolClose(_opeIdUnion home, const char* name, _opeIdUnion* pool);
OPE_HIDDEN _opeRet opePoolAlloc(_opeIdUnion home, const char* name, _opeIdUnion* pool, long size, _opeHandle* block,
                                void** address);
OPE_HIDDEN _opeRet opePoolFree(_opeIdUnion home, const char* name, _opeIdUnion* pool, _opeHandle* block);

// Queues.
OPE_HIDDEN _opeRet opeQueueCreate(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeIdUnion* owner);
OPE_HIDDEN _opeRet opeQueueOpen(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeIdUnion* owner);
OPE_HIDDEN _opeRet opeQueueDestroy(_opeIdUnion home, const char* name, _opeIdUnion* queue);
OPE_HIDDEN _opeRet opeQueueClose(_opeIdUnion home, const char* name, _opeIdUnion* queue);
OPE_HIDDEN _opeRet opeQueueRead(_opeIdUnion home, const char* name, _opeIdUnion* queue, _opeHandle* block, long* value1,
                                long* value2, std::uint32_t waitFlag);
OPE_HIDDEN _opeRet opeQueueWrite(_opeIdUnion home, const char* name, _opeIdUnion* queue, const _opeHandle& block,
                                 long value1, long value2);

// Processes.
OPE_HIDDEN _opeRet opeProcessOpen(_opeIdUnion* home, const std::string& world);
OPE_HIDDEN _opeRet opeProcessClose(_opeIdUnion* home);
OPE_HIDDEN _opeRet opeProcessStart(_opeIdUnion home, std::uint32_t flags, const std::string& program,
                                   const std::string& arguments, _opeIdUnion* child);
OPE_HIDDEN _opeRet opeProcessWait(_opeIdUnion home, _opeIdUnion* child, unsigned int* exitCode);
OPE_HIDDEN _opeRet opeProcessKill(_opeIdUnion home, _opeIdUnion* child);

// The address of any pointer returned to callers: *address := the record's address when
// [address, address + length) lies inside a view of this process; else null and 15.
OPE_HIDDEN _opeRet opeConvert(std::uint64_t address, std::uint32_t length, void** out);
