// PiNlFileFinder: find-first / find-next over the names of one folder that match a pattern,
// through the Win32 layer's FindFirstFileA / FindNextFileA.
#include <cstring>
#include <string>

#include "pinltbl.h"
#include "windows.h"

namespace {

void copyName(char* name, int size, const char* text) {
  if (name == nullptr || size <= 0) return;
  std::strncpy(name, text, static_cast<std::size_t>(size) - 1);
  name[size - 1] = '\0';
}

}  // namespace

struct PiNlFileFinder::Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data{};
  bool pending = false;  // data holds a name findNext has not looked at yet
  ~Search() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

PiNlFileFinder::PiNlFileFinder(const char* directory, const char* pattern, MODE mode)
    : directory_(directory != nullptr ? std::string(directory).substr(0, 255) : std::string()),
      pattern_(pattern != nullptr ? std::string(pattern).substr(0, 255) : std::string()),
      mode_(mode) {}

PiNlFileFinder::~PiNlFileFinder() = default;

int PiNlFileFinder::findFirst(char* name, int size) {
  copyName(name, size, "");
  search_ = std::make_unique<Search>();
  std::string path = directory_;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += pattern_;
  search_->handle = FindFirstFileA(path.c_str(), &search_->data);
  if (search_->handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  search_->pending = true;
  const int rc = findNext(name, size);
  return rc == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : rc;
}

int PiNlFileFinder::findNext(char* name, int size) {
  copyName(name, size, "");
  if (search_ == nullptr || search_->handle == INVALID_HANDLE_VALUE) return ERROR_NO_MORE_FILES;
  for (;;) {
    if (!search_->pending && !FindNextFileA(search_->handle, &search_->data)) {
      return static_cast<int>(GetLastError());
    }
    search_->pending = false;
    const char* found = search_->data.cFileName;
    if (std::strcmp(found, ".") == 0 || std::strcmp(found, "..") == 0) continue;
    const bool isDir = (search_->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((mode_ == DIRECTORIES_ONLY) != isDir) continue;
    copyName(name, size, found);
    return 0;
  }
}
