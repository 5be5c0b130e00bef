// OpenFileHandle: one host file opened for an application: the embedded FileObject, the
// block cache between the application's reads and writes and the host, the read statistics
// that size read-ahead and the access pattern told to the host, and the size and
// modification time kept back until commit or close.
#pragma once

#include <cstdint>
#include <vector>

#include "blockcache.h"
#include "clientrc.h"
#include "hostobject.h"

class FileCacheEntry;

class OpenFileHandle {
 public:
  OpenFileHandle(char driveId, HostSession* session, PiBsString& path, PiBsString& name, PiBsWDH* wdh,
                 BlockCache* cache);
  // Destroys the file object; close must come first.
  virtual ~OpenFileHandle();
  OpenFileHandle(const OpenFileHandle&) = delete;
  OpenFileHandle& operator=(const OpenFileHandle&) = delete;

  CLIENT_RETURN_CODE open(std::uint32_t access, std::uint32_t share, std::uint32_t openMode, std::uint32_t writeThrough,
                          int cacheMode, std::uint32_t multimedia, std::uint32_t translate);
  CLIENT_RETURN_CODE reopen(std::uint32_t access, std::uint32_t share, std::uint32_t openMode);
  CLIENT_RETURN_CODE create(std::uint32_t access, std::uint32_t share, std::uint32_t openMode,
                            std::uint32_t fixedAttributes, std::uint32_t size, std::uint32_t writeThrough,
                            int cacheMode, std::uint32_t translate, PiBsEAList* eas, std::uint32_t* action);
  CLIENT_RETURN_CODE read(unsigned char* buffer, std::uint32_t base, std::uint32_t offset, std::uint32_t length,
                          int cacheMode, std::uint32_t writeThrough, std::uint32_t* bytes);
  CLIENT_RETURN_CODE write(const unsigned char* buffer, std::uint32_t base, std::uint32_t offset, std::uint32_t length,
                           int cacheMode, std::uint32_t writeThrough);
  CLIENT_RETURN_CODE setSize(std::uint32_t size, std::uint32_t type, std::uint32_t writeThrough);
  CLIENT_RETURN_CODE setAttributes(PiBsAttr* attr, std::uint32_t changeFlags, PiBsEAList* eas);
  CLIENT_RETURN_CODE getAttributes(PiBsAttr* out);
  CLIENT_RETURN_CODE commit();
  CLIENT_RETURN_CODE close(std::uint32_t closeFlags);
  void getFullPath(PiBsString& out) const;
  // The entry's dirty blocks to the host (through FileCacheEntry::flush only).
  CLIENT_RETURN_CODE flushFile();

  std::uint32_t readAheadHint(std::uint32_t length) const;
  void recordRead(std::uint32_t position, std::uint32_t bytes, std::uint32_t hit);
  std::uint32_t updateAverage(std::uint32_t length);
  std::uint32_t accessPattern() const;
  // The pool's block size, 1024 without a pool.
  std::uint32_t blockSize() const;

  FileObject file;
  std::uint32_t written = 0;
  std::uint32_t sequentialCounter = 0;
  std::uint32_t averageRequest = 0;
  std::uint32_t lastBlockRead = 0;
  std::uint32_t leadingSequential = 1;
  std::uint32_t sequentialBytes = 0;
  std::uint32_t multimedia = 0;
  std::uint32_t translate = 0;
  BlockCache* cache;
  FileCacheEntry* entry = nullptr;
  std::uint16_t openCount0 = 0;
  std::uint16_t openCount1 = 0;

 private:
  CLIENT_RETURN_CODE openFile(std::uint32_t access, std::uint32_t share, std::uint32_t openMode, int cacheMode);
  CLIENT_RETURN_CODE readCached(unsigned char* buffer, std::uint32_t position, std::uint32_t length,
                                std::uint32_t* bytes, std::uint32_t* hit);
  // filled: the blocks a write-through copied into.
  CLIENT_RETURN_CODE writeCached(const unsigned char* buffer, std::uint32_t position, std::uint32_t length,
                                 std::uint32_t through, std::vector<std::uint32_t>& filled);
  // One WriteFile of length bytes at base + offset from the caller's buffer.
  CLIENT_RETURN_CODE writeDirect(const unsigned char* buffer, std::uint32_t base, std::uint32_t offset,
                                 std::uint32_t length);
  // A failed close or write-through leaves blocks the host does not have: they go.
  void dropEntryAfterFailure();
};

// Closes and deletes every open file of the session in the open-file table (the connection
// manager runs it before a session is deleted).
void dropSessionOpenFiles(HostSession* session);
