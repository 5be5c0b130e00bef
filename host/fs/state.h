// What every conversation of one simulated host shares: the served tree and its store, the
// open files with their share modes and byte locks, the configuration and the fault script.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hvxhost_fs.h"
#include "names.h"
#include "store.h"

namespace hvxhost::fs {

// Access words of an open: 1 read, 2 write, 3 read and write, 4 execute (which reads). Share
// words: bit 0 denies others reading, bit 1 writing.
inline bool wantsRead(std::uint16_t access) { return (access & 1) || (access & 4); }
inline bool wantsWrite(std::uint16_t access) { return (access & 2) != 0; }

// Two byte ranges share a byte; an empty range shares none.
inline bool rangesOverlap(std::uint64_t a, std::uint64_t alen, std::uint64_t b, std::uint64_t blen) {
  if (alen == 0 || blen == 0) return false;
  return a < b + blen && b < a + alen;
}

struct ByteLock {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool exclusive = false;
  std::uint32_t handle = 0;
};

using FileKey = std::pair<dev_t, ino_t>;

// One file that is open through one or more handles.
struct OpenFile {
  std::vector<std::uint32_t> handles;
  std::vector<ByteLock> locks;
};

// One host file handle.
struct OpenHandle {
  std::uint32_t id = 0;            // the handle value; travels as its four big-endian bytes
  std::uint64_t conversation = 0;  // the conversation that opened it
  int fd = -1;
  FileKey key{};
  std::vector<std::string> components;  // where it was opened (follows renames of itself)
  std::uint16_t access = 1;
  std::uint16_t share = 3;
  std::uint16_t dataCcsid = 0xFFFF;
  bool modified = false;
  std::uint16_t deferredError = 0;  // a failed write that asked for no reply, told at commit or close
};

struct IoctlAnswer {
  bool withData = false;
  std::uint16_t code = 0;
  std::vector<std::uint8_t> data;
};

struct Faults {
  std::uint32_t writesSeen = 0;
  std::map<std::uint32_t, std::uint16_t> failWrite;  // Nth WriteFile -> return code
  std::uint32_t entriesSent = 0;
  std::set<std::uint32_t> shortEntry;  // Nth list entry cut short
  std::set<std::uint32_t> badEntry;    // Nth list entry with an item length that runs past it
  std::uint32_t readExcess = 0;        // extra bytes behind the data of every read answer
  std::uint32_t ioctlExcess = 0;       // extra bytes behind every scripted IOCTL answer
  std::map<std::uint32_t, IoctlAnswer> ioctl;
  std::uint32_t exsatSeen = 0;
  std::map<std::uint32_t, std::vector<std::uint16_t>> exsatCcsids;  // Nth Exsat -> CCSIDs offered
};

class FileServerState {
 public:
  FileServerState(std::filesystem::path root, std::filesystem::path store);
  ~FileServerState();

  std::mutex mutex;
  NameResolver names;
  MetaStore store;
  std::vector<std::uint16_t> exsatCcsids{0xF200};
  std::uint32_t readChunk = 32768;  // data bytes per read reply message
  Faults faults;
  std::uint32_t wdhsHeld = 0;  // working-directory handles held over all conversations

  std::map<FileKey, OpenFile> files;
  std::map<std::uint32_t, OpenHandle> handles;

  std::uint64_t newConversation() { return nextConversation_++; }
  std::uint32_t newHandle();
  // Closes a handle: drops its locks and share entry, closes the descriptor.
  void closeHandle(std::uint32_t id);
  // True when a new open with access/share would conflict with the file's present opens.
  bool shareConflict(const FileKey& key, std::uint16_t access, std::uint16_t share) const;
  bool isOpen(const FileKey& key) const;
  // A lock of another handle that a read (exclusive locks) or write (any lock) would cross.
  bool lockedAgainst(const FileKey& key, std::uint32_t handle, std::uint64_t start, std::uint64_t length,
                     bool forWrite) const;
  // Handles whose recorded place is at or below from move to the place below to.
  void renameOpen(const std::vector<std::string>& from, const std::vector<std::string>& to);

 private:
  std::uint64_t nextConversation_ = 1;
  std::uint32_t nextHandle_ = 0x00010001;
};

}  // namespace hvxhost::fs
