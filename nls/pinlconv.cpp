// PiNlConverter: binding to a pair, dispatch, error recording, padding and the single-byte
// routines.
#include "pinlconv.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <hvxbyteorder.h>

#include "pinlcp.h"
#include "pinlplat.h"
#include "pinltbl.h"
#include "tqmnl.h"
#include "xelvlog.h"

namespace {

MessageLogging nlLog(130, "pinlconv");

using CP = PiNlCodePage;

void logPair(std::uint32_t message, std::uint32_t line, std::int32_t s, std::int32_t t) {
  nlLog.LogMessage(message, line, "SS", std::to_string(s), std::to_string(t));
}

// The way a bound pair reads its table, or nothing when the pair has no routine.
std::optional<PiNlConversionTable::Layout> layoutOf(std::int32_t s, std::int32_t t) {
  const CP::CPType a = PiNlSetOfCodePages::getCPType(s);
  const CP::CPType b = PiNlSetOfCodePages::getCPType(t);
  if (a == CP::SINGLE_BYTE && b == CP::SINGLE_BYTE) return PiNlConversionTable::LAYOUT_SINGLE_TO_SINGLE;
  if ((a == CP::SINGLE_BYTE && b == CP::UNICODE16) || (a == CP::UNICODE16 && b == CP::SINGLE_BYTE)) {
    return PiNlConversionTable::LAYOUT_SINGLE_TO_16;
  }
  if (a == CP::DOUBLE_BYTE && b != CP::SINGLE_BYTE) return PiNlConversionTable::LAYOUT_DOUBLE;
  if (a == CP::UNICODE16 && b == CP::DOUBLE_BYTE) return PiNlConversionTable::LAYOUT_DOUBLE_FROM_16;
  if (a == CP::UNICODE16 && b == CP::UNICODE16) return PiNlConversionTable::LAYOUT_16_TO_16;
  return std::nullopt;
}

// The pair a table converts as the converter uses it.
void boundPair(const PiNlConversionTable& table, std::uint32_t reverse, std::int32_t& s, std::int32_t& t) {
  s = table.getSourceCP();
  t = table.getTargetCP();
  if (reverse != 0) std::swap(s, t);
}

// For each 16-bit value of a single-byte-to-16-bit table, the smallest byte that maps to it
// plus one (0: none); built once per table image.
class ReverseIndex {
 public:
  const std::uint16_t* get(const PiNlConversionTable* table) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : entries_) {
      if (e.table == table && e.image == table->getTblPtr()) return e.index.get();
    }
    Entry e{table, table->getTblPtr(), std::make_unique<std::uint16_t[]>(65536)};
    const unsigned char* entries = table->getTblPtr() + PiNlConversionTable::ConversionTableHeaderOffset;
    for (int k = 255; k >= 0; --k) {
      e.index[hvx::byteorder::getBe16(entries, 2 * k)] = static_cast<std::uint16_t>(k + 1);
    }
    entries_.push_back(std::move(e));
    return entries_.back().index.get();
  }

 private:
  struct Entry {
    const PiNlConversionTable* table;
    const unsigned char* image;
    std::unique_ptr<std::uint16_t[]> index;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

ReverseIndex& reverseIndex() {
  static ReverseIndex index;
  return index;
}

}  // namespace

PiNlConverter::PiNlConverter() = default;
PiNlConverter::~PiNlConverter() = default;

PiNlConversionTable* PiNlConverter::getConvTable(std::int32_t src, std::int32_t tgt) {
  return PiNlTableCache::process().findOrBuild(src, tgt);
}

