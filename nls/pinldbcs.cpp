// The double-byte routines of PiNlConverter: PC mixed to host mixed (A2E), host mixed to PC
// mixed (E2A), pure double-byte pairs (A2P), mixed to Unicode (A2U), Unicode to mixed (U2A) and
// Unicode to Unicode (U2U). Each is one pass over the source with table lookups only.
#include <cstring>

#include <hvxbyteorder.h>

#include "pinlconv.h"
#include "pinlout.h"
#include "pinltbl.h"
#include "tqmnl.h"

namespace {

constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;
constexpr unsigned char NONE = 0xFF;
constexpr unsigned char COPY = 0xFE;

// dbSub and dbSub2 are little-endian header words; they are compared and written high byte first.
struct Subs {
  unsigned char hi, lo, hi2, lo2;
  explicit Subs(const unsigned char* header)
      : hi(header[NL_TBL_DBSUB + 1]),
        lo(header[NL_TBL_DBSUB]),
        hi2(header[NL_TBL_DBSUB2 + 1]),
        lo2(header[NL_TBL_DBSUB2]) {}
  bool isSubstitution(const unsigned char* v) const {
    return (v[0] == hi && v[1] == lo) || (v[0] == hi2 && v[1] == lo2);
  }
};

std::uint16_t columnsOf(const unsigned char* header) { return hvx::byteorder::getLe16(header, NL_TBL_COLUMNS); }

// entry(l, t): the two output bytes in matrix row l, column t.
const unsigned char* entryAt(const unsigned char* matrix, std::size_t columns, unsigned l, unsigned t) {
  return matrix + 2 * (l * columns + t);
}

// One double-byte character of a mixed source: dbSub for an invalid pair (v null; counted as a
// substitution when it is written), else its matrix entry v (counted when it is a substitution
// entry). Written when it fits; o counts it either way.
template <class Out, class OnError>
void pairItem(Out& out, const Subs& sub, const unsigned char* v, OnError error) {
  if (v == nullptr) {
    if (out.fits(2)) {
      out.put2(sub.hi, sub.lo);
      error();
    }
  } else {
    if (sub.isSubstitution(v)) error();
    if (out.fits(2)) out.put2(v[0], v[1]);
  }
  out.o += 2;
}

// Closes an open shift-out run before a split-character exit, when the shift-in still fits.
template <class Out>
void closeRun(Out& out, bool inDbcs) {
  if (inDbcs && !out.overflow && out.room >= 1) {
    out.put1(SI);
    out.o += 1;
  }
}

}  // namespace

unsigned PiNlConverter::finish(const Out& out, int index, unsigned result, std::uint32_t* errCount,
                               std::uint32_t* firstErr, std::uint32_t* required) const {
  if (out.stop || out.overflow) {
    setErrorValues(static_cast<std::uint32_t>(index), result, errCount, firstErr);
    result = NL_BUFFER_TOO_SMALL;
  }
  if (required != nullptr) *required = static_cast<std::uint32_t>(out.o);
  if (!out.stop && !out.overflow) padTarget(out.target + out.pos, out.room);
  return result;
}

unsigned PiNlConverter::A2E(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  const unsigned char sbSub = singleByteMap[0];
  Out out(target, tgtLen, errorTracking != 0);
  unsigned result = NL_OK;
  int i = 0;
  int len = srcLen;
  bool inDbcs = false;
  while (len > 0 && !out.stop) {
    const unsigned char c = source[i];
    const unsigned char l = leadIndex[c];
    if (l != NONE && len > 1) {
      const unsigned char t = trailIndex[source[i + 1]];
      if (!inDbcs) {
        inDbcs = true;
        out.item1(SO);
        if (out.stop) break;
      }
      const bool invalid = l == NONE || t == NONE;
      pairItem(out, sub, invalid ? nullptr : entryAt(matrix, columns, l, t),
               [&] { setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr); });
      i += 2;
      len -= 2;
    } else if (l != NONE) {
      // The source ends with a lead byte: an open double-byte run is still closed.
      closeRun(out, inDbcs);
      return splitCharacter(i, out.overflow, out.o, errCount, firstErr, required);
    } else {
      if (inDbcs) {
        inDbcs = false;
        out.item1(SI);
        if (out.stop) break;
      }
      if (out.fits(1)) {
        const unsigned char b = singleByteMap[c];
        out.put1(b);
        if (b == sbSub && c != 0) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
      }
      out.o += 1;
      i += 1;
      len -= 1;
    }
  }
  if (inDbcs && !out.stop) out.item1(SI);
  return finish(out, i, result, errCount, firstErr, required);
}

