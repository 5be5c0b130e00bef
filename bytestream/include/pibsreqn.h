// Requests that name a file or directory on the host: open, list and change attributes,
// delete, create and delete directories, working-directory handles, copy and move.
// A path and a name travel as one item, the path followed directly by the name.
#pragma once

#include "pibsreq.h"
#include "pibsstr.h"

#include <cstdint>

class PiBsEAList;
class PiBsAttr;

class PiBsOpenFileDataStream : public PiBsRequest {
 public:
  PiBsString pathName, fileName;
  std::uint32_t openMode = BSOpenExisting;
  std::uint32_t accessMode = BSAccessRead;
  std::uint32_t shareMode = BSShareDenyReadWrite;
  std::uint32_t translate = 0;
  std::uint16_t dataCCSID = 0xFFFF;
  std::uint32_t createSize = 0;
  std::uint32_t createAttributes = 0;
  std::uint32_t readAheadOffset = 0;
  std::uint32_t readAheadLength = 0;
  PiBsEAList* extendedAttributes = nullptr;  // consumed by makeSendable

  PiBsOpenFileDataStream();
  ~PiBsOpenFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsListFileAttributesDataStream : public PiBsRequest {
 public:
  PiBsString pathName, fileName;
  PiBsString resumeName;
  std::uint32_t fileHandle = 0;   // host bytes; nonzero: query the open file
  std::uint32_t resumeIndex = 0;  // nonzero: takes precedence over resumeName
  std::uint16_t queryOption = 0;
  std::uint16_t option = 0;
  std::uint16_t maxEntries = 0xFFFF;
  PiBsEAList* extendedAttributes = nullptr;  // names wanted; consumed by makeSendable

  PiBsListFileAttributesDataStream();
  ~PiBsListFileAttributesDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsChangeFileAttributesDataStream : public PiBsRequest {
 public:
  PiBsString pathName, fileName;
  std::uint32_t fileHandle = 0;  // host bytes; nonzero: change the open file
  PiBsAttr* attributes = nullptr;
  std::uint32_t changeMask = 0;              // only changeMask AND 3 is sent
  PiBsEAList* extendedAttributes = nullptr;  // consumed by makeSendable

  PiBsChangeFileAttributesDataStream();
  ~PiBsChangeFileAttributesDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsDeleteFileDataStream : public PiBsRequest {
 public:
  PiBsString pathName, fileName;

  PiBsDeleteFileDataStream();
  ~PiBsDeleteFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsCreateDirectoryDataStream : public PiBsRequest {
 public:
  PiBsEAList* extendedAttributes = nullptr;  // consumed by makeSendable

  PiBsCreateDirectoryDataStream();
  ~PiBsCreateDirectoryDataStream() override;
  void setDirectoryName(const PiBsString& path, const PiBsString& name);

 protected:
  unsigned build() override;

 private:
  PiBsString path_, name_;
};

class PiBsDeleteDirectoryDataStream : public PiBsRequest {
 public:
  std::uint16_t option = 0;

  PiBsDeleteDirectoryDataStream();  // template length 0 until makeSendable
  ~PiBsDeleteDirectoryDataStream() override;
  void setDirectoryName(const PiBsString& path, const PiBsString& name);

 protected:
  unsigned build() override;

 private:
  PiBsString path_, name_;
};

class PiBsCreateWDHDataStream : public PiBsRequest {
 public:
  PiBsCreateWDHDataStream();
  ~PiBsCreateWDHDataStream() override;
  void setDirectoryName(const PiBsString& path, const PiBsString& name);

 protected:
  unsigned build() override;

 private:
  PiBsString path_, name_;
};

class PiBsCopyFileDataStream : public PiBsRequest {
 public:
  PiBsString sourcePathName, sourceFileName;
  PiBsString targetPathName, targetFileName;
  std::uint32_t targetWDH = 1;
  std::uint16_t copyOption = 5;

  PiBsCopyFileDataStream();
  ~PiBsCopyFileDataStream() override;

 protected:
  unsigned build() override;
};

class PiBsMoveFileDataStream : public PiBsRequest {
 public:
  PiBsString sourcePathName, sourceFileName;
  PiBsString targetPathName, targetFileName;
  std::uint32_t targetWDH = 1;
  std::uint16_t moveOption = BSMoveFailIfExists;

  PiBsMoveFileDataStream();
  ~PiBsMoveFileDataStream() override;

 protected:
  unsigned build() override;
};
