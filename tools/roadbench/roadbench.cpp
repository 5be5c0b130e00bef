// hvxroad_bench: the drive road measured in one run. A 64 MB file copied onto the mapped drive
// and back by hvxcmd (a separate process) against a raw loopback TCP transfer of the same
// bytes, and small-file operations (1 KB files opened, read and closed; a 1,000-entry
// directory listed) through the drive against the same host reached through the core.
#include <serviceroad.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "coreoperations.h"
#include "loopback.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSystem = "MXHOST";
constexpr std::size_t kBigFile = 64u << 20;
constexpr int kSmallFiles = 200;
constexpr std::uint32_t kSmallSize = 1024;
constexpr int kDirectoryEntries = 1000;
constexpr int kListings = 5;
constexpr int kCopySeconds = 600;
constexpr double kMegabyte = 1024.0 * 1024.0;

int usage() {
  std::printf(
      "usage: hvxroad_bench\n"
      "Brings up the drive road on a fresh workstation root (simulated host, hvxkernel with the\n"
      "redirector, the service, drive X:) and prints the throughput of: a 64 MB file copied onto\n"
      "the drive and back with hvxcmd, a raw loopback TCP transfer of the same bytes, 1 KB files\n"
      "opened, read and closed and a 1,000-entry directory listed through the drive and through\n"
      "the client core directly; then the ratios drive / loopback and drive / core.\n"
      "Exit codes: 0 done, 1 a run failed, 2 bad command line, 3 the road did not come up.\n");
  return 2;
}

double secondsOf(const std::function<bool()>& run, bool* ok) {
  auto start = Clock::now();
  *ok = run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string smallName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.txt", i);
  return name;
}

// Opens, reads and closes a 1 KB file on the drive through the Win32 calls.
bool driveReadWhole(const std::string& name) {
  std::u16string path = u"X:\\small\\" + wide(name);
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buffer[kSmallSize];
  DWORD got = 0;
  BOOL read = ReadFile(h, buffer, kSmallSize, &got, nullptr);
  BOOL closed = CloseHandle(h);
  return read && closed && got == kSmallSize;
}

// Lists X:\many through FindFirstFileW / FindNextFileW: the entries, or -1.
long driveList() {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"X:\\many\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  long count = 0;
  do {
    ++count;
  } while (FindNextFileW(search, &found));
  bool ended = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return ended ? count : -1;
}

class RoadBench {
 public:
  bool ok = true;

