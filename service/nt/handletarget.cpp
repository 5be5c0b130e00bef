// findHandleTarget: the handle record of a request and the table its id is looked up in.
#include "handletarget.h"

#include "handlerecords.h"
#include "openfiles.h"

#include <connectionmanager.h>
#include <hvxbyteorder.h>
#include <openfilehandle.h>
#include <rdrshare.h>

HostObject* HandleTarget::hostObject() const { return file != nullptr ? &file->file : object; }

HostSession* HandleTarget::session() const {
  HostObject* o = hostObject();
  return o != nullptr ? o->getSession() : nullptr;
}

HandleTarget findHandleTarget(const NtRequest& request) {
  HandleTarget target;
  target.hostHandle = hvx::byteorder::getLe32(request.packet, hvx::rdr::header::HostHandle);
  target.listed = findHandleRecord(target.hostHandle, &target.id, &target.kind);
  if (!target.listed) {
    return target;
  }
  if (target.kind == HANDLE_KIND_FILE) {
    target.file = openFileOfId(target.id);
  } else if (target.kind == HANDLE_KIND_ATTRIBUTES || target.kind == HANDLE_KIND_DIRECTORY) {
    target.object = theConnectionManager.objectOfHandle(target.id);
  }
  return target;
}
