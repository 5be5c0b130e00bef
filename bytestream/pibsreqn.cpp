// Requests that name a file or directory: templates and items.
#include "pibsreqn.h"

#include "pibsattr.h"
#include "pibsbody.h"
#include "pibseal.h"

namespace {
// The optional extended-attribute item that ends a request's items. The requests write (and
// convert) their names and check eaFits before putEAs empties the list, so a name that does
// not convert or a list too long for its item leaves the caller's list untouched.
bool eaFits(PiBsEAList* list, std::uint16_t codePoint) { return !list || pibs::eaItemFits(*list, codePoint); }
void putEAs(PiBsBody& b, PiBsEAList* list, std::uint16_t codePoint) {
  if (list) pibs::writeEAItem(b, codePoint, *list);
}
}  // namespace

// ---- OpenFile ----

PiBsOpenFileDataStream::PiBsOpenFileDataStream() {
  setFunctionID(BSRequestOpenFile);
  setTemplateLength(36);
}
PiBsOpenFileDataStream::~PiBsOpenFileDataStream() = default;

unsigned PiBsOpenFileDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u16(ccsid);
  b.u32(getWDH());
  b.u16(dataCCSID);
  b.u16(static_cast<std::uint16_t>(accessMode));
  b.u16(static_cast<std::uint16_t>(shareMode));
  b.u16(static_cast<std::uint16_t>(translate));
  b.u16(static_cast<std::uint16_t>(openMode));
  b.u32(createSize);
  b.u32(createAttributes);
  b.u16(1);
  b.u32(readAheadOffset);
  b.u32(readAheadLength);
  if (!pibs::writeNameItem(b, BSCPFileName, pathName, fileName, ccsid) || !eaFits(extendedAttributes, BSCPEAs))
    return BSRequestFailed;
  putEAs(b, extendedAttributes, BSCPEAs);
  return putBody(b.buf.data(), b.size());
}

// ---- ListFileAttributes ----

PiBsListFileAttributesDataStream::PiBsListFileAttributesDataStream() {
  setFunctionID(BSRequestListFileAttributes);
  setTemplateLength(20);
}
PiBsListFileAttributesDataStream::~PiBsListFileAttributesDataStream() = default;

unsigned PiBsListFileAttributesDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u16(ccsid);
  b.u32(getWDH());
  b.u16(option);
  b.u16(maxEntries);
  b.u16(1);
  b.u16(queryOption);
  if (fileHandle == 0) {
    if (!pibs::writeNameItem(b, BSCPFileName, pathName, fileName, ccsid)) return BSRequestFailed;
    if (resumeIndex != 0) {
      b.u32(10);
      b.u16(BSCPResumeIndex);
      b.u32(resumeIndex);
    } else if (!pibs::writeNameItem(b, BSCPResumeName, PiBsString(), resumeName, ccsid)) {
      return BSRequestFailed;
    }
  }
  if (!eaFits(extendedAttributes, BSCPEANames)) return BSRequestFailed;
  putEAs(b, extendedAttributes, BSCPEANames);
  return putBody(b.buf.data(), b.size());
}

// ---- ChangeFileAttributes ----

PiBsChangeFileAttributesDataStream::PiBsChangeFileAttributesDataStream() {
  setFunctionID(BSRequestChangeFileAttributes);
  setTemplateLength(48);
}
PiBsChangeFileAttributesDataStream::~PiBsChangeFileAttributesDataStream() = default;

unsigned PiBsChangeFileAttributesDataStream::build() {
  PiBsBody b;
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.raw32(fileHandle);
  b.u16(ccsid);
  b.u32(getWDH());
  b.u16(1);
  if (attributes) {
    b.u32(attributes->createTime[0]);
    b.u32(attributes->createTime[1]);
    b.u32(attributes->modifyTime[0]);
    b.u32(attributes->modifyTime[1]);
    b.u32(attributes->accessTime[0]);
    b.u32(attributes->accessTime[1]);
    b.u16(static_cast<std::uint16_t>(changeMask & 3));
    b.u32(attributes->fixedAttributes);
    b.u32(attributes->size);
  } else {
    b.buf.resize(b.size() + 34, 0);
  }
  if (fileHandle == 0 && !pibs::writeNameItem(b, BSCPFileName, pathName, fileName, ccsid)) return BSRequestFailed;
  if (!eaFits(extendedAttributes, BSCPEAs)) return BSRequestFailed;
  putEAs(b, extendedAttributes, BSCPEAs);
  return putBody(b.buf.data(), b.size());
}

// ---- DeleteFile, CreateDirectory, DeleteDirectory, CreateWDH ----

namespace {
// t+0 reply word, t+2 ccsid, t+4 working-directory handle.
void nameTemplate(PiBsBody& b, std::uint32_t replyIndicator, std::uint16_t ccsid, std::uint32_t wdh) {
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u16(ccsid);
  b.u32(wdh);
}
}  // namespace

