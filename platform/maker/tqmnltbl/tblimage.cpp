// Conversion-table images: single-byte tables (byte or 16-bit entries) and double-byte tables
// (single-byte section, lead and trail indexes, matrix), filled from iconv.
#include "tblimage.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include <hvxbyteorder.h>

#include "iconvpage.h"
#include "pinlcp.h"
#include "pinltbl.h"

namespace tqmnltbl {
namespace {

constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;

// Header fields are little-endian; 16-bit values of the sections stand in output order (most
// significant byte first).
void putU32(std::vector<unsigned char>& image, std::size_t at, std::uint32_t v) {
  hvx::byteorder::putLe32(image.data(), at, v);
}
void putU16(std::vector<unsigned char>& image, std::size_t at, std::uint16_t v) {
  hvx::byteorder::putLe16(image.data(), at, v);
}
void putOut16(unsigned char* at, std::uint16_t v) { hvx::byteorder::putBe16(at, 0, v); }

bool isHost(int cp) { return PiNlSetOfCodePages::getCPSubType(cp) == PiNlCodePage::SUBTYPE_HOST; }

// The bytes of one character of a mixed or 16-bit page as iconv wants them: a host
// double-byte pair is bracketed with shift-out and shift-in.
Bytes sourceBytes(int cp, unsigned char lead, unsigned char trail) {
  if (isHost(cp)) return Bytes{SO, lead, trail, SI};
  return Bytes{lead, trail};
}

// What a target page writes for one code unit: one byte, or a pair (shift codes taken off).
struct Encoded {
  int size = 0;  // 0 none, 1 single byte, 2 pair
  unsigned char b[2] = {0, 0};
};

Encoded encodeOne(IconvPage& page, int cp, std::uint16_t unit) {
  Encoded e;
  std::optional<Bytes> out = page.encode(unit);
  if (!out) return e;
  const Bytes& o = *out;
  if (isHost(cp) && o.size() == 4 && o[0] == SO && o[3] == SI) {
    e.size = 2;
    e.b[0] = o[1];
    e.b[1] = o[2];
  } else if (o.size() == 2 && PiNlSetOfCodePages::getCPType(cp) != PiNlCodePage::SINGLE_BYTE && !isHost(cp)) {
    e.size = 2;
    e.b[0] = o[0];
    e.b[1] = o[1];
  } else if (o.size() == 1 && (!isHost(cp) || (o[0] != SO && o[0] != SI))) {
    e.size = 1;
    e.b[0] = o[0];
  }
  return e;
}

std::vector<unsigned char> singleToSingle(IconvPage& from, IconvPage& to) {
  std::vector<unsigned char> image(NL_TBL_MIN_SINGLE_TO_SINGLE, 0);
  putU32(image, 0, static_cast<std::uint32_t>(image.size()));
  unsigned char* entries = image.data() + NL_TBL_SINGLE_ENTRIES;
  for (int b = 0; b < 256; ++b) {
    std::optional<std::uint16_t> u = from.decode(Bytes{static_cast<unsigned char>(b)});
    std::optional<Bytes> out;
    if (u) out = to.encode(*u);
    entries[b] = (out && out->size() == 1) ? (*out)[0] : entries[0];  // entry of 0x00 marks a substitution
  }
  return image;
}

std::vector<unsigned char> singleTo16(IconvPage& from) {
  std::vector<unsigned char> image(NL_TBL_MIN_SINGLE_TO_16, 0);
  putU32(image, 0, static_cast<std::uint32_t>(image.size()));
  unsigned char* entries = image.data() + NL_TBL_SINGLE_ENTRIES;
  for (int b = 0; b < 256; ++b) {
    std::optional<std::uint16_t> u = from.decode(Bytes{static_cast<unsigned char>(b)});
    if (u) {
      putOut16(entries + 2 * b, *u);
    } else {
      entries[2 * b] = entries[0];
      entries[2 * b + 1] = entries[1];
    }
  }
  return image;
}

// The header and indexes shared by every double-byte table.
std::vector<unsigned char> doubleHeader(std::size_t rows, std::size_t columns, std::uint16_t dbSub,
                                        std::uint16_t dbSub2) {
  std::vector<unsigned char> image(NL_TBL_MATRIX + 2 * rows * columns, 0);
  putU32(image, 0, static_cast<std::uint32_t>(image.size()));
  putU16(image, NL_TBL_COLUMNS, static_cast<std::uint16_t>(columns));
  putU16(image, NL_TBL_DBSUB, dbSub);
  putU16(image, NL_TBL_DBSUB2, dbSub2);
  std::memset(image.data() + NL_TBL_LEAD_INDEX, 0xFF, 512);
  return image;
}

// A double-byte table with a row per lead byte and a column per trail byte of the source page
// s, its indexes filled and its substitution characters taken from the target page t.
std::vector<unsigned char> indexedTable(const PiNlDbcsCodePage& s, const PiNlDbcsCodePage& t) {
  const std::size_t rows = static_cast<std::size_t>(s.getLeadByteCount());
  const std::size_t columns = static_cast<std::size_t>(s.getTrailByteCount());
  std::vector<unsigned char> image = doubleHeader(rows, columns, t.getSubstitutionChar1(), t.getSubstitutionChar2());
  s.buildByteIndexTable(reinterpret_cast<char*>(image.data() + NL_TBL_LEAD_INDEX), 1);
  s.buildByteIndexTable(reinterpret_cast<char*>(image.data() + NL_TBL_TRAIL_INDEX), 2);
  return image;
}

// Every (lead, trail) pair of the page in matrix order, two bytes each.
std::vector<char> codePoints(const PiNlDbcsCodePage& page) {
  std::vector<char> points(static_cast<std::size_t>(page.getTableSize()));
  page.enumerateCodePoints(points.data(), page.getTableSize(), 0);
  return points;
}

// Mixed (PC or host) to mixed of the other kind, or to 16-bit text.
std::vector<unsigned char> mixedTable(int src, int tgt, IconvPage& from, IconvPage& to) {
  const PiNlDbcsCodePage* s = PiNlSetOfCodePages::find(src);
  const PiNlDbcsCodePage* t = PiNlSetOfCodePages::find(tgt);
  const bool wideTarget = PiNlSetOfCodePages::getCPType(tgt) == PiNlCodePage::UNICODE16;
  const std::uint16_t dbSub = t->getSubstitutionChar1();
  std::vector<unsigned char> image = indexedTable(*s, *t);
  const unsigned char* lead = image.data() + NL_TBL_LEAD_INDEX;

  // Single-byte section: bytes that are not lead bytes (a host page's single-byte half is
  // everything but the shift codes).
  unsigned char* single = image.data() + NL_TBL_SINGLE_MAP;
  const bool hostSource = isHost(src);
  for (int b = 0; b < 256; ++b) {
    const bool isSingle = hostSource ? (b != SO && b != SI) : lead[b] == 0xFF;
    std::optional<std::uint16_t> u;
    if (isSingle) u = from.decode(Bytes{static_cast<unsigned char>(b)});
    if (wideTarget) {
      putOut16(single + 2 * b, u ? *u : dbSub);
    } else {
      Encoded e;
      if (u) e = encodeOne(to, tgt, *u);
      single[b] = e.size == 1 ? e.b[0] : single[0];
    }
  }

  // Matrix, in the order of the code points.
  const std::vector<char> points = codePoints(*s);
  unsigned char* matrix = image.data() + NL_TBL_MATRIX;
  for (std::size_t k = 0; k < points.size() / 2; ++k) {
    const unsigned char l = static_cast<unsigned char>(points[2 * k]);
    const unsigned char r = static_cast<unsigned char>(points[2 * k + 1]);
    std::optional<std::uint16_t> u = from.decode(sourceBytes(src, l, r));
    unsigned char* entry = matrix + 2 * k;
    if (wideTarget) {
      putOut16(entry, u ? *u : dbSub);
      continue;
    }
    Encoded e;
    if (u) e = encodeOne(to, tgt, *u);
    if (e.size == 2) {
      entry[0] = e.b[0];
      entry[1] = e.b[1];
    } else {
      putOut16(entry, dbSub);
    }
  }
  return image;
}

// 16-bit text to mixed: rows by the first byte of a code unit, a column for every second byte.
std::vector<unsigned char> wideToMixed(int src, int tgt, IconvPage& to) {
  const PiNlDbcsCodePage* s = PiNlSetOfCodePages::find(src);
  const PiNlDbcsCodePage* t = PiNlSetOfCodePages::find(tgt);
  const std::uint16_t dbSub = t->getSubstitutionChar1();
  std::vector<unsigned char> image = indexedTable(*s, *t);

  // Single-byte section: the code unit of each single byte of the target, searched for code
  // units whose first byte has no row.
  char targetLead[256];
  t->buildByteIndexTable(targetLead, 1);
  unsigned char* single = image.data() + NL_TBL_SINGLE_MAP;
  IconvPage back(tgt);
  for (int b = 0; b < 256; ++b) {
    const bool isSingle = isHost(tgt) ? (b != SO && b != SI) : static_cast<unsigned char>(targetLead[b]) == 0xFF;
    std::optional<std::uint16_t> u;
    if (isSingle && back.ok()) u = back.decode(Bytes{static_cast<unsigned char>(b)});
    putOut16(single + 2 * b, u ? *u : 0);
  }

  const std::vector<char> points = codePoints(*s);
  unsigned char* matrix = image.data() + NL_TBL_MATRIX;
  for (std::size_t k = 0; k < points.size() / 2; ++k) {
    const std::uint16_t unit = static_cast<std::uint16_t>(static_cast<unsigned char>(points[2 * k]) << 8 |
                                                          static_cast<unsigned char>(points[2 * k + 1]));
    Encoded e = encodeOne(to, tgt, unit);
    unsigned char* entry = matrix + 2 * k;
    if (e.size == 1) {
      entry[0] = 0;  // a single-byte result
      entry[1] = e.b[0];
    } else if (e.size == 2) {
      entry[0] = e.b[0];
      entry[1] = e.b[1];
    } else {
      putOut16(entry, dbSub);
    }
  }
  return image;
}

// 16-bit to 16-bit: both Unicode CCSIDs are UTF-16, every pair is copied unchanged.
std::vector<unsigned char> wideToWide(int tgt) {
  const PiNlDbcsCodePage* t = PiNlSetOfCodePages::find(tgt);
  std::vector<unsigned char> image = doubleHeader(0, 256, t->getSubstitutionChar1(), t->getSubstitutionChar2());
  std::memset(image.data() + NL_TBL_LEAD_INDEX, 0xFE, 256);
  for (int b = 0; b < 256; ++b) image[NL_TBL_TRAIL_INDEX + b] = static_cast<unsigned char>(b);
  return image;
}

}  // namespace

std::vector<unsigned char> buildImage(int src, int tgt, std::string& why) {
  using CP = PiNlCodePage;
  const CP::CPType s = PiNlSetOfCodePages::getCPType(src);
  const CP::CPType t = PiNlSetOfCodePages::getCPType(tgt);
  if (src == tgt) {
    why = "source and target are the same code page";
    return {};
  }
  IconvPage from(src);
  IconvPage to(tgt);
  if (!from.ok()) {
    why = "code page " + std::to_string(src) + " is not available";
    return {};
  }
  if (!to.ok()) {
    why = "code page " + std::to_string(tgt) + " is not available";
    return {};
  }
  if (s == CP::SINGLE_BYTE && t == CP::SINGLE_BYTE) return singleToSingle(from, to);
  if (s == CP::SINGLE_BYTE && t == CP::UNICODE16) return singleTo16(from);
  if (s == CP::DOUBLE_BYTE && t == CP::UNICODE16) return mixedTable(src, tgt, from, to);
  if (s == CP::DOUBLE_BYTE && t == CP::DOUBLE_BYTE &&
      PiNlSetOfCodePages::getCPSubType(src) != PiNlSetOfCodePages::getCPSubType(tgt)) {
    return mixedTable(src, tgt, from, to);
  }
  if (s == CP::UNICODE16 && t == CP::DOUBLE_BYTE) return wideToMixed(src, tgt, to);
  if (s == CP::UNICODE16 && t == CP::UNICODE16) return wideToWide(tgt);
  why = "no table converts code page " + std::to_string(src) + " to " + std::to_string(tgt);
  return {};
}

}  // namespace tqmnltbl
