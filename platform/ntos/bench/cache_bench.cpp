// Reads and re-reads 1 MB of a file of the memory-backed test file system: a cached read
// (a hit, the fast way) against memcpy of the same bytes, and the miss path (purged first,
// filled by paging reads) against the file system's own non-cached copy; the ratios follow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <hvxntos.h>
#include <hvxtest.h>

#include <unistd.h>

namespace {

constexpr std::uint32_t kSize = 1 << 20;

struct Bench {
  hvx::test::TempRoot root;
  PEPROCESS process = nullptr;
  std::uint32_t cached = 0, raw = 0, buffer = 0;
  PFILE_OBJECT file = nullptr;
  std::vector<std::uint8_t> source, target;

  Bench() : source(kSize), target(kSize) {
    hvx::ntos::kernelStart();
    NTSTATUS s = hvx::ntos::loadDriver("hvxmemfs");
    if (!NT_SUCCESS(s)) std::fprintf(stderr, "the test file system did not load [0x%08X]\n", static_cast<unsigned>(s));
    process = hvx::ntos::createProcess(1000, static_cast<std::uint32_t>(getuid()), -1);
    hvx::ntos::ThreadScope scope(process, 1);
    for (std::uint32_t i = 0; i < kSize; ++i) source[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    cached = open(0);
    raw = open(FILE_NO_INTERMEDIATE_BUFFERING);
    buffer = hvx::ntos::arenaTransferAllocate(process, kSize);
    std::memcpy(hvx::ntos::resolveCallerAddress(process, buffer, kSize), source.data(), kSize);
    std::int64_t at = 0;
    hvx::ntos::sysWrite(raw, buffer, kSize, &at, 0);
    hvx::ntos::sysRead(cached, buffer, kSize, &at, 0);  // caching starts
    ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(cached)), 0, IoFileObjectType,
                              UserMode, reinterpret_cast<PVOID*>(&file), nullptr);
  }
  std::uint32_t open(ULONG extra) {
    std::uint32_t h = 0;
    hvx::ntos::sysCreateFile(u"\\??\\HvxMemFs\\bench.dat", GENERIC_READ | GENERIC_WRITE, 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, FILE_SYNCHRONOUS_IO_NONALERT | extra, 0,
                             &h);
    return h;
  }
  void read(benchmark::State& state, std::uint32_t handle, bool purge) {
    hvx::ntos::ThreadScope scope(process, 1);
    for (auto _ : state) {
      if (purge) CcPurgeCacheSection(file->SectionObjectPointer, nullptr, 0, FALSE);
      std::int64_t at = 0;
      auto r = hvx::ntos::sysRead(handle, buffer, kSize, &at, 0);
      if (r.information != kSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_CachedRead(benchmark::State& state) { bench().read(state, bench().cached, false); }
void BM_Memcpy(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    std::memcpy(b.target.data(), b.source.data(), kSize);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
void BM_MissRead(benchmark::State& state) { bench().read(state, bench().cached, true); }
void BM_DriverCopy(benchmark::State& state) { bench().read(state, bench().raw, false); }

BENCHMARK(BM_CachedRead);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_MissRead);
BENCHMARK(BM_DriverCopy);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    auto x = reporter.times.find(a), y = reporter.times.find(b);
    if (x == reporter.times.end() || y == reporter.times.end() || y->second <= 0) return;
    std::printf("%s / %s: %.2f\n", a, b, x->second / y->second);
  };
  ratio("BM_CachedRead", "BM_Memcpy");
  ratio("BM_MissRead", "BM_DriverCopy");
  benchmark::Shutdown();
  return 0;
}
