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
  std::ifstream in(file, std::ios::binary);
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
  return out;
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
