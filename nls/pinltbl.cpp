// PiNlConversionTable: one conversion-table file, its name, its image and the checks that keep
// a converter inside the image.
#include "pinltbl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <hvxbyteorder.h>

#include "pinlcp.h"
#include "pinlplat.h"

namespace {

constexpr std::size_t kMaxPath = 80;  // a full path must be shorter

bool isHex4(const char* s) {
  for (int k = 0; k < 4; ++k) {
    if (std::isxdigit(static_cast<unsigned char>(s[k])) == 0) return false;
  }
  return true;
}

// The smallest image the layout of a pair needs.
int smallestImage(int src, int tgt) {
  const PiNlCodePage::CPType s = PiNlSetOfCodePages::getCPType(src);
  const PiNlCodePage::CPType t = PiNlSetOfCodePages::getCPType(tgt);
  if (s == PiNlCodePage::SINGLE_BYTE && t == PiNlCodePage::SINGLE_BYTE) return NL_TBL_MIN_SINGLE_TO_SINGLE;
  if (s == PiNlCodePage::SINGLE_BYTE && t == PiNlCodePage::UNICODE16) return NL_TBL_MIN_SINGLE_TO_16;
  return NL_TBL_MIN_DOUBLE;
}

}  // namespace

const int PiNlConversionTable::ConversionTableHeaderOffset = NL_TBL_SINGLE_ENTRIES;

PiNlConversionTable::PiNlConversionTable(int src, int tgt) : sourceCP(src), targetCP(tgt) { deriveName(); }

PiNlConversionTable::PiNlConversionTable(const char* name) {
  if (name != nullptr) {
    std::strncpy(fileName, name, sizeof fileName - 1);
    fileName[sizeof fileName - 1] = '\0';
  }
  if (std::strlen(fileName) >= 8 && exist() != 0) {
    sourceCP = deriveCodepage(fileName);
    targetCP = deriveCodepage(fileName + 4);
  }
}

PiNlConversionTable::PiNlConversionTable(const PiNlConversionTable& other)
    : sourceCP(other.sourceCP), targetCP(other.targetCP), length(other.length), loadCount(other.loadCount) {
  std::memcpy(fileName, other.fileName, sizeof fileName);
  if (other.image != nullptr && other.length > 0) {
    image = std::make_unique<unsigned char[]>(static_cast<std::size_t>(other.length));
    std::memcpy(image.get(), other.image.get(), static_cast<std::size_t>(other.length));
  }
  checked.store(other.checked.load());
  valid.store(other.valid.load());
}

PiNlConversionTable::~PiNlConversionTable() = default;

std::uint32_t PiNlConversionTable::operator==(const PiNlConversionTable& other) const {
  return sourceCP == other.sourceCP && targetCP == other.targetCP ? 1 : 0;
}

void PiNlConversionTable::deriveName() {
  // Code pages are 1 to 65535, so each takes exactly four digits; others get no name.
  if (sourceCP < 0 || sourceCP > 0xFFFF || targetCP < 0 || targetCP > 0xFFFF) {
    fileName[0] = '\0';
    return;
  }
  std::snprintf(fileName, sizeof fileName, "%04x%04x.TBL", static_cast<unsigned>(sourceCP),
                static_cast<unsigned>(targetCP));
}

int PiNlConversionTable::deriveCodepage(const char* hex4) {
  if (hex4 == nullptr || !isHex4(hex4)) return 0;
  char digits[5] = {hex4[0], hex4[1], hex4[2], hex4[3], '\0'};
  return static_cast<int>(std::strtol(digits, nullptr, 16));
}

void PiNlConversionTable::setTblPtr(unsigned char* p, int len) {
  image.reset(p);
  length = len;
  checked.store(0);
  valid.store(0);
}

std::string PiNlConversionTable::fullPath(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  std::string path = pinl::tableDirectory();
  if (path.empty()) return {};
  if (path.back() != '/') path += '/';
  path += name;
  if (path.size() >= kMaxPath) return {};
  return path;
}

std::uint32_t PiNlConversionTable::exist() const {
  const std::string path = fullPath(fileName);
  if (path.empty()) return 0;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? 1 : 0;
}

std::uint32_t PiNlConversionTable::load() {
  if (loadCount > 0) {
    ++loadCount;
    return 1;
  }
  const std::string path = fullPath(fileName);
  if (path.empty()) return 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;

  bool ok = false;
  unsigned char head[4];
  long fileSize = -1;
  if (std::fread(head, 1, 4, f) == 4 && std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
  const std::uint32_t declared = hvx::byteorder::getLe32(head);
  // The length field is checked against the layout and the file before anything is allocated.
  if (fileSize >= 0 && declared >= static_cast<std::uint32_t>(smallestImage(sourceCP, targetCP)) &&
      declared <= static_cast<unsigned long>(fileSize) && declared <= 0x7FFFFFFFu && std::fseek(f, 0, SEEK_SET) == 0) {
    auto data = std::make_unique<unsigned char[]>(declared);
    if (std::fread(data.get(), 1, declared, f) == declared) {
      setTblPtr(data.release(), static_cast<int>(declared));
      ok = true;
    }
  }
  std::fclose(f);
  if (!ok) {
    setTblPtr(nullptr, 0);
    return 0;
  }
  ++loadCount;
  return 1;
}

std::uint32_t PiNlConversionTable::unload() { return 1; }

bool PiNlConversionTable::fits(Layout layout) const {
  const std::uint32_t bit = 1u << layout;
  if ((checked.load(std::memory_order_acquire) & bit) == 0) {
    if (check(layout)) valid.fetch_or(bit, std::memory_order_relaxed);
    checked.fetch_or(bit, std::memory_order_release);
  }
  return (valid.load(std::memory_order_relaxed) & bit) != 0;
}

bool PiNlConversionTable::check(Layout layout) const {
  const unsigned char* p = image.get();
  if (p == nullptr) return false;
  switch (layout) {
    case LAYOUT_SINGLE_TO_SINGLE: return length >= NL_TBL_MIN_SINGLE_TO_SINGLE;
    case LAYOUT_SINGLE_TO_16: return length >= NL_TBL_MIN_SINGLE_TO_16;
    default: break;
  }
  if (length < NL_TBL_MIN_DOUBLE) return false;
  const std::uint64_t columns = hvx::byteorder::getLe16(p, NL_TBL_COLUMNS);
  std::uint64_t rowsUsed = 0;
  std::uint64_t columnsUsed = 0;
  for (int b = 0; b < 256; ++b) {
    const unsigned lead = p[NL_TBL_LEAD_INDEX + b];
    if (lead != 0xFF && !(layout == LAYOUT_16_TO_16 && lead == 0xFE) && lead + 1u > rowsUsed) rowsUsed = lead + 1u;
    const unsigned trail = p[NL_TBL_TRAIL_INDEX + b];
    // For a 16-bit source every trail value, 0xFF included, is a column.
    if ((trail != 0xFF || layout != LAYOUT_DOUBLE) && trail + 1u > columnsUsed) columnsUsed = trail + 1u;
  }
  if (rowsUsed == 0) return true;
  return columnsUsed <= columns && NL_TBL_MATRIX + 2 * rowsUsed * columns <= static_cast<std::uint64_t>(length);
}