unsigned PiNlConverter::E2A(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  const unsigned char sbSub = singleByteMap[0];
  Out out(target, tgtLen, errorTracking != 0);
  unsigned result = NL_OK;
  int i = 0;
  int len = srcLen;
  bool dbcsMode = false;
  while (len > 0 && !out.stop && !out.overflow) {
    if (!dbcsMode) {
      while (len > 0 && source[i] != SO && out.room > 0) {
        const unsigned char c = source[i];
        const unsigned char b = singleByteMap[c];
        out.put1(b);
        if (b == sbSub && c != 0) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        out.o += 1;
        i += 1;
        len -= 1;
      }
      if (len > 0 && source[i] != SO) out.fits(1);  // the next byte does not fit
      dbcsMode = true;
    } else {
      while (len > 1 && source[i] != SI && out.room > 1) {
        const unsigned char l = leadIndex[source[i]];
        const unsigned char t = trailIndex[source[i + 1]];
        if (l == NONE || t == NONE) {
          out.put2(sub.hi, sub.lo);
          setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        } else {
          const unsigned char* v = entryAt(matrix, columns, l, t);
          out.put2(v[0], v[1]);
          if (sub.isSubstitution(v)) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        }
        out.o += 2;
        i += 2;
        len -= 2;
      }
      if (len == 1 && source[i] != SI && source[i] != SO) {
        // The source ends with the first byte of a pair.
        return splitCharacter(i, out.overflow, out.o, errCount, firstErr, required);
      }
      // A pair that does not fit ends the conversion; it never becomes a single byte.
      if (len > 1 && source[i] != SI) out.fits(2);
      dbcsMode = false;
    }
    if (len > 0 && (source[i] == SO || source[i] == SI)) {
      i += 1;
      len -= 1;
    }
  }
  if (len > 0) {
    setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
    setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
  }
  return finish(out, i, result, errCount, firstErr, required);
}

unsigned PiNlConverter::A2P(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  if (tgtLen < srcLen) {
    if (errorTracking != 0) *required = static_cast<std::uint32_t>(srcLen);
    return NL_BUFFER_TOO_SMALL;
  }
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  unsigned result = NL_OK;
  int i = 0;
  for (; i + 1 < srcLen; i += 2) {
    const unsigned char l = leadIndex[source[i]];
    const unsigned char t = trailIndex[source[i + 1]];
    if (l == NONE || t == NONE) {
      target[i] = sub.hi;
      target[i + 1] = sub.lo;
      setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
    } else {
      const unsigned char* v = entryAt(matrix, columns, l, t);
      target[i] = v[0];
      target[i + 1] = v[1];
      if (sub.isSubstitution(v)) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
    }
  }
  if (srcLen % 2 != 0) return splitCharacter(i, false, i, errCount, firstErr, required);
  if (required != nullptr) *required = static_cast<std::uint32_t>(i);
  if (srcLen < tgtLen) padTarget(target + i, tgtLen - srcLen);
  return result;
}

unsigned PiNlConverter::A2U(bool hostSource, const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  Out out(target, tgtLen, errorTracking != 0);
  unsigned result = NL_OK;
  int i = 0;
  int len = srcLen;
  bool dbcsMode = false;  // host source: between shift-out and shift-in
  while (len > 0 && !out.stop) {
    const unsigned char c = source[i];
    if (hostSource && (c == SO || c == SI)) {
      dbcsMode = c == SO;
      i += 1;
      len -= 1;
      continue;
    }
    const unsigned char l = hostSource && !dbcsMode ? NONE : leadIndex[c];
    const bool pair = hostSource ? dbcsMode : l != NONE;
    if (pair && len >= 2) {
      const unsigned char t = trailIndex[source[i + 1]];
      const bool invalid = l == NONE || t == NONE;
      pairItem(out, sub, invalid ? nullptr : entryAt(matrix, columns, l, t),
               [&] { setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr); });
      i += 2;
      len -= 2;
    } else if (pair) {
      return splitCharacter(i, out.overflow, out.o, errCount, firstErr, required);
    } else {
      if (out.fits(2)) {
        const unsigned char* v = singleByteMap + 2 * c;
        out.put2(v[0], v[1]);
        if (v[0] == sub.hi && v[1] == sub.lo && c != 0) {
          setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        }
      }
      out.o += 2;
      i += 1;
      len -= 1;
    }
  }
  return finish(out, i, result, errCount, firstErr, required);
}

