// PiBsBody: the bytes of a request body (template and items) as they are written, and the
// item writers shared by the requests: name items, extended-attribute items.
#pragma once

#include "pibsstr.h"
#include "pibswire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PiBsEAList;

class PiBsBody {
 public:
  std::vector<unsigned char> buf;

  void u8(std::uint8_t v) { buf.push_back(v); }
  void u16(std::uint16_t v) {
    unsigned char b[2];
    hvx::byteorder::putBe16(b, 0, v);
    buf.insert(buf.end(), b, b + 2);
  }
  void u32(std::uint32_t v) {
    unsigned char b[4];
    hvx::byteorder::putBe32(b, 0, v);
    buf.insert(buf.end(), b, b + 4);
  }
  void raw32(std::uint32_t v) {
    unsigned char b[4];
    pibs::putRaw32(b, v);
    buf.insert(buf.end(), b, b + 4);
  }
  void bytes(const unsigned char* p, std::size_t n) {
    if (n) buf.insert(buf.end(), p, p + n);
  }
  std::size_t size() const { return buf.size(); }
};

namespace pibs {

// Appends one name item (LL, code point, payload) for path followed directly by name, in the
// given CCSID; an empty text writes nothing. False when the name could not be converted.
bool writeNameItem(PiBsBody& body, std::uint16_t codePoint, const PiBsString& path, const PiBsString& name,
                   std::uint16_t ccsid);

// True when the list can travel as an item of the code point: its LL fits in 32 bits (the
// list's append already keeps the count and the name lengths within their u16 fields).
bool eaItemFits(const PiBsEAList& list, std::uint16_t codePoint);

// Appends the extended-attribute item and empties the list (unless its all flag is set).
// Call only after eaItemFits.
void writeEAItem(PiBsBody& body, std::uint16_t codePoint, PiBsEAList& list);

}  // namespace pibs