int PiNlConverter::preLoad(std::int32_t src, std::int32_t tgt, std::uintptr_t& tableOut) {
  tableOut = 0;
  if (src == 0) src = pinl::oemCodePage();
  if (tgt == 0) tgt = pinl::oemCodePage();
  reverseTable = 0;
  if (src == tgt) {
    sameCodePage = 1;
    table = nullptr;
    return NL_OK;
  }
  sameCodePage = 0;
  // Table names hold each code page in four hex digits.
  if (src < 1 || src > 0xFFFF || tgt < 1 || tgt > 0xFFFF) {
    table = nullptr;
    logPair(500, __LINE__, src, tgt);
    return NL_NO_TABLE;
  }
  const CP::CPType s = PiNlSetOfCodePages::getCPType(src);
  const CP::CPType t = PiNlSetOfCodePages::getCPType(tgt);
  PiNlConversionTable* found = nullptr;
  if (s == CP::UNICODE16 && t == CP::SINGLE_BYTE) {
    found = getConvTable(tgt, src);
    reverseTable = 1;
  } else {
    if (s == CP::SINGLE_BYTE && t == CP::DOUBLE_BYTE) tgt = PiNlSetOfCodePages::getSbcsCodePage(tgt);
    found = getConvTable(src, tgt);
  }
  table = found;
  tableOut = reinterpret_cast<std::uintptr_t>(found);
  if (found != nullptr && found->getTblPtr() != nullptr) {
    std::int32_t a = 0;
    std::int32_t b = 0;
    boundPair(*found, reverseTable, a, b);
    const std::optional<PiNlConversionTable::Layout> layout = layoutOf(a, b);
    if (!layout || found->fits(*layout)) return NL_OK;
  }
  logPair(500, __LINE__, src, tgt);
  return NL_NO_TABLE;
}

unsigned PiNlConverter::convert(std::int32_t src, std::int32_t tgt, const unsigned char* source, unsigned char* target,
                                int srcLen, int tgtLen, std::uint32_t* errCount, std::uint32_t* firstErr,
                                std::uint32_t* required) {
  std::uintptr_t bound = 0;
  const int rc = preLoad(src, tgt, bound);
  if (rc != 0) return static_cast<unsigned>(rc);
  return convert(source, target, srcLen, tgtLen, errCount, firstErr, required);
}