unsigned PiNlConverter::U2A(bool hostTarget, const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  Out out(target, tgtLen, errorTracking != 0);
  unsigned result = NL_OK;
  int i = 0;
  int len = srcLen;
  bool inDbcs = false;  // host target: a shift-out run is open
  // Host targets get their double-byte runs bracketed with shift-out and shift-in.
  auto single = [&](unsigned char b) {
    if (hostTarget && inDbcs) {
      inDbcs = false;
      out.item1(SI);
      if (out.stop) return;
    }
    out.item1(b);
  };
  auto shiftOut = [&]() {
    if (hostTarget && !inDbcs) {
      inDbcs = true;
      out.item1(SO);
    }
    return !out.stop;
  };
  while (len > 1 && !out.stop) {
    const unsigned char b0 = source[i];
    const unsigned char b1 = source[i + 1];
    const unsigned char l = leadIndex[b0];
    if (l != NONE) {
      const unsigned char* v = entryAt(matrix, columns, l, trailIndex[b1]);
      if (v[0] == 0) {
        single(v[1]);
      } else if (shiftOut()) {
        if (sub.isSubstitution(v)) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        out.item2(v[0], v[1]);
      }
    } else {
      int k = 0;
      while (k < 256 && !(singleByteMap[2 * k] == b0 && singleByteMap[2 * k + 1] == b1)) ++k;
      if (k < 256) {
        single(static_cast<unsigned char>(k));
      } else if (shiftOut()) {
        if (out.fits(2)) {
          setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
          out.put2(sub.hi, sub.lo);
        }
        out.o += 2;
      }
    }
    i += 2;
    len -= 2;
  }
  if (len == 1 && !out.stop) {
    // Half a 16-bit value is left: reported, not dropped.
    if (hostTarget) closeRun(out, inDbcs);
    return splitCharacter(i, out.overflow, out.o, errCount, firstErr, required);
  }
  if (hostTarget && inDbcs && !out.stop) out.item1(SI);
  return finish(out, i, result, errCount, firstErr, required);
}

unsigned PiNlConverter::U2U(const unsigned char* source, unsigned char* target, int srcLen, int tgtLen,
                            std::uint32_t* errCount, std::uint32_t* firstErr, std::uint32_t* required) {
  const Subs sub(header);
  const std::size_t columns = columnsOf(header);
  Out out(target, tgtLen, errorTracking != 0);
  unsigned result = NL_OK;
  int i = 0;
  int len = srcLen;
  // The target position is the source position: until the first overflow every pair is
  // written, so out.pos and out.o both follow i.
  while (len > 1 && !out.stop) {
    const unsigned char l = leadIndex[source[i]];
    const bool room = out.fits(2);
    if (l == COPY) {
      if (room) out.put2(source[i], source[i + 1]);
    } else if (l == NONE) {
      if (room) {
        setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
        out.put2(sub.hi, sub.lo);
      }
    } else {
      const unsigned char* v = entryAt(matrix, columns, l, trailIndex[source[i + 1]]);
      if (sub.isSubstitution(v)) setErrorValues(static_cast<std::uint32_t>(i), result, errCount, firstErr);
      if (room) out.put2(v[0], v[1]);
    }
    out.o += 2;
    i += 2;
    len -= 2;
  }
  if (len == 1 && !out.stop) return splitCharacter(i, out.overflow, out.o, errCount, firstErr, required);
  return finish(out, i, result, errCount, firstErr, required);
}
