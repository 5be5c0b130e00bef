// Host objects: one file or directory on the host, named by a working directory, a path below
// it and a name. HostObject sends one request per operation by name, PathObject is the form
// the connection manager uses for name-level work, FileObject is an opened file.
#pragma once

#include <cstdint>
#include <memory>

#include "clientrc.h"
#include "pibs.h"

class HostSession;
class PiNlConverter;

class HostObject {
 public:
  HostObject(char driveId, PiBsString& path, PiBsString& name, PiBsWDH* wdh);
  virtual ~HostObject();
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  virtual void setSession(HostSession* s);
  virtual CLIENT_RETURN_CODE moveTo(PiBsString newPath, PiBsString newName, std::uint16_t option);
  virtual CLIENT_RETURN_CODE copyTo(PiBsString newPath, PiBsString newName);
  virtual PiBsAttr* getAttr();
  // Takes ownership of attr; the previous attributes are freed.
  virtual CLIENT_RETURN_CODE setAttr(PiBsAttr* attr);
  virtual void setFixedAttributes(std::uint32_t value);
  virtual std::uint32_t getFixedAttributes();
  virtual void setFixedAttr(BSFixedAttribute mask);
  virtual std::uint32_t getFixedAttr(BSFixedAttribute mask);

  CLIENT_RETURN_CODE createDirectory(PiBsEAList* eas);
  CLIENT_RETURN_CODE deleteDirectory();
  CLIENT_RETURN_CODE changeAttributes(PiBsAttr* attr, std::uint32_t changeMask, PiBsEAList* eas);
  CLIENT_RETURN_CODE openAsWorkingDirectory();
  void setWDH(PiBsWDH* w);
  CLIENT_RETURN_CODE listAttributes(PiBsEAList* eaNames, const PiBsString& resumeName, std::uint32_t resumeIndex,
                                    std::uint32_t queryOption, std::uint16_t maxEntries);
  CLIENT_RETURN_CODE nextRecord();
  CLIENT_RETURN_CODE dropRecords();
  // The object's own entry; 0x800A when the host's entry does not parse.
  CLIENT_RETURN_CODE getAttributes(PiBsAttr* out);
  CLIENT_RETURN_CODE getAttributesWithEAs(PiBsEAList* eaNames, PiBsEAList* eaOut);
  // The current listing entry (entryparser.cpp).
  CLIENT_RETURN_CODE parseAttributes(PiBsAttr* out);
  CLIENT_RETURN_CODE parseExtendedAttributes(PiBsEAList* out);

  static void deleteConverter();
  static PiNlConverter* nameConverter();

  HostSession* getSession() const { return session; }
  char getDriveId() const { return driveId; }
  const PiBsString& getPath() const { return path; }
  const PiBsString& getName() const { return name; }
  PiBsWDH* getWDH() const { return wdh; }
  std::size_t recordCount() const { return records ? records->size() : 0; }
  bool hasCurrent() const { return current != nullptr; }
  // Hands a bit stream to the parsers as the current entry (the object owns it).
  void setCurrent(PiBbBitStream* entry);

  std::uint32_t fileHandle = 0;
  std::uint32_t handleKind = 0;  // 2 search handle, 3 directory handle
  std::uint32_t openMode = 0;
  std::uint16_t moreOnHost = 0;

 protected:
  // Session set and connected, ready for a request: 0, else the result to return.
  CLIENT_RETURN_CODE ready();
  // ccsid and the handle a name request carries; the path it names the object's path by.
  void stampNames(PiBsRequest& request, PiBsString& pathOut);
  // makeSendable, sendRequest and the reply's code.
  template <class Reply>
  CLIENT_RETURN_CODE exchange(PiBsRequest& request, Reply* reply);
  CLIENT_RETURN_CODE moveOrCopy(PiBsString& newPath, PiBsString& newName, std::uint16_t option, bool move);

  HostSession* session = nullptr;
  char driveId;
  PiBsString name;
  PiBsString path;
  PiBsWDH* wdh;
  std::unique_ptr<PiBsAttr> attr;
  std::unique_ptr<PiBbBitStreamList> records;
  std::unique_ptr<PiBbBitStream> current;
};

class PathObject : public HostObject {
 public:
  PathObject(char driveId, PiBsString& path, PiBsString& name, PiBsWDH* wdh);
  ~PathObject() override;
};

class FileObject : public HostObject {
 public:
  FileObject(char driveId, PiBsString& path, PiBsString& name, PiBsWDH* wdh);
  ~FileObject() override;

  CLIENT_RETURN_CODE create(std::uint32_t* action, PiBsEAList* eas, std::uint16_t dataCcsid, std::uint32_t translate);
  CLIENT_RETURN_CODE open(std::uint16_t dataCcsid, std::uint32_t translate, std::uint32_t readAheadOffset,
                          std::uint32_t readAheadLength);
  CLIENT_RETURN_CODE close(std::uint32_t returnVersion, std::uint16_t option04, const std::uint32_t* modifyTime);
  CLIENT_RETURN_CODE deleteFile();
  CLIENT_RETURN_CODE read(std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length,
                          PiBbBitStreamList* buffers, std::uint32_t* bytesRead, std::uint32_t readAheadLength);
  CLIENT_RETURN_CODE write(std::uint32_t baseOffset, std::uint32_t relativeOffset, PiBbBitStreamList* data);
  CLIENT_RETURN_CODE changeSize(std::uint32_t size);
  CLIENT_RETURN_CODE commit();
  CLIENT_RETURN_CODE lockBytes(std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length,
                               std::uint32_t* value, std::uint16_t lockType, std::uint16_t lockOptions);
  CLIENT_RETURN_CODE unlockBytes(std::uint32_t baseOffset, std::uint32_t relativeOffset, std::uint32_t length);

  unsigned char fileId[8] = {};
  std::uint32_t accessMode = BSAccessRead;
  std::uint32_t shareMode = BSShareDenyReadWrite;
  std::uint32_t writeThrough = 1;
  std::uint32_t setReadOnlyAtClose = 0;

 private:
  // Writes and size changes stream without a reply unless write-through or shared.
  bool wantsReply() const { return writeThrough != 0 || shareMode != BSShareDenyReadWrite; }
  CLIENT_RETURN_CODE openOrCreate(PiBsOpenFileDataStream& request, PiBsAttr& into, std::uint32_t* action);
};
