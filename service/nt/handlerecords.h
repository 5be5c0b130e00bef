// The handle records of the NT service: the values the driver keeps for open objects. A
// HostHandle is a 32-bit counter value, never 0 and never an address, valid only while its
// record is listed.
#pragma once

#include <cstdint>
#include <memory>

enum HandleKind : std::uint32_t {
  HANDLE_KIND_FILE = 1,
  HANDLE_KIND_TREE_CONNECTION = 2,
  HANDLE_KIND_ATTRIBUTES = 3,
  HANDLE_KIND_DIRECTORY = 4,
};

// What a directory handle keeps between queries; owned by its record.
struct HandleObject {
  virtual ~HandleObject() = default;
};

// A new record {id, kind}; its HostHandle, or 0 (no record) for id 0.
std::uint32_t createHandleRecord(std::uint32_t id, std::uint32_t kind);
// False for 0 and every value that is no listed record.
bool findHandleRecord(std::uint32_t hostHandle, std::uint32_t* id, std::uint32_t* kind);
bool setHandleObject(std::uint32_t hostHandle, std::unique_ptr<HandleObject> object);
bool getHandleObject(std::uint32_t hostHandle, HandleObject** object);
// Frees a listed record and its object; other values are ignored.
void freeHandleRecord(std::uint32_t hostHandle);
// Sets where the next HostHandle is counted from (tests of the wrap).
void setNextHostHandle(std::uint32_t next);
