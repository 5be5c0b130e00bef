// PiNlTableCache: the ordered list of table files a process knows, loaded on request and
// completed by the table builder when a pair has no file yet.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "hvxroot.h"
#include "pinlplat.h"
#include "pinltbl.h"

namespace {

bool hexName(const char* name) {
  if (std::strlen(name) > 15) return false;
  for (int k = 0; k < 8; ++k) {
    if (std::isxdigit(static_cast<unsigned char>(name[k])) == 0) return false;
  }
  return true;
}

}  // namespace

std::string defaultTableBuilder() { return (hvx::programDir() / "tqmnltbl").string(); }

PiNlTableCache::PiNlTableCache(std::string builder) : builder_(std::move(builder)) {
  const std::string directory = pinl::tableDirectory();
  if (directory.empty() || PiNlConversionTable::fullPath("????????.TBL").empty()) return;
  PiNlFileFinder finder(directory.c_str(), "????????.TBL", PiNlFileFinder::FILES_ONLY);
  char name[256];
  for (int rc = finder.findFirst(name, sizeof name); rc == 0; rc = finder.findNext(name, sizeof name)) {
    if (!hexName(name)) continue;
    tables_.push_back(std::make_unique<PiNlConversionTable>(name));
  }
}

PiNlTableCache::~PiNlTableCache() = default;

PiNlTableCache& PiNlTableCache::process() {
  static PiNlTableCache cache;
  return cache;
}

std::vector<std::pair<int, int>> PiNlTableCache::pairs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<int, int>> result;
  for (const auto& t : tables_) result.emplace_back(t->getSourceCP(), t->getTargetCP());
  return result;
}

PiNlConversionTable* PiNlTableCache::findOrBuild(int src, int tgt) {
  auto cached = [&]() -> PiNlConversionTable* {
    for (const auto& t : tables_) {
      if (t->getSourceCP() == src && t->getTargetCP() == tgt) {
        t->load();
        return t.get();
      }
    }
    return nullptr;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (PiNlConversionTable* t = cached()) return t;
  }
  // The builder runs without the lock, so other pairs stay usable meanwhile; a pair that another
  // thread built in the meantime is taken from the list.
  char arguments[64];
  std::snprintf(arguments, sizeof arguments, "%d %d %s %s", src, tgt, "?", "?");
  unsigned exitCode = 0;
  const int rc = runTableBuilder(&exitCode, builder_.c_str(), arguments);
  std::lock_guard<std::mutex> lock(mutex_);
  if (PiNlConversionTable* t = cached()) return t;
  if (rc != 0 || exitCode != 1) return nullptr;
  tables_.push_back(std::make_unique<PiNlConversionTable>(src, tgt));
  tables_.back()->load();
  return tables_.back().get();
}
