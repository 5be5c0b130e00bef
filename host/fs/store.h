// The host's store beside the served tree: what a host keeps about a file that a Linux file
// cannot hold (fixed attributes, the six time words, version stamps, the access pattern seen at
// the last close, extended attributes). Keyed by the path below the served root; kept in one
// file that is rewritten whole (to a temporary file, then renamed) so a restart finds it intact.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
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
  // The record of an existing object, made from the Linux file when the store has none; a file
  // changed beside the host gets a new version stamp and modification time.
  FileRecord& record(const std::string& rel, const struct stat& st);
  // After the host itself changed the file: remember the Linux state, no new stamp.
  void noteSeen(const std::string& rel, const struct stat& st);
  void erase(const std::string& rel);         // the object and everything below it
  void rename(const std::string& from, const std::string& to);  // likewise
  std::uint32_t nextStamp();
  void markDirty() { dirty_ = true; }
  // Writes the store when something changed; false when the file cannot be written (or is a
  // damaged file that could not be set aside, which is never overwritten).
  bool save();
  // Empty after a clean start; otherwise one line saying what was wrong with the store file
  // found at start and where it was kept ("<file>.damaged", or "<file>.<n>.damaged" when an
  // earlier one is there).
  const std::string& startNotice() const { return startNotice_; }

 private:
  // False when the file is there but is not wholly a store (a bad first line, lines that do
  // not parse, unreadable); the records of the lines that did parse are kept.
  bool load(std::size_t& badLines);
  // Moves a damaged store file aside under a name no earlier one has; empty when it cannot.
  std::filesystem::path setAside();
  std::filesystem::path file_;
  std::map<std::string, FileRecord> records_;
  std::uint32_t stampCounter_ = 0;
  bool dirty_ = false;
  bool saveBlocked_ = false;
  std::string startNotice_;
};

}  // namespace hvxhost::fs
