// Trace ids of the client core: component 2 (service), one unit per class family.
#pragma once

#include "pitrace.h"

namespace coretrace {
inline constexpr std::uint32_t sessionId(std::uint32_t method) { return traceId(TRACE_COMP_SERVICE, 3, method); }
inline constexpr std::uint32_t kSessionConstruct = sessionId(0x01);
inline constexpr std::uint32_t kSessionDestruct = sessionId(0x02);
inline constexpr std::uint32_t kConnect = sessionId(0x03);
inline constexpr std::uint32_t kDisconnect = sessionId(0x04);
inline constexpr std::uint32_t kAddMappedDrive = sessionId(0x05);
inline constexpr std::uint32_t kRemoveMappedDrive = sessionId(0x06);
inline constexpr std::uint32_t kQuerySpace = sessionId(0x07);
inline constexpr std::uint32_t kNoop = sessionId(0x08);
inline constexpr std::uint32_t kCreateWorkingDirectory = sessionId(0x09);
inline constexpr std::uint32_t kFindWorkingDirectory = sessionId(0x0A);
inline constexpr std::uint32_t kIsKnownDirectory = sessionId(0x0B);
inline constexpr std::uint32_t kReleaseWorkingDirectory = sessionId(0x0C);
inline constexpr std::uint32_t kIoctl = sessionId(0x0D);

inline constexpr std::uint32_t entryId(std::uint32_t method) { return traceId(TRACE_COMP_SERVICE, 2, method); }
inline constexpr std::uint32_t kEntryConstruct = entryId(0x01);
inline constexpr std::uint32_t kEntryDestruct = entryId(0x02);
inline constexpr std::uint32_t kEntryFlush = entryId(0x03);
inline constexpr std::uint32_t kEntrySyncSize = entryId(0x04);
inline constexpr std::uint32_t kEntryAttachHandle = entryId(0x05);
inline constexpr std::uint32_t kEntryDetachHandle = entryId(0x06);

// A path as trace data (its units).
inline void tracePath(const TraceScope& scope, std::uint32_t point, const std::u16string& text) {
  if (traceOn(TRACE_MASK_DATA) && !text.empty())
    traceRecord(TRACE_KIND_DATA, point, static_cast<std::uint32_t>(text.size() * 2), text.data());
}
}  // namespace coretrace
