// The host's store beside the served tree: what a host keeps about a file that a Linux file
// cannot hold (fixed attributes, the six time words, version stamps, the access pattern seen at
// the last close, extended attributes). Keyed by the path below the served root; kept in a
// snapshot file and a journal of the changes since it, so a change costs one appended line
// whatever the store's size; the journal is folded into a fresh snapshot now and then and at a
// clean end.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hvxhost::fs {

struct ExtendedAttribute {
  std::uint16_t ccsid = 0;
  std::string name;  // name bytes as the client sent them
  std::uint16_t flags = 0;
  std::vector<std::uint8_t> value;
};

struct FileRecord {
  std::uint32_t fixedAttributes = 0;
  std::uint32_t times[6] = {};  // create, modify, access: seconds word then second word each
  std::uint32_t versionStamp = 0;
  std::uint8_t accessPattern = 0;
  // The Linux file as last seen, so a change made beside the host moves the version stamp.
  std::int64_t seenMtimeNs = 0;
  std::uint64_t seenSize = 0;
  std::vector<ExtendedAttribute> eas;
};

// Host time: seconds since 1970-01-01 00:00 local time.
std::uint32_t hostTimeNow();
std::uint32_t hostTimeFromUnix(std::int64_t unixSeconds);

class MetaStore {
 public:
  explicit MetaStore(std::filesystem::path dir);
  ~MetaStore();
  MetaStore(const MetaStore&) = delete;
  MetaStore& operator=(const MetaStore&) = delete;

  // The record of an existing object, made from the Linux file when the store has none; a file
  // changed beside the host gets a new version stamp and modification time.
  FileRecord& record(const std::string& rel, const struct stat& st);
  // After the host itself changed the file: remember the Linux state, no new stamp.
  void noteSeen(const std::string& rel, const struct stat& st);
  void erase(const std::string& rel);                           // the object and everything below it
  void rename(const std::string& from, const std::string& to);  // likewise
  std::uint32_t nextStamp();
  // The caller changed the record of rel in place.
  void markDirty(const std::string& rel) { noteChange(rel); }
  // Counts every change; a request compares it before and after to know whether it changed
  // anything (and so whether a failed save is its failure).
  std::uint64_t changes() const { return changes_; }
  // Writes what changed since the last save; false (errno set) when it cannot be written. A
  // damaged file that could not be set aside is never overwritten: that run saves nothing.
  bool save();
  // Folds the journal into a fresh snapshot (at a clean end); false when it cannot.
  bool compact();
  // Empty when the store can be used; otherwise why it cannot (its folder cannot be made or
  // its journal cannot be written).
  const std::string& openError() const { return openError_; }
  // Empty after a clean start; otherwise one line saying what was wrong with the store file
  // found at start and where it was kept ("<file>.damaged", or "<file>.<n>.damaged" when an
  // earlier one is there).
  const std::string& startNotice() const { return startNotice_; }

 private:
  // One file of the store: the records of the lines that did parse are applied; false when the
  // file is there but is not wholly a store (a bad first line, lines that do not parse); a last
  // line cut short by a kill is no damage (nothing of it was acknowledged).
  bool load(const std::filesystem::path& file, const char* head, std::size_t& badLines);
  // Moves a damaged file aside under a name no earlier one has; empty when it cannot.
  static std::filesystem::path setAside(const std::filesystem::path& file);
  void checkDamage(const std::filesystem::path& file, bool loaded, std::size_t badLines);
  bool openJournal();
  bool appendJournal(const std::string& text);
  std::string recordLine(const std::string& path, const FileRecord& r) const;
  void noteChange(const std::string& rel) {
    dirty_.insert(rel);
    ++changes_;
  }

  std::filesystem::path file_, journal_;
  int journalFd_ = -1;
  std::size_t journalLines_ = 0;
  std::map<std::string, FileRecord> records_;
  std::set<std::string> dirty_;  // paths changed since the last save
  std::uint32_t stampCounter_ = 0;
  std::uint32_t savedStamp_ = 0;
  std::uint64_t changes_ = 0;
  bool snapshotDue_ = false;  // the files on disk do not hold what was loaded: write both anew
  bool saveBlocked_ = false;
  std::string openError_;
  std::string startNotice_;
};

}  // namespace hvxhost::fs
