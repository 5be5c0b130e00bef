// Paths of hvxcmd and the search for the names a pattern matches.
#include "paths.h"

#include <hvxtext.h>

#include <vector>

namespace hvxcmd {

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A search handle closed when it goes.
class Search {
 public:
  explicit Search(HANDLE handle) : handle_(handle) {}
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The elements of a path as they name a file: case folded, separators collapsed, "." dropped
// and ".." taking back the element before it; the leading separators and a drive stay.
std::vector<std::u16string> pathElements(std::u16string_view path) {
  std::vector<std::u16string> elements;
  std::size_t i = 0;
  std::u16string root;
  for (; i < path.size() && isSeparator(path[i]); ++i) root += u'\\';
  if (!root.empty()) elements.push_back(root);
  std::size_t fixed = elements.size();
  std::u16string element;
  for (; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i])) {
      element += fold(path[i]);
      continue;
    }
    if (element == u"..") {
      if (elements.size() > fixed && elements.back() != u"..") {
        elements.pop_back();
      } else {
        elements.push_back(element);
      }
    } else if (!element.empty() && element != u".") {
      elements.push_back(element);
      if (elements.size() == fixed + 1 && element.size() == 2 && element[1] == u':') fixed = elements.size();
    }
    element.clear();
  }
  return elements;
}

}  // namespace

std::u16string wide(std::string_view utf8) { return hvx::win32::utf16FromUtf8(utf8); }

std::string narrow(std::u16string_view text) { return hvx::win32::utf8FromUtf16(text); }

bool kernelPath(std::u16string_view path) {
  if (path.size() >= 2 && path[1] == u':') return true;
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::u16string folderOf(std::u16string_view path) {
  std::size_t cut = path.find_last_of(u"\\/");
  if (cut != std::u16string_view::npos) return std::u16string(path.substr(0, cut + 1));
  if (path.size() >= 2 && path[1] == u':') return std::u16string(path.substr(0, 2)) + u"\\";
  return u"";
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string joined(folder);
  if (folder.size() == 2 && folder[1] == u':') {
    joined += u'\\';
  } else if (!joined.empty() && !isSeparator(joined.back())) {
    joined += kernelPath(folder) ? u'\\' : u'/';
  }
  return joined + std::u16string(name);
}

bool hasWildcards(std::u16string_view path) {
  std::size_t cut = path.find_last_of(u"\\/");
  std::u16string_view last = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
  return last.find_first_of(u"*?") != std::u16string_view::npos;
}

bool samePath(std::u16string_view a, std::u16string_view b) { return pathElements(a) == pathElements(b); }

bool findMatches(std::u16string_view pattern, bool folderContents, std::vector<Match>* matches, std::uint32_t* error) {
  std::u16string search(pattern);
  if (search.size() == 2 && search[1] == u':') search += u'\\';
  if (folderContents && !hasWildcards(search)) {
    bool root = !search.empty() && isSeparator(search.back());
    DWORD attributes = root ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(search.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      search = joinPath(search, u"*");
    }
  }
  const std::u16string folder = folderOf(search);
  // A pattern of files never means the folder itself or its parent.
  const bool skipDots = !folderContents && hasWildcards(search);
  WIN32_FIND_DATAW found;
  Search handle(FindFirstFileW(search.c_str(), &found));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  do {
    Match m;
    m.name = found.cFileName;
    if (skipDots && (m.name == u"." || m.name == u"..")) continue;
    m.path = joinPath(folder, m.name);
    m.attributes = found.dwFileAttributes;
    m.size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
    m.written = found.ftLastWriteTime;
    matches->push_back(std::move(m));
  } while (FindNextFileW(handle.get(), &found));
  DWORD last = GetLastError();
  if (last != ERROR_NO_MORE_FILES) {
    *error = last;
    return false;
  }
  return true;
}

bool FileHandle::close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  BOOL closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return closed != FALSE;
}

}  // namespace hvxcmd