unsigned PiNlConverter::convert(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  // A negative length (for instance an unsigned length above 2 GB) or a missing buffer is
  // refused before anything is touched.
  if (srcLen < 0 || tgtLen < 0 || (source == nullptr && srcLen > 0) || (target == nullptr && tgtLen > 0)) {
    nlLog.LogMessage(519, __LINE__, "S", std::to_string(NL_NULL_POINTER));
    return NL_NULL_POINTER;
  }
  errorTracking = (errCount != nullptr && firstErr != nullptr && required != nullptr) ? 1 : 0;
  if (errorTracking != 0) {
    *errCount = 0;
    *firstErr = 0;
    *required = 0;
  }
  if (sameCodePage != 0) {
    if (errCount != nullptr) *errCount = 0;
    if (firstErr != nullptr) *firstErr = 0;
    return straightCopy(source, target, srcLen, tgtLen, required);
  }
  if (table == nullptr) {
    nlLog.LogMessage(502, __LINE__);
    return NL_CONVERTER_WITHOUT_TABLE;
  }
  std::int32_t s = 0;
  std::int32_t t = 0;
  boundPair(*table, reverseTable, s, t);
  const std::optional<PiNlConversionTable::Layout> layout = layoutOf(s, t);
  if (table->getTblPtr() != nullptr && layout && !table->fits(*layout)) {
    logPair(500, __LINE__, s, t);
    return NL_NO_TABLE;
  }
  const CP::CPType a = PiNlSetOfCodePages::getCPType(s);
  const CP::CPType b = PiNlSetOfCodePages::getCPType(t);
  if (a == CP::SINGLE_BYTE && b == CP::SINGLE_BYTE) {
    return convertSBCStoSBCS(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if (a == CP::SINGLE_BYTE && b == CP::UNICODE16) {
    return convertSBCStoUNICODE(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if (a == CP::UNICODE16 && b == CP::SINGLE_BYTE) {
    return convertUNICODEtoSBCS(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if ((a == CP::DOUBLE_BYTE || a == CP::UNICODE16) && (b == CP::DOUBLE_BYTE || b == CP::UNICODE16)) {
    return convertDBCStoDBCS(s, t, source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  logPair(500, __LINE__, s, t);
  return NL_NO_TABLE;
}

unsigned PiNlConverter::setSISO(std::uint32_t v) {
  siso = v != 0 ? 1 : 0;
  return 0;
}

unsigned PiNlConverter::setPad(std::uint32_t n, const char* pad) {
  padLength = static_cast<std::uint16_t>(n < 2 ? n : 2);
  if (pad != nullptr && padLength > 0) {
    padBytes[0] = pad[0];
    if (padLength > 1) padBytes[1] = pad[1];
  } else if (pad == nullptr) {
    padLength = 0;
  }
  return 0;
}

unsigned PiNlConverter::getPad(std::uint32_t* n, char* pad) const {
  if (n != nullptr) *n = padLength;
  if (pad != nullptr) {
    for (int k = 0; k < padLength; ++k) pad[k] = padBytes[k];
  }
  return 0;
}

void PiNlConverter::setErrorValues(std::uint32_t index, unsigned& result, std::uint32_t* errCount,
                                   std::uint32_t* firstErr) const {
  if (errorTracking != 0) {
    if (*errCount == 0) *firstErr = index;
    *errCount += 1;
  }
  result = NL_SUBSTITUTED;
}

unsigned PiNlConverter::splitCharacter(int index, bool overflow, std::int64_t produced, std::uint32_t* errCount,
                                       std::uint32_t* firstErr, std::uint32_t* required) const {
  unsigned result = NL_OK;
  setErrorValues(static_cast<std::uint32_t>(index), result, errCount, firstErr);
  if (required != nullptr) *required = static_cast<std::uint32_t>(produced);
  return overflow ? NL_BUFFER_TOO_SMALL : NL_SPLIT_CHARACTER;
}

void PiNlConverter::padTarget(unsigned char* at, int room) const {
  if (room <= 0) return;
  if (padLength == 1) {
    std::memset(at, static_cast<unsigned char>(padBytes[0]), static_cast<std::size_t>(room));
  } else if (padLength == 2) {
    for (int k = 0; k + 1 < room; k += 2) {
      at[k] = static_cast<unsigned char>(padBytes[0]);
      at[k + 1] = static_cast<unsigned char>(padBytes[1]);
    }
  }
}

const unsigned char* PiNlConverter::singleByteEntries(std::uint32_t line) const {
  if (table == nullptr || table->getTblPtr() == nullptr) {
    nlLog.LogMessage(519, line, "S", std::to_string(NL_NULL_POINTER));
    return nullptr;
  }
  return table->getTblPtr() + PiNlConversionTable::ConversionTableHeaderOffset;
}

unsigned PiNlConverter::straightCopy(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                     std::uint32_t* required) {
  if (required != nullptr) *required = static_cast<std::uint32_t>(srcLen);
  if (tgtLen < srcLen) return NL_BUFFER_TOO_SMALL;
  if (srcLen > 0) std::memmove(target, source, static_cast<std::size_t>(srcLen));
  return NL_OK;
}

unsigned PiNlConverter::convertSBCStoSBCS(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                          std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  if (tgtLen < srcLen) {
    if (required != nullptr) *required = static_cast<std::uint32_t>(srcLen);
    return NL_BUFFER_TOO_SMALL;
  }
  const unsigned char* map = singleByteEntries(__LINE__);
  if (map == nullptr) return NL_NO_TABLE;
  const unsigned char mark = map[0];
  unsigned result = NL_OK;
  // The entry of 0x00 marks a substitution; a real NUL converts to it without counting.
  for (int i = 0; i < srcLen; ++i) {
    const unsigned char c = source[i];
    const unsigned char v = map[c];
    target[i] = v;
    if (__builtin_expect(v == mark, 0) && c != 0)
      setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
  }
  if (tgtLen > srcLen && padLength != 0) {
    std::memset(target + srcLen, static_cast<unsigned char>(padBytes[0]), static_cast<std::size_t>(tgtLen - srcLen));
  }
  if (required != nullptr) *required = static_cast<std::uint32_t>(srcLen);
  return result;
}

unsigned PiNlConverter::convertSBCStoUNICODE(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                             std::uint32_t* errCount, std::uint32_t* firstErr,
                                             std::uint32_t* required) {
  const std::int64_t needed = 2 * static_cast<std::int64_t>(srcLen);
  if (tgtLen < needed) {
    if (required != nullptr) *required = static_cast<std::uint32_t>(needed);
    return NL_BUFFER_TOO_SMALL;
  }
  const unsigned char* map = singleByteEntries(__LINE__);
  if (map == nullptr) return NL_NO_TABLE;
  const unsigned char m0 = map[0];
  const unsigned char m1 = map[1];
  unsigned result = NL_OK;
  for (int i = 0; i < srcLen; ++i) {
    const unsigned char c = source[i];
    const unsigned char* e = map + 2 * c;
    target[2 * i] = e[0];
    target[2 * i + 1] = e[1];
    if (__builtin_expect(e[0] == m0 && e[1] == m1, 0) && c != 0) {
      setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
    }
  }
  padTarget(target + needed, tgtLen - static_cast<int>(needed));
  if (required != nullptr) *required = static_cast<std::uint32_t>(needed);
  return result;
}

unsigned PiNlConverter::convertUNICODEtoSBCS(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                                             std::uint32_t* errCount, std::uint32_t* firstErr,
                                             std::uint32_t* required) {
  const int n = srcLen / 2;
  if (tgtLen < n) {
    if (required != nullptr) *required = static_cast<std::uint32_t>(n);
    return NL_BUFFER_TOO_SMALL;
  }
  if (singleByteEntries(__LINE__) == nullptr) return NL_NO_TABLE;
  const std::uint16_t* index = reverseIndex().get(table);
  unsigned result = NL_OK;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t k = index[hvx::byteorder::getBe16(source, 2 * static_cast<std::size_t>(i))];
    if (k != 0) {
      target[i] = static_cast<unsigned char>(k - 1);
    } else {
      target[i] = 0x00;
      setErrorValues(static_cast<std::uint32_t>(2 * i), result, errCount, firstErr);
    }
  }
  // An odd last byte is half a character: reported, not dropped.
  if (srcLen % 2 != 0) return splitCharacter(srcLen - 1, false, n, errCount, firstErr, required);
  if (tgtLen > n && padLength != 0) {
    std::memset(target + n, static_cast<unsigned char>(padBytes[0]), static_cast<std::size_t>(tgtLen - n));
  }
  if (required != nullptr) *required = static_cast<std::uint32_t>(n);
  return result;
}

unsigned PiNlConverter::convertDBCStoDBCS(std::int32_t s, std::int32_t t, const unsigned char* source,
                                          unsigned char* target, int srcLen, int tgtLen, std::uint32_t* errCount,
                                          std::uint32_t* firstErr, std::uint32_t* required) {
  if (table == nullptr || table->getTblPtr() == nullptr) {
    logPair(500, __LINE__, s, t);
    return NL_NO_TABLE;
  }
  image = header = table->getTblPtr();
  singleByteMap = image + NL_TBL_SINGLE_MAP;
  leadIndex = image + NL_TBL_LEAD_INDEX;
  trailIndex = image + NL_TBL_TRAIL_INDEX;
  matrix = image + NL_TBL_MATRIX;
  const CP::CPSubType a = PiNlSetOfCodePages::getCPSubType(s);
  const CP::CPSubType b = PiNlSetOfCodePages::getCPSubType(t);
  if (a == CP::SUBTYPE_PC && b == CP::SUBTYPE_HOST) {
    return siso != 0 ? A2E(source, target, srcLen, tgtLen, errCount, firstErr, required)
                     : A2P(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if (a == CP::SUBTYPE_HOST && b == CP::SUBTYPE_PC) {
    return siso != 0 ? E2A(source, target, srcLen, tgtLen, errCount, firstErr, required)
                     : A2P(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if ((a == CP::SUBTYPE_PC || a == CP::SUBTYPE_HOST) && b == CP::SUBTYPE_UNICODE) {
    return A2U(a == CP::SUBTYPE_HOST && siso != 0, source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if (a == CP::SUBTYPE_UNICODE && b == CP::SUBTYPE_UNICODE) {
    return U2U(source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  if (a == CP::SUBTYPE_UNICODE) {
    return U2A(b == CP::SUBTYPE_HOST && siso != 0, source, target, srcLen, tgtLen, errCount, firstErr, required);
  }
  logPair(500, __LINE__, s, t);
  return NL_NO_TABLE;
}
