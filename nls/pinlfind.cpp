// PiNlFileFinder: find-first / find-next over the names of one folder that match a pattern.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "pinltbl.h"

namespace {

enum : int { FOUND = 0, NO_MATCH = 2, NO_FOLDER = 3, NO_MORE = 18 };

void copyName(char* name, int size, const char* text) {
  if (name == nullptr || size <= 0) return;
  std::strncpy(name, text, static_cast<std::size_t>(size) - 1);
  name[size - 1] = '\0';
}

}  // namespace

struct PiNlFileFinder::Search {
  DIR* dir = nullptr;
  ~Search() {
    if (dir != nullptr) closedir(dir);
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
  search_->dir = opendir(directory_.empty() ? "." : directory_.c_str());
  if (search_->dir == nullptr) return NO_FOLDER;
  const int rc = findNext(name, size);
  return rc == NO_MORE ? NO_MATCH : rc;
}

int PiNlFileFinder::findNext(char* name, int size) {
  copyName(name, size, "");
  if (search_ == nullptr || search_->dir == nullptr) return NO_MORE;
  while (dirent* entry = readdir(search_->dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (fnmatch(pattern_.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat st {};
    const std::string path = directory_ + "/" + entry->d_name;
    if (stat(path.c_str(), &st) != 0) continue;
    const bool isDir = S_ISDIR(st.st_mode);
    if ((mode_ == DIRECTORIES_ONLY) != isDir) continue;
    copyName(name, size, entry->d_name);
    return FOUND;
  }
  return NO_MORE;
}
