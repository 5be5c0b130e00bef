// Sequential reads through the client core against the simulated host in-process: for each
// file and request size the ReadFile requests and bytes asked of the host and the
// throughput; a reopen of an unchanged file, two files read together through a full pool,
// and a cached re-read against memcpy of the same bytes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/corestation.h"
#include "blockcache.h"
#include "openfilehandle.h"

namespace {

using Clock = std::chrono::steady_clock;

struct HostTraffic {
  std::size_t requests = 0;
  std::uint64_t bytes = 0;
};

// The ReadFile requests the host logged after line `from`.
HostTraffic readsSince(const coretest::CoreStation& station, std::size_t from) {
  HostTraffic t;
  std::vector<std::string> lines = station.logLines();
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(" ReadFile ") == std::string::npos) continue;
    ++t.requests;
    std::size_t at = lines[i].find(" length=");
    if (at != std::string::npos) t.bytes += std::stoull(lines[i].substr(at + 8));
  }
  return t;
}

class Bench {
 public:
  explicit Bench(coretest::CoreStation& s) : station(s), session(coretest::CoreStation::newSession()) {}
  bool connect() { return session->connect() == CLIENT_OK; }

  void put(const std::string& name, std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 509) & 0xFF);
    std::ofstream(station.served() / "D" / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
  }
  std::unique_ptr<OpenFileHandle> open(const std::string& name, BlockCache& cache) {
    std::u16string n(name.begin(), name.end());
    PiBsString p(u"/D/"), nm(n);
    PiBsWDH* w = session->findWorkingDirectory(p);
    auto h = std::make_unique<OpenFileHandle>('E', session.get(), p, nm, w, &cache);
    if (h->open(BSAccessRead, BSShareDenyReadWrite, BSOpenExisting, 0, 2, 0, 0) != CLIENT_OK) return nullptr;
    return h;
  }
  // Reads the file from start to end in requests of `step` bytes; false on a short read.
  static bool readThrough(OpenFileHandle& h, std::vector<unsigned char>& buffer, std::uint32_t size,
                          std::uint32_t step) {
    for (std::uint32_t at = 0; at < size; at += step) {
      std::uint32_t got = 0, want = std::min(step, size - at);
      if (h.read(buffer.data() + at, 0, at, want, 2, 0, &got) != CLIENT_OK || got != want) return false;
    }
    return true;
  }
  void row(const char* what, std::uint32_t fileSize, std::uint32_t step, const HostTraffic& t, double seconds) {
    std::printf("%-22s %10u %8u %10zu %12llu %10.1f\n", what, fileSize, step, t.requests,
                static_cast<unsigned long long>(t.bytes), fileSize / seconds / (1024.0 * 1024.0));
  }

  bool sequential(std::uint32_t fileSize, std::uint32_t step) {
    std::string name = "seq" + std::to_string(fileSize);
    BlockCache cache;
    cache.setUpCache(0x40000);
    auto h = open(name, cache);
    if (!h) return false;
    std::vector<unsigned char> buffer(fileSize);
    std::size_t from = station.logLines().size();
    auto start = Clock::now();
    bool ok = readThrough(*h, buffer, fileSize, step);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    h->close(0);
    if (ok) row("sequential", fileSize, step, readsSince(station, from), seconds);
    return ok;
  }

  bool reopen() {
    const std::uint32_t size = 0x10000, step = 0x4000;
    put("small", size);
    BlockCache cache;
    cache.setUpCache(0x40000);
    std::vector<unsigned char> buffer(size);
    auto first = open("small", cache);
    if (!first || !readThrough(*first, buffer, size, step) || first->close(0) != CLIENT_OK) return false;
    std::size_t from = station.logLines().size();
    auto start = Clock::now();
    auto again = open("small", cache);
    bool ok = again && readThrough(*again, buffer, size, step);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (again) again->close(0);
    if (ok) row("reopen unchanged", size, step, readsSince(station, from), seconds);
    return ok;
  }

  bool twoTogether() {
    const std::uint32_t size = 0x100000, step = 0x4000;
    put("pairA", size);
    put("pairB", size);
    BlockCache cache;
    cache.setUpCache(0x40000);
    auto a = open("pairA", cache), b = open("pairB", cache);
    if (!a || !b) return false;
    std::vector<unsigned char> ba(size), bb(size);
    std::size_t from = station.logLines().size();
    auto start = Clock::now();
    bool ok = true;
    for (std::uint32_t at = 0; ok && at < size; at += step) {
      std::uint32_t got = 0;
      ok = a->read(ba.data() + at, 0, at, step, 2, 0, &got) == CLIENT_OK && got == step &&
           b->read(bb.data() + at, 0, at, step, 2, 0, &got) == CLIENT_OK && got == step;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    a->close(0);
    b->close(0);
    if (ok) row("two files, full pool", 2 * size, step, readsSince(station, from), seconds);
    return ok;
  }

  bool cachedAgainstMemcpy() {
    const std::uint32_t size = 0x20000, step = 0x10000;
    const int rounds = 200;
    put("hot", size);
    BlockCache cache;
    cache.setUpCache(0x40000);
    auto h = open("hot", cache);
    std::vector<unsigned char> buffer(size), copy(size);
    if (!h || !readThrough(*h, buffer, size, step)) return false;
    std::size_t from = station.logLines().size();
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
      if (!readThrough(*h, buffer, size, step)) return false;
    double cached = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      std::memcpy(copy.data(), buffer.data(), size);
      asm volatile("" : : "r"(copy.data()) : "memory");
    }
    double plain = std::chrono::duration<double>(Clock::now() - start).count();
    HostTraffic t = readsSince(station, from);
    h->close(0);
    double mb = double(size) * rounds / (1024.0 * 1024.0);
    std::printf(
        "\ncached re-read: %.1f MB/s, memcpy of the same bytes: %.1f MB/s, cached re-read ratio %.2f of memcpy (%zu "
        "host reads during re-reads)\n",
        mb / cached, mb / plain, plain / cached, t.requests);
    return true;
  }

  coretest::CoreStation& station;
  std::unique_ptr<HostSession> session;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::printf(
        "usage: hvxsfcore_bench\n"
        "Reads files of the simulated host through the client core and prints, per run, the file\n"
        "size, the request size, the ReadFile requests and bytes asked of the host and the\n"
        "throughput. Exit codes: 0 done, 1 a run failed, 2 bad command line.\n");
    return 2;
  }
  std::printf("starting the simulated host...\n");
  coretest::CoreStation station;
  if (!station.started()) {
    std::printf("the simulated host did not start: %s (1)\n", station.error.c_str());
    return 1;
  }
  std::filesystem::create_directories(station.served() / "D");
  Bench bench(station);
  if (!bench.connect()) {
    std::printf("the session did not connect (1)\n");
    return 1;
  }
  std::printf("%-22s %10s %8s %10s %12s %10s\n", "run", "file", "request", "ReadFiles", "bytes asked", "MB/s");
  bool ok = true;
  for (std::uint32_t size : {0x100000u, 0xA00000u}) {
    bench.put("seq" + std::to_string(size), size);
    for (std::uint32_t step : {0x1000u, 0x4000u, 0x8000u, 0xC000u, 0x10000u}) ok = bench.sequential(size, step) && ok;
  }
  ok = bench.reopen() && ok;
  ok = bench.twoTogether() && ok;
  ok = bench.cachedAgainstMemcpy() && ok;
  if (!ok) std::printf("a run failed: a read was refused or came back short (1)\n");
  return ok ? 0 : 1;
}
