// The trace facility's storage: the trace file of records and the shared mask words, as read
// by the dump tool and by tests, and written by the facility itself.
//
// Trace file "<root>/trace/trace.bin": records appended one write each, little-endian:
//   u16 magic 0x5254, u16 header size (40), u32 record size (header + data),
//   u64 time (ns since 1970, UTC), u32 process id, u32 thread id, u32 facility,
//   u32 component, u32 type (kind | point << 8), u32 data length, then the data.
// When the file passes its size limit it is renamed "trace.old" and a new one is begun.
// Mask file "<root>/trace/masks": 256 u32 words, one per component, mapped shared by every
// registered process, so a mask written by the tool takes effect at the next record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumtrace {

constexpr std::uint16_t RECORD_MAGIC = 0x5254;
constexpr std::uint16_t HEADER_SIZE = 40;
constexpr std::uint32_t MAX_DATA = 64 * 1024;      // longer data are cut to this
constexpr std::uint64_t FILE_LIMIT = 64ull << 20;  // then the file rolls over
constexpr std::uint32_t COMPONENTS = 256;

struct TraceRecord {
  std::uint64_t timeNs = 0;
  std::uint32_t pid = 0;
  std::uint32_t tid = 0;
  std::uint32_t facility = 0;
  std::uint32_t component = 0;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;

  std::uint32_t kind() const { return type & 0xFF; }
  std::uint32_t point() const { return type >> 8; }
  // The 32-bit value of a 4-byte record.
  std::optional<std::uint32_t> value() const;
};

std::filesystem::path traceFile();  // in the current workstation root
std::filesystem::path maskFile();

// Reads every well-formed record of a trace file; reading stops at the first damaged record.
std::vector<TraceRecord> readTraceFile(const std::filesystem::path& file);
// The same, saying what is wrong: false with error set when the file is missing, not a regular
// file or unreadable (records empty), or damaged (records hold those before the damage).
bool readTraceFile(const std::filesystem::path& file, std::vector<TraceRecord>& records, std::string& error);
// Every mask word without creating or changing the file (all zero when it is missing); false
// with error set when it is a link, not a regular file, unreadable or of another size.
bool readMaskFile(std::vector<std::uint32_t>& masks, std::string& error);

// The live mask word of a component in the current workstation root (0 when none is set).
std::uint32_t readMask(std::uint32_t component);
// Sets it; false when the mask file cannot be written (a link, not a regular file, another size).
bool writeMask(std::uint32_t component, std::uint32_t mask);

}  // namespace lumtrace
