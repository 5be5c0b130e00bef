// copy and type: a file's bytes read in pieces through ReadFile and written to a target file
// or to standard output. A copy that fails part way removes its target, so no half file is
// left looking like a whole one.
#include "commandline.h"
#include "commands.h"
#include "messages.h"
#include "paths.h"

#include <cstdio>

namespace hvxcmd {

namespace {

constexpr DWORD kPiece = 0x10000;

HANDLE openSource(const std::u16string& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Copies one file; false after reporting why.
bool copyFile(const std::u16string& source, const std::u16string& target) {
  if (samePath(source, target)) {
    reportMessage("copy", source, "The file cannot be copied onto itself.");
    return false;
  }
  FileHandle in(openSource(source));
  if (!in.valid()) {
    reportError("copy", source, GetLastError());
    return false;
  }
  FileHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.valid()) {
    reportError("copy", target, GetLastError());
    return false;
  }
  std::vector<char> buffer(kPiece);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buffer.data(), kPiece, &got, nullptr)) {
      const DWORD error = GetLastError();
      out.close();
      DeleteFileW(target.c_str());
      reportError("copy", source, error);
      return false;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(out.get(), buffer.data(), got, &written, nullptr) || written != got) {
      const DWORD error = written != got && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      out.close();
      DeleteFileW(target.c_str());
      reportError("copy", target, error);
      return false;
    }
  }
  // Writes the host takes without answering report their failure at the next flush, which a
  // close could only drop.
  const bool flushed = FlushFileBuffers(out.get()) != FALSE;
  const DWORD flushError = flushed ? ERROR_SUCCESS : GetLastError();
  const bool closed = out.close();
  if (!flushed || !closed) {
    const DWORD error = flushed ? GetLastError() : flushError;
    DeleteFileW(target.c_str());
    reportError("copy", target, error);
    return false;
  }
  return true;
}

bool isFolder(const std::u16string& path) {
  if (path.size() == 2 && path[1] == u':') return true;
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int copyCommand(const Operands& operands) {
  if (operands.size() != 2) return usageError("copy takes a source and a target");
  const std::u16string& source = operands[0];
  const std::u16string& target = operands[1];
  std::vector<Match> matches;
  std::uint32_t error = 0;
  if (!findMatches(source, false, &matches, &error)) {
    reportError("copy", source, error);
    std::printf("        0 file(s) copied.\n");
    return EXIT_FAILED;
  }
  const bool intoFolder = isFolder(target);
  std::size_t files = 0, copied = 0;
  for (const Match& m : matches) {
    if (m.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    ++files;
    if (!intoFolder && files > 1) {
      reportMessage("copy", target, "Cannot copy several files onto one file; name a folder.");
      break;
    }
    const std::u16string to = intoFolder ? joinPath(target, m.name) : target;
    if (hasWildcards(source)) std::printf("%s\n", narrow(m.path).c_str());
    if (copyFile(m.path, to)) ++copied;
  }
  if (files == 0) reportError("copy", source, ERROR_FILE_NOT_FOUND);
  std::printf("%9zu file(s) copied.\n", copied);
  return files > 0 && copied == files ? EXIT_DONE : EXIT_FAILED;
}

int typeCommand(const Operands& operands) {
  if (operands.size() != 1) return usageError("type takes one file");
  const std::u16string& path = operands[0];
  FileHandle in(openSource(path));
  if (!in.valid()) {
    reportError("type", path, GetLastError());
    return EXIT_FAILED;
  }
  std::vector<char> buffer(kPiece);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buffer.data(), kPiece, &got, nullptr)) {
      const DWORD error = GetLastError();
      std::fflush(stdout);
      reportError("type", path, error);
      return EXIT_FAILED;
    }
    if (got == 0) return EXIT_DONE;
    if (std::fwrite(buffer.data(), 1, got, stdout) != got) {
      reportMessage("type", path, "The output could not be written.");
      return EXIT_FAILED;
    }
  }
}

}  // namespace hvxcmd
