// Name items: host-order UTF-16 text, converted to the request's CCSID where one is asked
// for, through the process-wide 13488 -> 61952 converter or a converter of the moment.
#include "pibsname.h"

#include "pibsbody.h"
#include "pibsreq.h"

#include <hvxbyteorder.h>
#include "tqmnl.h"

#include <mutex>

namespace {

constexpr std::uint16_t ccsidNone = 0xFFFF;

std::mutex converterLock;                // guards every converter this file makes or uses
PiNlConverter* nameConverter = nullptr;  // 13488 -> 61952, made on first use

// Makes the process-wide converter when it does not exist yet; a failed attempt leaves it
// empty so that the next name item tries again. Called with converterLock held.
void makeNameConverter() {
  if (nameConverter) return;
  PiNlConverter* h = nullptr;
  int rc = tqmNL_CreateConverter(NL_CCSID_UNICODE, NL_CCSID_UNICODE_HOST, &h, 1, 0, nullptr);
  if (rc == 0) {
    nameConverter = h;
  } else if (h) {
    tqmNL_DeleteConverter(h);
  }
}

void appendHostOrder(std::vector<unsigned char>& out, const PiBsString& s) {
  for (char16_t u : s.text) {
    std::uint16_t v = u;
    if (s.endian() == PiBsString::HOST) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
    const std::size_t at = out.size();
    out.resize(at + 2);
    hvx::byteorder::putBe16(out.data(), at, v);
  }
}

// Converts the host-order text through h into out; false unless the whole text converted.
bool convertThrough(PiNlConverter* h, const std::vector<unsigned char>& src, std::size_t capacity,
                    std::vector<unsigned char>& out) {
  out.assign(capacity + 2, 0);
  std::uint32_t produced = 0;
  int rc = tqmNL_Convert(h, static_cast<unsigned>(src.size()), static_cast<unsigned>(capacity), src.data(), out.data(),
                         nullptr, nullptr, &produced);
  if (rc != 0 || produced > capacity || (produced == 0 && !src.empty())) return false;
  out.resize(produced);
  return true;
}

}  // namespace

void PiBsLLCPString::deleteConverter() {
  std::lock_guard<std::mutex> lock(converterLock);
  if (nameConverter) {
    tqmNL_DeleteConverter(nameConverter);
    nameConverter = nullptr;
  }
}

bool pibs::writeNameItem(PiBsBody& body, std::uint16_t codePoint, const PiBsString& path, const PiBsString& name,
                         std::uint16_t ccsid) {
  if (path.text.empty() && name.text.empty()) return true;
  std::vector<unsigned char> text;
  text.reserve(2 * (path.text.size() + name.text.size()));
  appendHostOrder(text, path);
  appendHostOrder(text, name);

  std::vector<unsigned char> converted;
  const std::vector<unsigned char>* payload = &text;
  if (ccsid == NL_CCSID_UNICODE_HOST) {
    std::lock_guard<std::mutex> lock(converterLock);
    makeNameConverter();
    // Without a converter the text goes as it is: both CCSIDs are UTF-16.
    if (nameConverter) {
      if (!convertThrough(nameConverter, text, text.size(), converted)) return false;
      payload = &converted;
    }
  } else if (ccsid != NL_CCSID_UNICODE && ccsid != ccsidNone) {
    // The library's converter list is not shared between threads without this lock.
    std::lock_guard<std::mutex> lock(converterLock);
    PiNlConverter* h = nullptr;
    int rc = tqmNL_CreateConverter(NL_CCSID_UNICODE, ccsid, &h, 1, 0, nullptr);
    bool ok = rc == 0 && h;
    // Mixed target text may grow by its shift characters; twice the source is plenty.
    if (ok) ok = convertThrough(h, text, 2 * text.size() + 4, converted);
    if (h) tqmNL_DeleteConverter(h);
    if (!ok) return false;
    payload = &converted;
  }
  if (payload->size() > 0xFFFFFFFFu - 6) return false;
  body.u32(static_cast<std::uint32_t>(payload->size() + 6));
  body.u16(codePoint);
  body.bytes(payload->data(), payload->size());
  return true;
}
