// Random host byte streams against every reply class, through the work-queue driver.
#include "bsfuzzone.h"

#include "bsdriver.h"
#include "pibs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bstest {

namespace {

// Bytes the queue must take for the messages of the stream: every whole header and the body
// it announces, as far as the stream holds it.
std::size_t framedLength(const unsigned char* p, std::size_t n) {
  std::size_t pos = 0;
  while (n - pos >= 20) {
    std::uint32_t total = readBE32(p + pos);
    std::size_t body = total < 20 ? 0 : total - 20;
    pos += 20;
    pos += std::min(body, n - pos);
  }
  return pos;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void checkFeed(const Feed& f, const unsigned char* p, std::size_t n) {
  check(!f.stalled && !f.overrun && !f.underrun);
  check(f.consumed == framedLength(p, n));
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned kind = data[0] % 11;
  const unsigned bufferCount = 1 + data[1] % 8;
  const std::size_t bufferLength = 1 + std::size_t{data[2]} * 17;
  const unsigned char* p = data + 3;
  const std::size_t n = size - 3;

  switch (kind) {
    case 0: {
      PiBsRCReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 1: {
      PiBsCloseFileReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 2: {
      PiBsLockReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 3: {
      PiBsWriteReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 4: {
      PiBsQuerySpaceReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 5: {
      PiBsWDHandleReply r;
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 6: {
      PiBsAttr attr;
      PiBsFileOpenReply r(attr);
      checkFeed(feedStream(r, p, n), p, n);
      break;
    }
    case 7: {
      PiBsIOCTLReply r;
      checkFeed(feedStream(r, p, n), p, n);
      std::vector<unsigned char> out(bufferLength);
      if (r.getData(out.data(), static_cast<std::uint32_t>(out.size()))) check(r.dataSize <= out.size());
      break;
    }
    case 8: {
      PiBbBitStreamList entries;
      {
        PiBsListFileAttributesReply r(entries);
        checkFeed(feedStream(r, p, n), p, n);
      }
      for (PiBbBitStream* bs : entries) {
        check(bs->getDataLength() <= bs->getBufferLength());
        delete bs;
      }
      break;
    }
    case 9: {
      PiBsExsatReply r;
      checkFeed(feedStream(r, p, n), p, n);
      check(r.ccsidList.size() <= n / 2);
      while (!r.ccsidList.empty()) r.getNextCCSID();
      break;
    }
    default: {
      // Separate allocations, so the sanitizer sees a write past any one of them.
      std::vector<std::unique_ptr<unsigned char[]>> memory;
      std::vector<std::unique_ptr<PiBbBitStream>> streams;
      PiBbBitStreamList callers;
      for (unsigned i = 0; i < bufferCount; ++i) {
        memory.push_back(std::make_unique<unsigned char[]>(bufferLength));
        streams.push_back(std::make_unique<PiBbBitStream>());
        streams.back()->setBufferAddress(memory.back().get(), static_cast<std::uint32_t>(bufferLength));
        callers.push_back(streams.back().get());
      }
      std::size_t delivered = 0;
      {
        PiBsReadFileReply r;
        r.setListOfDataAddresses(&callers);
        checkFeed(feedStream(r, p, n), p, n);
        check(r.bytesReceived <= bufferCount * bufferLength);
      }
      for (const auto& bs : streams) {
        check(bs->getDataLength() <= bs->getBufferLength());
        delivered += bs->getDataLength();
      }
      check(delivered <= n);
      break;
    }
  }
  return 0;
}

}  // namespace bstest
