// Reading the trace file and reading or writing the mask words.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <hvxbyteorder.h>

#include "hvxroot.h"
#include "lumtrace_store.h"
#include "maskmap.h"

namespace lumtrace {
namespace {

using hvx::byteorder::getLe32;

}  // namespace

std::optional<std::uint32_t> TraceRecord::value() const {
  if (data.size() != 4) return std::nullopt;
  return getLe32(data.data());
}

std::filesystem::path traceFile() { return hvx::workstationDir("trace") / "trace.bin"; }
std::filesystem::path maskFile() { return hvx::workstationDir("trace") / "masks"; }

std::vector<TraceRecord> readTraceFile(const std::filesystem::path& file) {
  std::vector<TraceRecord> out;
  std::string error;
  readTraceFile(file, out, error);
  return out;
}

bool readTraceFile(const std::filesystem::path& file, std::vector<TraceRecord>& out, std::string& error) {
  out.clear();
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(status)) {
    error = "there is no trace file " + file.string();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = file.string() + " is not a trace file (not a regular file)";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "the trace file " + file.string() + " cannot be read";
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  while (bytes.size() - pos >= HEADER_SIZE) {
    const std::uint8_t* h = bytes.data() + pos;
    std::uint16_t magic = hvx::byteorder::getLe16(h, 0);
    std::uint16_t hsize = hvx::byteorder::getLe16(h, 2);
    std::uint32_t size = getLe32(h, 4);
    if (magic != RECORD_MAGIC || hsize != HEADER_SIZE || size < HEADER_SIZE || size > bytes.size() - pos) break;
    std::uint32_t dlen = getLe32(h, 36);
    if (dlen != size - HEADER_SIZE) break;
    TraceRecord r;
    r.timeNs = hvx::byteorder::getLe64(h, 8);
    r.pid = getLe32(h, 16);
    r.tid = getLe32(h, 20);
    r.facility = getLe32(h, 24);
    r.component = getLe32(h, 28);
    r.type = getLe32(h, 32);
    r.data.assign(h + HEADER_SIZE, h + size);
    out.push_back(std::move(r));
    pos += size;
  }
  if (pos != bytes.size()) {
    error = "the trace file " + file.string() + " is damaged at byte " + std::to_string(pos) + " of " +
            std::to_string(bytes.size()) + "; " + std::to_string(out.size()) + " record(s) before it read";
    return false;
  }
  return true;
}

bool readMaskFile(std::vector<std::uint32_t>& masks, std::string& error) {
  masks.assign(COMPONENTS, 0);
  const std::filesystem::path file = maskFile();
  std::error_code ec;
  auto status = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(status)) return true;  // nothing set yet
  if (!std::filesystem::is_regular_file(status)) {
    error = "the mask file " + file.string() + " is not a regular file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    error = "the mask file " + file.string() + " cannot be read";
    return false;
  }
  if (bytes.size() != COMPONENTS * sizeof(std::uint32_t)) {
    error = "the mask file " + file.string() + " is damaged: " + std::to_string(bytes.size()) + " bytes, not " +
            std::to_string(COMPONENTS * sizeof(std::uint32_t));
    return false;
  }
  for (std::uint32_t c = 0; c < COMPONENTS; ++c) masks[c] = getLe32(bytes.data(), 4 * c);
  return true;
}

std::uint32_t readMask(std::uint32_t component) {
  if (component >= COMPONENTS) return 0;
  MaskMap map(maskFile());
  return map.words() ? __atomic_load_n(&map.words()[component], __ATOMIC_RELAXED) : 0;
}

bool writeMask(std::uint32_t component, std::uint32_t mask) {
  if (component >= COMPONENTS) return false;
  MaskMap map(maskFile());
  if (!map.words()) return false;
  __atomic_store_n(&map.words()[component], mask, __ATOMIC_RELAXED);
  return true;
}

}  // namespace lumtrace
