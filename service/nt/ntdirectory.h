// The NT directory handler: host listings started by the first query on a directory handle,
// continued by later ones, packed into the caller's buffer as NT directory records.
#pragma once

#include "handlerecords.h"
#include "ntdispatch.h"

#include <pibsattr.h>

#include <cstdint>

// SearchState flags.
inline constexpr std::uint32_t SEARCH_DOTS_PENDING = 0x1;  // the pattern matches all; "." and ".." to give
inline constexpr std::uint32_t SEARCH_DOT_GIVEN = 0x2;
inline constexpr std::uint32_t SEARCH_RESUME_BY_INDEX = 0x4;
inline constexpr std::uint32_t SEARCH_GIVE_CURRENT = 0x8;  // the current host record comes first next time

inline constexpr std::uint16_t kSearchEntriesPerReply = 128;
inline constexpr std::uint32_t SL_RETURN_SINGLE_ENTRY = 0x02;

// What a directory handle keeps between its queries.
struct SearchState : HandleObject {
  std::uint32_t searchId = 0;  // the connection manager's search handle
  std::uint32_t flags = 0;
  std::uint32_t resumeIndex = 0;  // the file index of the last host record given
  PiBsString resumeName;          // the name of the last host record given
  PiBsString pattern;
};

// What one query asks for.
struct DirectoryQuery {
  std::uint32_t infoClass;
  std::uint32_t length;
  std::uint8_t flags;
};

// IRP_MJ_DIRECTORY_CONTROL.
std::uint16_t ntDirectoryControl(NtRequest& request);
// The first query of a directory handle; a listing that gives nothing is closed at once.
std::uint16_t startSearch(NtRequest& request, const DirectoryQuery& query);
// A later query; 18 (no more files) without a state.
std::uint16_t continueSearch(NtRequest& request, SearchState* state, const DirectoryQuery& query);
// Packs records from entry (the current record) on into the data buffer; *count := records
// written. SERVICE_RECORD_OVERFLOW when not even the first fits (it is kept for the next
// query); 18 when the listing ended before any record.
std::uint16_t fillDirectoryRecords(NtRequest& request, SearchState& state, PiBsAttr& entry, const DirectoryQuery& query,
                                   std::uint32_t* count);