  void fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    ok = false;
  }

  // The files the runs use, written straight into the host's folder and the local folder.
  void prepare() {
    fs::path host = road.served(kSystem);
    fs::create_directories(local);
    fs::create_directories(host / "small");
    fs::create_directories(host / "many");
    std::string big(kBigFile, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 509) & 0xFF);
    std::ofstream(local / "big.bin", std::ios::binary).write(big.data(), static_cast<std::streamsize>(big.size()));
    std::string small(kSmallSize, 'x');
    for (int i = 0; i < kSmallFiles; ++i) std::ofstream(host / "small" / smallName(i), std::ios::binary) << small;
    for (int i = 0; i < kDirectoryEntries; ++i) std::ofstream(host / "many" / ("e" + std::to_string(i) + ".dat")) << i;
  }

  // hvxcmd's copy onto the drive and back, the copy compared with the original.
  void copies() {
    toDrive = hvxcmdCopy("copy " + quoted((local / "big.bin").string()) + " 'X:\\'");
    if (toDrive == 0) return;
    fromDrive = hvxcmdCopy("copy 'X:\\big.bin' " + quoted((local / "back.bin").string()));
    if (fromDrive == 0) return;
    if (contentOf(local / "back.bin") != contentOf(local / "big.bin")) fail("the copy back differs from the original");
  }

  // One hvxcmd copy of the big file as a separate process: megabytes per second, 0 when it failed.
  double hvxcmdCopy(const std::string& arguments) {
    hvx::test::ToolRun run;
    bool done = false;
    double seconds = secondsOf(
        [&] {
          run = hvx::test::runTool("hvxcmd", arguments, kCopySeconds);
          return run.code == 0;
        },
        &done);
    if (done) return kBigFile / kMegabyte / seconds;
    fail("hvxcmd " + arguments + ": " + run.out);
    return 0;
  }

  void reference() {
    std::string error;
    double seconds = roadbench::loopbackSeconds(kBigFile, &error);
    if (seconds <= 0) return fail(error);
    loopback = kBigFile / kMegabyte / seconds;
  }

  // Operations per second of the small-file reads and of the listings through the drive.
  void throughDrive() {
    bool done = false;
    double seconds = secondsOf(
        [&] {
          for (int i = 0; i < kSmallFiles; ++i)
            if (!driveReadWhole(smallName(i))) return false;
          return true;
        },
        &done);
    if (!done) return fail("a 1 KB file was not read through the drive [" + std::to_string(GetLastError()) + "]");
    driveReads = kSmallFiles / seconds;
    seconds = secondsOf([&] { return listAll([] { return driveList(); }, &driveEntries); }, &done);
    if (!done) return fail("X:\\many was not listed [" + std::to_string(GetLastError()) + "]");
    driveListings = kListings / seconds;
  }

  void throughCore() {
    roadbench::CoreOperations core;
    if (!core.attach(kSystem)) return fail(core.error);
    bool done = false;
    double seconds = secondsOf(
        [&] {
          for (int i = 0; i < kSmallFiles; ++i)
            if (!core.readWhole("/small/", smallName(i), kSmallSize)) return false;
          return true;
        },
        &done);
    if (!done) return fail(core.error);
    coreReads = kSmallFiles / seconds;
    seconds = secondsOf([&] { return listAll([&] { return core.list("/many/"); }, &coreEntries); }, &done);
    if (!done) return fail(core.error);
    coreListings = kListings / seconds;
  }

  void report() const {
    std::printf("\n");
    std::printf("copy onto the drive (hvxcmd, 64 MB):   %9.1f MB/s\n", toDrive);
    std::printf("copy from the drive (hvxcmd, 64 MB):   %9.1f MB/s\n", fromDrive);
    std::printf("loopback TCP (64 MB):                  %9.1f MB/s\n", loopback);
    std::printf("1 KB open-read-close, drive:           %9.1f operations/s\n", driveReads);
    std::printf("1 KB open-read-close, core:            %9.1f operations/s\n", coreReads);
    std::printf("listing of %ld entries, drive:       %9.2f listings/s (%.0f entries/s)\n", driveEntries, driveListings,
                driveListings * driveEntries);
    std::printf("listing of %ld entries, core:        %9.2f listings/s (%.0f entries/s)\n", coreEntries, coreListings,
                coreListings * coreEntries);
    std::printf("\n");
    ratio("drive copy onto / loopback", toDrive, loopback);
    ratio("drive copy from / loopback", fromDrive, loopback);
    ratio("drive small-file reads / core", driveReads, coreReads);
    ratio("drive listings / core", driveListings, coreListings);
  }

  svctest::ServiceRoad road;
  fs::path local = road.served(kSystem).parent_path().parent_path() / "local";

 private:
  // Lists a directory kListings times; every listing must see the same number of entries.
  static bool listAll(const std::function<long()>& list, long* entries) {
    for (int i = 0; i < kListings; ++i) {
      long count = list();
      if (count < kDirectoryEntries || (i > 0 && count != *entries)) return false;
      *entries = count;
    }
    return true;
  }
  static void ratio(const char* what, double top, double bottom) {
    if (top > 0 && bottom > 0) std::printf("ratio %-32s %.3f\n", what, top / bottom);
  }

  double toDrive = 0, fromDrive = 0, loopback = 0;
  double driveReads = 0, coreReads = 0, driveListings = 0, coreListings = 0;
  long driveEntries = 0, coreEntries = 0;
};

}  // namespace

int main(int argc, char**) {
  if (argc > 1) return usage();
  std::printf("bringing up the drive road (host, kernel, redirector, service)...\n");
  RoadBench bench;
  if (!bench.road.startDriveRoad(kSystem) || !bench.road.mapDrive("X:", kSystem)) {
    std::printf("the drive road did not come up: %s (3)\n", bench.road.error.c_str());
    return 3;
  }
  std::printf("writing the 64 MB file, %d files of 1 KB and a directory of %d entries...\n", kSmallFiles,
              kDirectoryEntries);
  bench.prepare();
  std::printf("copying 64 MB onto X: and back with hvxcmd...\n");
  bench.copies();
  std::printf("sending 64 MB over loopback TCP...\n");
  bench.reference();
  std::printf("small-file operations through X:...\n");
  bench.throughDrive();
  std::printf("small-file operations through the core...\n");
  bench.throughCore();
  bench.report();
  if (!bench.ok) std::printf("a run failed (1)\n");
  return bench.ok ? 0 : 1;
}
