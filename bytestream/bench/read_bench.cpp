// A 64 KB read reply received into sixty-four 1 KB borrowed buffers, the way the block cache
// reads, beside a plain memcpy of the same bytes. The reply adds no copy of its own: the only
// copy is the transport's, from its receive buffer into the caller's blocks.
#include "bsdriver.h"
#include "pibs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t blockSize = 1024;
constexpr std::size_t blocks = 64;
constexpr std::size_t dataSize = blockSize * blocks;

bstest::Bytes readMessage() {
  bstest::Bytes body(10, 0);
  body.resize(10 + dataSize);
  for (std::size_t i = 10; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i * 31);
  return bstest::message(BSReplyRead, body);
}

void BM_ReadReplyInto64Blocks(benchmark::State& state) {
  const bstest::Bytes m = readMessage();
  std::vector<unsigned char> cache(dataSize);
  std::vector<std::unique_ptr<PiBbBitStream>> streams;
  PiBbBitStreamList callers;
  for (std::size_t i = 0; i < blocks; ++i) {
    streams.push_back(std::make_unique<PiBbBitStream>());
    streams.back()->setBufferAddress(cache.data() + i * blockSize, blockSize);
    callers.push_back(streams.back().get());
  }
  for (auto _ : state) {
    for (auto& bs : streams) bs->setDataLength(0);
    PiBsReadFileReply reply;
    reply.setListOfDataAddresses(&callers);
    bstest::feedStream(reply, m);
    if (reply.rc != 0 || reply.bytesReceived != dataSize) state.SkipWithError("read reply failed");
    benchmark::DoNotOptimize(cache.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dataSize));
}
BENCHMARK(BM_ReadReplyInto64Blocks);

void BM_Memcpy64K(benchmark::State& state) {
  const bstest::Bytes m = readMessage();
  std::vector<unsigned char> cache(dataSize);
  for (auto _ : state) {
    std::memcpy(cache.data(), m.data() + 30, dataSize);
    benchmark::DoNotOptimize(cache.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dataSize));
}
BENCHMARK(BM_Memcpy64K);

// The same bytes copied block by block, as any transport fills sixty-four buffers.
void BM_Memcpy64Blocks(benchmark::State& state) {
  const bstest::Bytes m = readMessage();
  std::vector<unsigned char> cache(dataSize);
  for (auto _ : state) {
    for (std::size_t i = 0; i < blocks; ++i)
      std::memcpy(cache.data() + i * blockSize, m.data() + 30 + i * blockSize, blockSize);
    benchmark::DoNotOptimize(cache.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dataSize));
}
BENCHMARK(BM_Memcpy64Blocks);

}  // namespace

BENCHMARK_MAIN();
