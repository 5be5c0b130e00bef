// What a request's HostHandle reaches: its handle record and the open file or host object
// behind it, by the record's kind.
#pragma once

#include "handlerecords.h"
#include "ntdispatch.h"

#include <cstdint>

class HostObject;
class HostSession;
class OpenFileHandle;

struct HandleTarget {
  bool listed = false;  // the HostHandle names a handle record
  std::uint32_t hostHandle = 0;
  std::uint32_t id = 0;
  std::uint32_t kind = 0;
  OpenFileHandle* file = nullptr;  // a file handle's open file
  HostObject* object = nullptr;    // an attribute or directory handle's host object

  // The host object either kind reaches (a file's embedded FileObject); null when none.
  HostObject* hostObject() const;
  // The session of that object; null when none.
  HostSession* session() const;
};

HandleTarget findHandleTarget(const NtRequest& request);

// Parameters of the information and volume queries.
inline constexpr std::uint32_t kQueryLength = 32;
inline constexpr std::uint32_t kQueryClass = 36;

// The offset and length of a transfer, lock or size change fit the host's 32-bit offsets.
inline bool fitsHostOffsets(std::uint64_t offset, std::uint64_t length) {
  return offset <= 0xFFFFFFFFu && length <= 0xFFFFFFFFu - offset;
}
// Host code 11 (disk full): what a 64-bit offset or size beyond the host's reach answers.
inline constexpr std::uint16_t kBeyondHostOffsets = 11;
