// Paths as hvxcmd takes them: the command line's UTF-8 words as UTF-16, the folder part and the
// name joined again, and the names a path or wildcard pattern matches through FindFirstFileW.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hvxcmd {

std::u16string wide(std::string_view utf8);
std::string narrow(std::u16string_view text);

// True for the paths the redirector serves ("X:..." and "\\system\share..."), whose
// separator is '\'; other paths are local files, whose separator is '/'.
bool kernelPath(std::u16string_view path);
// The folder part of path with its separator ("X:\dir\" of "X:\dir\*.txt"; "X:\" of "X:"),
// empty for a bare local name.
std::u16string folderOf(std::u16string_view path);
// folder followed by name, with a separator between them where folder has none at its end.
std::u16string joinPath(std::u16string_view folder, std::u16string_view name);
bool hasWildcards(std::u16string_view path);
// The same path once separators and letter case are set aside.
bool samePath(std::u16string_view a, std::u16string_view b);

struct Match {
  std::u16string name;  // as the folder lists it
  std::u16string path;  // the folder part of the pattern joined with the name
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  FILETIME written{};
};

// The entries pattern matches (a folder given by name stands for everything in it when
// folderContents is set). False with the Win32 error when the search could not be made;
// a pattern that matches nothing answers ERROR_FILE_NOT_FOUND.
bool findMatches(std::u16string_view pattern, bool folderContents, std::vector<Match>* matches, std::uint32_t* error);

// A file handle closed when it goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // False when closing failed (the last writes may not have reached the file).
  bool close();

 private:
  HANDLE handle_;
};

}  // namespace hvxcmd
