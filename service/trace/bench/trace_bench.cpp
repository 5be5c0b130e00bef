// The cost of a trace site while tracing is off: one load and one test per record site.
#include <benchmark/benchmark.h>

#include "pitrace.h"

namespace {

int work(int x) {
  TraceScope scope(traceId(2, 1, 1));
  scope.data(1, x);
  return scope.result(std::uint16_t(x + 1));
}

int plain(int x) { return x + 1; }

void BM_DisabledTracedFunction(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x = work(x));
}
BENCHMARK(BM_DisabledTracedFunction);

void BM_UntracedFunction(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x = plain(x));
}
BENCHMARK(BM_UntracedFunction);

}  // namespace

BENCHMARK_MAIN();
