// Handle records in creation order, found by their HostHandle value before they are read.
#include "handlerecords.h"

#include <algorithm>
#include <vector>

namespace {

struct HandleRecord {
  std::uint32_t hostHandle;
  std::uint32_t id;
  std::uint32_t kind;
  std::unique_ptr<HandleObject> object;
};

std::vector<HandleRecord> handleRecordList;
std::uint32_t nextHostHandle = 1;

HandleRecord* listed(std::uint32_t hostHandle) {
  if (hostHandle == 0) {
    return nullptr;
  }
  auto it = std::find_if(handleRecordList.begin(), handleRecordList.end(),
                         [&](const HandleRecord& r) { return r.hostHandle == hostHandle; });
  return it == handleRecordList.end() ? nullptr : &*it;
}

// The next counter value that is neither 0 nor still listed.
std::uint32_t allocHostHandle() {
  while (nextHostHandle == 0 || listed(nextHostHandle) != nullptr) {
    ++nextHostHandle;
  }
  return nextHostHandle++;
}

}  // namespace

std::uint32_t createHandleRecord(std::uint32_t id, std::uint32_t kind) {
  if (id == 0) {
    return 0;
  }
  std::uint32_t hostHandle = allocHostHandle();
  handleRecordList.push_back(HandleRecord{hostHandle, id, kind, nullptr});
  return hostHandle;
}

bool findHandleRecord(std::uint32_t hostHandle, std::uint32_t* id, std::uint32_t* kind) {
  HandleRecord* record = listed(hostHandle);
  if (record == nullptr) {
    return false;
  }
  *id = record->id;
  *kind = record->kind;
  return true;
}

bool setHandleObject(std::uint32_t hostHandle, std::unique_ptr<HandleObject> object) {
  HandleRecord* record = listed(hostHandle);
  if (record == nullptr) {
    return false;
  }
  record->object = std::move(object);
  return true;
}

bool getHandleObject(std::uint32_t hostHandle, HandleObject** object) {
  HandleRecord* record = listed(hostHandle);
  if (record == nullptr) {
    return false;
  }
  *object = record->object.get();
  return true;
}

void freeHandleRecord(std::uint32_t hostHandle) {
  std::erase_if(handleRecordList, [&](const HandleRecord& r) { return hostHandle != 0 && r.hostHandle == hostHandle; });
}

void setNextHostHandle(std::uint32_t next) { nextHostHandle = next; }
