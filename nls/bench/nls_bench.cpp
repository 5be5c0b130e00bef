// Converts the same 1 MB of text through tqmNL_Convert and through iconv, for a single-byte
// pair (037 to 437) and a double-byte pair (932 to 13488); the rates are the MB/s columns.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "hvxtest.h"
#include "tqmnl.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kTextSize = 1 << 20;

// A fresh workstation root for the run; the library builds the tables it needs there.
hvx::test::TempRoot& benchRoot() {
  static hvx::test::TempRoot root;
  return root;
}

// True when iconv converts the character, so both sides make one clean pass over the text.
bool converts(const char* from, const char* to, Bytes in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  unsigned char out[16];
  char* inPtr = reinterpret_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(cd);
  return ok;
}

// 1 MB of code page 37 text: the byte values 437 also has, in random order.
const Bytes& singleByteText() {
  static const Bytes text = [] {
    std::vector<unsigned char> chars;
    for (int b = 0x40; b < 256; ++b) {
      if (converts("IBM037", "IBM437", {static_cast<unsigned char>(b)})) chars.push_back(static_cast<unsigned char>(b));
    }
    Bytes t(kTextSize);
    std::mt19937 random(37);
    for (auto& b : t) b = chars[random() % chars.size()];
    return t;
  }();
  return text;
}

// 1 MB of code page 932 text: about a third single bytes, the rest kana and level-1 kanji.
const Bytes& doubleByteText() {
  static const Bytes text = [] {
    std::vector<Bytes> singles, doubles;
    for (int b = 0x20; b < 0x7F; ++b) singles.push_back({static_cast<unsigned char>(b)});
    for (int lead = 0x82; lead <= 0x98; ++lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        Bytes c{static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        if (trail != 0x7F && converts("IBM932", "UTF-16BE", c)) doubles.push_back(c);
      }
    }
    Bytes t;
    std::mt19937 random(932);
    while (t.size() + 2 <= kTextSize) {
      const Bytes& c = random() % 3 == 0 ? singles[random() % singles.size()] : doubles[random() % doubles.size()];
      t.insert(t.end(), c.begin(), c.end());
    }
    while (t.size() < kTextSize) t.push_back('A');
    return t;
  }();
  return text;
}

void throughNls(benchmark::State& state, int src, int tgt, const Bytes& text, std::size_t growth) {
  benchRoot();
  PiNlConverter* handle = nullptr;
  if (tqmNL_CreateConverter(src, tgt, &handle, 1, 0, nullptr) != 0) {
    state.SkipWithError("no conversion table");
    if (handle != nullptr) tqmNL_DeleteConverter(handle);
    return;
  }
  Bytes out(growth * text.size());
  for (auto _ : state) {
    std::uint32_t e = 0, f = 0, r = 0;
    const int rc = tqmNL_Convert(handle, static_cast<unsigned>(text.size()), static_cast<unsigned>(out.size()),
                                 text.data(), out.data(), &e, &f, &r);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  tqmNL_DeleteConverter(handle);
}

void throughIconv(benchmark::State& state, const char* from, const char* to, const Bytes& text, std::size_t growth) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks the pair");
    return;
  }
  Bytes in(text);
  Bytes out(growth * text.size());
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = reinterpret_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  iconv_close(cd);
}

void BM_SingleByte_Nls(benchmark::State& state) { throughNls(state, 37, 437, singleByteText(), 1); }
void BM_SingleByte_Iconv(benchmark::State& state) { throughIconv(state, "IBM037", "IBM437", singleByteText(), 1); }
void BM_DoubleByte_Nls(benchmark::State& state) { throughNls(state, 932, 13488, doubleByteText(), 2); }
void BM_DoubleByte_Iconv(benchmark::State& state) { throughIconv(state, "IBM932", "UTF-16BE", doubleByteText(), 2); }

BENCHMARK(BM_SingleByte_Nls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleByte_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleByte_Nls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoubleByte_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
