// The UTF-16 records the router gives callers in place of the ANSI records of a Windows 95
// provider: one record's values and texts, and packing records into a caller's buffer.
#pragma once

#include <winnetwk.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace hvx::mpr {

struct WideResource {
  DWORD scope = 0;
  DWORD type = 0;
  DWORD displayType = 0;
  DWORD usage = 0;
  // Absent texts stay null pointers in the packed record.
  std::optional<std::u16string> local, remote, comment, provider;

  // The bytes the record and its texts take in a buffer.
  std::size_t packedSize() const;
};

WideResource wideResource(const NETRESOURCEA& record);

// The bytes the records, their texts and one extra text (the rest of a path) take.
std::size_t packedSize(const std::vector<WideResource>& records, const std::optional<std::u16string>& extra = {});

// Writes the records at the start of buffer (NETRESOURCEW, one after another), then their
// texts and the extra text, whose place it answers (null when there is none). The buffer must
// hold packedSize(records, extra) bytes and be aligned for a NETRESOURCEW.
LPWSTR packResources(const std::vector<WideResource>& records, void* buffer,
                     const std::optional<std::u16string>& extra = {});

}  // namespace hvx::mpr
