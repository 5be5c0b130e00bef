// OpenFileHandle: open, reopen and create with the file's cache entry, size and attribute
// changes kept back for the cache, commit and close, and the open files of a session that
// goes away.
#include "openfilehandle.h"

#include <algorithm>

#include "coretables.h"
#include "filecacheentry.h"
#include "hostsession.h"

OpenFileHandle::OpenFileHandle(char driveId, HostSession* session, PiBsString& path, PiBsString& name, PiBsWDH* wdh,
                               BlockCache* c)
    : file(driveId, path, name, wdh), cache(c) {
  file.setSession(session);
}

OpenFileHandle::~OpenFileHandle() = default;

std::uint32_t OpenFileHandle::blockSize() const {
  std::uint32_t size = cache ? cache->getBlockSize() : 0;
  return size ? size : 1024;
}

CLIENT_RETURN_CODE OpenFileHandle::openFile(std::uint32_t access, std::uint32_t share, std::uint32_t openMode,
                                            int cacheMode) {
  file.accessMode = access;
  file.shareMode = share;
  file.openMode = openMode;
  HostSession* s = file.getSession();
  std::uint16_t ccsid = s ? s->getPcCcsid() : 0;
  if (CLIENT_RETURN_CODE r = file.open(ccsid, translate, 0, readAheadHint(0))) return r;
  std::uint32_t pattern = file.getAttr()->accessPattern;
  sequentialCounter = pattern == BSPatternWholeFile ? 3 : pattern == BSPatternLargeRequests ? 2 : 0;
  entry = cache ? cache->findOrCreateEntry(this, cacheMode) : nullptr;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE OpenFileHandle::open(std::uint32_t access, std::uint32_t share, std::uint32_t openMode,
                                        std::uint32_t writeThrough, int cacheMode, std::uint32_t mm,
                                        std::uint32_t translateFlag) {
  multimedia = mm;
  translate = translateFlag;
  file.writeThrough = writeThrough;
  return openFile(access, share, openMode, cacheMode);
}

CLIENT_RETURN_CODE OpenFileHandle::reopen(std::uint32_t access, std::uint32_t share, std::uint32_t openMode) {
  return openFile(access, share, openMode, 2);
}

CLIENT_RETURN_CODE OpenFileHandle::create(std::uint32_t access, std::uint32_t share, std::uint32_t openMode,
                                          std::uint32_t fixedAttributes, std::uint32_t size, std::uint32_t writeThrough,
                                          int cacheMode, std::uint32_t translateFlag, PiBsEAList* eas,
                                          std::uint32_t* action) {
  translate = translateFlag;
  file.accessMode = access;
  file.shareMode = share;
  file.openMode = openMode;
  file.writeThrough = writeThrough;
  PiBsAttr* a = file.getAttr();
  a->size = size;
  a->fixedAttributes = fixedAttributes;
  std::uint32_t done = 0;
  HostSession* s = file.getSession();
  if (CLIENT_RETURN_CODE r = file.create(&done, eas, s ? s->getPcCcsid() : 0, translate)) return r;
  if (action) *action = done;
  if (done == BSActionCreated || done == BSActionReplaced) a->accessPattern = BSPatternLargeRequests;
  entry = cache ? cache->findOrCreateEntry(this, cacheMode) : nullptr;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE OpenFileHandle::setSize(std::uint32_t size, std::uint32_t type, std::uint32_t writeThrough) {
  file.writeThrough = writeThrough;
  if (entry) {
    if (file.accessMode != BSAccessWrite && file.accessMode != BSAccessReadWrite) return CLIENT_ACCESS_NOT_CACHED;
    // A shrink still pending goes out before the file grows again, so its data stay gone.
    if (entry->sizeChanged == 2 && size > entry->cachedSize)
      if (CLIENT_RETURN_CODE r = entry->syncSize()) return r;
    std::uint32_t old = entry->cachedSize;
    entry->cachedSize = size;
    if (size < old) entry->trimBlocks(size);
    if (type == 0 || (writeThrough == 0 && file.shareMode != BSShareDenyWrite)) {
      if (size < old) {
        entry->sizeChanged = 2;
      } else if (entry->sizeChanged != 2) {
        entry->sizeChanged = 1;
      }
    }
  }
  if (!entry || type == 1 || (type == 2 && (writeThrough == 1 || file.shareMode == BSShareDenyWrite))) {
    CLIENT_RETURN_CODE r = file.changeSize(size);
    if (r != CLIENT_OK) return r;
    if (entry) {
      entry->hostSize = size;
      entry->sizeChanged = 0;
    }
  }
  written = 1;
  if (entry) entry->deferredModifyTime[0] = entry->deferredModifyTime[1] = 0;
  return CLIENT_OK;
}

CLIENT_RETURN_CODE OpenFileHandle::setAttributes(PiBsAttr* attr, std::uint32_t changeFlags, PiBsEAList* eas) {
  if (entry && (changeFlags & BSChangeModifyTime)) {
    entry->deferredModifyTime[0] = attr->modifyTime[0];
    entry->deferredModifyTime[1] = attr->modifyTime[1];
    written = 1;
    changeFlags &= ~std::uint32_t{BSChangeModifyTime};
  }
  if (changeFlags == 0 && eas == nullptr) return CLIENT_OK;
  CLIENT_RETURN_CODE r = file.changeAttributes(attr, changeFlags, eas);
  if (r == CLIENT_OK && (changeFlags & BSChangeModifyTime)) written = 1;
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::getAttributes(PiBsAttr* out) {
  CLIENT_RETURN_CODE r = file.getAttributes(out);
  if (entry) {
    out->size = entry->cachedSize;
    if (entry->deferredModifyTime[0] != 0 || entry->deferredModifyTime[1] != 0) {
      out->modifyTime[0] = entry->deferredModifyTime[0];
      out->modifyTime[1] = entry->deferredModifyTime[1];
    }
  }
  return r;
}

CLIENT_RETURN_CODE OpenFileHandle::commit() {
  if (written == 0) return CLIENT_OK;
  CLIENT_RETURN_CODE r = CLIENT_OK;
  if (entry) {
    r = entry->flush();
    if (r == CLIENT_OK) r = entry->syncSize();
    if (r != CLIENT_OK) return r;  // written stays: a retried commit reports it again
    if (entry->deferredModifyTime[0] != 0 || entry->deferredModifyTime[1] != 0) {
      PiBsAttr a;
      a.modifyTime[0] = entry->deferredModifyTime[0];
      a.modifyTime[1] = entry->deferredModifyTime[1];
      entry->deferredModifyTime[0] = entry->deferredModifyTime[1] = 0;
      r = file.changeAttributes(&a, BSChangeModifyTime, nullptr);
    }
  }
  if (r == CLIENT_OK) r = file.commit();
  if (r == CLIENT_OK) written = 0;
  return r;
}

void OpenFileHandle::dropEntryAfterFailure() {
  FileCacheEntry* e = entry;
  e->discardBlocks();
  e->dirty = 0;
  e->sizeChanged = 0;
  e->cachedSize = e->hostSize;
  if (e->handles.empty()) cache->removeEntry(e);
}

CLIENT_RETURN_CODE OpenFileHandle::close(std::uint32_t closeFlags) {
  file.writeThrough = closeFlags;
  if (std::uint32_t pattern = accessPattern()) file.getAttr()->accessPattern = pattern;
  if (!entry) return file.close(0, 0, nullptr);
  CLIENT_RETURN_CODE c = entry->flush();
  if (c == CLIENT_OK) c = entry->syncSize();
  bool timed = entry->deferredModifyTime[0] != 0 || entry->deferredModifyTime[1] != 0;
  CLIENT_RETURN_CODE closed = file.close(1, 0, timed ? entry->deferredModifyTime : nullptr);
  if (closed == CLIENT_OK) {
    entry->versionStamp = file.getAttr()->versionStamp;
    entry->deferredModifyTime[0] = entry->deferredModifyTime[1] = 0;
  }
  CLIENT_RETURN_CODE result = c != CLIENT_OK ? c : closed;
  if (result == CLIENT_OK) {
    entry->detachHandle(this);
  } else {
    // Blocks the host may not have go, also when readers keep the file open.
    entry->removeHandle(this);
    dropEntryAfterFailure();
  }
  entry = nullptr;
  return result;
}

void OpenFileHandle::getFullPath(PiBsString& out) const {
  out = PiBsString();
  if (file.getWDH()) out.text = file.getWDH()->path.text;
  out.text += file.getPath().text;
  out.text += file.getName().text;
}

void dropSessionOpenFiles(HostSession* session) {
  std::vector<OpenFileHandle*> doomed;
  for (auto& [id, handle] : openFileTable.entries())
    if (handle && handle->file.getSession() == session &&
        std::find(doomed.begin(), doomed.end(), handle) == doomed.end())
      doomed.push_back(handle);
  for (OpenFileHandle* handle : doomed) {
    // Written data go out while the session can still send them.
    handle->close(0);
    openFileTable.removeIf([&](const auto& e) { return e.second == handle; });
    delete handle;
  }
}
