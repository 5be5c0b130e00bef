// The tables of the client core: keys kept in insertion order, compared by value, an insert
// for a present key replacing its value; and the process-wide tables and lists that the
// request services keep their state in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "pibsstr.h"

template <class Key, class Value>
class CoreTable {
 public:
  using Entry = std::pair<Key, Value>;

  // Inserts or replaces.
  void insert(const Key& key, Value value) {
    if (Entry* e = entry(key)) {
      e->second = std::move(value);
    } else {
      entries_.emplace_back(key, std::move(value));
    }
  }
  Value* find(const Key& key) {
    Entry* e = entry(key);
    return e ? &e->second : nullptr;
  }
  bool contains(const Key& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }
  bool remove(const Key& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  template <class Pred>
  std::size_t removeIf(Pred pred) {
    auto it = std::remove_if(entries_.begin(), entries_.end(), pred);
    std::size_t n = static_cast<std::size_t>(entries_.end() - it);
    entries_.erase(it, entries_.end());
    return n;
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  // Entries in insertion order.
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  Entry* entry(const Key& key) {
    for (Entry& e : entries_)
      if (e.first == key) return &e;
    return nullptr;
  }
  std::vector<Entry> entries_;
};

class HostSession;
class OpenFileHandle;

// A connection made by name, without a drive letter: its pseudo drive id and its users.
struct SessionDriveEntry {
  char pseudoDriveId = 0;
  std::uint32_t useCount = 0;
};

// Open files by open-file id (both request services).
extern CoreTable<std::uint32_t, OpenFileHandle*> openFileTable;
// Connections made by name (both request services).
extern CoreTable<HostSession*, SessionDriveEntry> sessionDriveTable;
// The extensions whose files are translated (copies; reloaded by the request services).
extern std::list<PiBsString> translatedExtensionList;
// Windows 95 search ids in the order their searches started.
extern std::list<std::uint32_t> w95SearchOrder;