PiBsDeleteFileDataStream::PiBsDeleteFileDataStream() {
  setFunctionID(BSRequestDeleteFile);
  setTemplateLength(8);
}
PiBsDeleteFileDataStream::~PiBsDeleteFileDataStream() = default;

unsigned PiBsDeleteFileDataStream::build() {
  PiBsBody b;
  nameTemplate(b, replyIndicator, ccsid, getWDH());
  if (!pibs::writeNameItem(b, BSCPFileName, pathName, fileName, ccsid)) return BSRequestFailed;
  return putBody(b.buf.data(), b.size());
}

PiBsCreateDirectoryDataStream::PiBsCreateDirectoryDataStream() {
  setFunctionID(BSRequestCreateDirectory);
  setTemplateLength(8);
}
PiBsCreateDirectoryDataStream::~PiBsCreateDirectoryDataStream() = default;

void PiBsCreateDirectoryDataStream::setDirectoryName(const PiBsString& path, const PiBsString& name) {
  path_ = path;
  name_ = name;
}

unsigned PiBsCreateDirectoryDataStream::build() {
  PiBsBody b;
  nameTemplate(b, replyIndicator, ccsid, getWDH());
  if (!pibs::writeNameItem(b, BSCPDirectoryName, path_, name_, ccsid) || !eaFits(extendedAttributes, BSCPEAs))
    return BSRequestFailed;
  putEAs(b, extendedAttributes, BSCPEAs);
  return putBody(b.buf.data(), b.size());
}

PiBsDeleteDirectoryDataStream::PiBsDeleteDirectoryDataStream() { setFunctionID(BSRequestDeleteDirectory); }
PiBsDeleteDirectoryDataStream::~PiBsDeleteDirectoryDataStream() = default;

void PiBsDeleteDirectoryDataStream::setDirectoryName(const PiBsString& path, const PiBsString& name) {
  path_ = path;
  name_ = name;
}

unsigned PiBsDeleteDirectoryDataStream::build() {
  setTemplateLength(10);
  PiBsBody b;
  nameTemplate(b, replyIndicator, ccsid, getWDH());
  b.u16(option);
  if (!pibs::writeNameItem(b, BSCPDirectoryName, path_, name_, ccsid)) return BSRequestFailed;
  return putBody(b.buf.data(), b.size());
}

PiBsCreateWDHDataStream::PiBsCreateWDHDataStream() {
  setFunctionID(BSRequestCreateWDH);
  setTemplateLength(8);
}
PiBsCreateWDHDataStream::~PiBsCreateWDHDataStream() = default;

void PiBsCreateWDHDataStream::setDirectoryName(const PiBsString& path, const PiBsString& name) {
  path_ = path;
  name_ = name;
}

unsigned PiBsCreateWDHDataStream::build() {
  PiBsBody b;
  nameTemplate(b, replyIndicator, ccsid, getWDH());
  if (!pibs::writeNameItem(b, BSCPDirectoryName, path_, name_, ccsid)) return BSRequestFailed;
  return putBody(b.buf.data(), b.size());
}

// ---- CopyFile, MoveFile ----

namespace {
bool copyOrMoveBody(PiBsBody& b, std::uint32_t replyIndicator, std::uint16_t ccsid, std::uint32_t wdh,
                    std::uint32_t targetWDH, std::uint16_t option, const PiBsString& sp, const PiBsString& sn,
                    const PiBsString& tp, const PiBsString& tn) {
  b.u16(static_cast<std::uint16_t>(replyIndicator));
  b.u16(ccsid);
  b.u16(ccsid);
  b.u32(wdh);
  b.u32(targetWDH);
  b.u16(option);
  return pibs::writeNameItem(b, BSCPSourceName, sp, sn, ccsid) && pibs::writeNameItem(b, BSCPTargetName, tp, tn, ccsid);
}
}  // namespace

PiBsCopyFileDataStream::PiBsCopyFileDataStream() {
  setFunctionID(BSRequestCopyFile);
  setTemplateLength(16);
}
PiBsCopyFileDataStream::~PiBsCopyFileDataStream() = default;

unsigned PiBsCopyFileDataStream::build() {
  PiBsBody b;
  if (!copyOrMoveBody(b, replyIndicator, ccsid, getWDH(), targetWDH, copyOption, sourcePathName, sourceFileName,
                      targetPathName, targetFileName))
    return BSRequestFailed;
  return putBody(b.buf.data(), b.size());
}

PiBsMoveFileDataStream::PiBsMoveFileDataStream() {
  setFunctionID(BSRequestMoveFile);
  setTemplateLength(16);
}
PiBsMoveFileDataStream::~PiBsMoveFileDataStream() = default;

unsigned PiBsMoveFileDataStream::build() {
  PiBsBody b;
  if (!copyOrMoveBody(b, replyIndicator, ccsid, getWDH(), targetWDH, moveOption, sourcePathName, sourceFileName,
                      targetPathName, targetFileName))
    return BSRequestFailed;
  return putBody(b.buf.data(), b.size());
}
