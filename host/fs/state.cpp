// Shared host state: handles, share modes, byte locks.
#include "state.h"

#include <unistd.h>

#include <algorithm>

namespace hvxhost::fs {

namespace {

bool deniesRead(std::uint16_t share) { return (share & 1) != 0; }
bool deniesWrite(std::uint16_t share) { return (share & 2) != 0; }

}  // namespace

FileServerState::FileServerState(std::filesystem::path root, std::filesystem::path storeDir)
    : names(std::move(root)), store(std::move(storeDir)) {}

FileServerState::~FileServerState() {
  for (auto& [id, h] : handles)
    if (h.fd >= 0) ::close(h.fd);
  store.save();
}

std::uint32_t FileServerState::newHandle() {
  // Skips 0 and values still in use; at most handles.size() + 1 steps.
  for (;;) {
    std::uint32_t id = nextHandle_++;
    if (id != 0 && !handles.count(id)) return id;
  }
}

void FileServerState::closeHandle(std::uint32_t id) {
  auto it = handles.find(id);
  if (it == handles.end()) return;
  auto f = files.find(it->second.key);
  if (f != files.end()) {
    auto& hs = f->second.handles;
    hs.erase(std::remove(hs.begin(), hs.end(), id), hs.end());
    auto& ls = f->second.locks;
    ls.erase(std::remove_if(ls.begin(), ls.end(), [&](const ByteLock& l) { return l.handle == id; }), ls.end());
    if (hs.empty()) files.erase(f);
  }
  if (it->second.fd >= 0) ::close(it->second.fd);
  handles.erase(it);
}

bool FileServerState::shareConflict(const FileKey& key, std::uint16_t access, std::uint16_t share) const {
  auto f = files.find(key);
  if (f == files.end()) return false;
  for (std::uint32_t id : f->second.handles) {
    const OpenHandle& o = handles.at(id);
    if (wantsRead(access) && deniesRead(o.share)) return true;
    if (wantsWrite(access) && deniesWrite(o.share)) return true;
    if (wantsRead(o.access) && deniesRead(share)) return true;
    if (wantsWrite(o.access) && deniesWrite(share)) return true;
  }
  return false;
}

bool FileServerState::isOpen(const FileKey& key) const { return files.count(key) != 0; }

bool FileServerState::lockedAgainst(const FileKey& key, std::uint32_t handle, std::uint64_t start, std::uint64_t length,
                                    bool forWrite) const {
  auto f = files.find(key);
  if (f == files.end()) return false;
  for (const ByteLock& l : f->second.locks) {
    if (l.handle == handle) continue;
    if (!forWrite && !l.exclusive) continue;
    if (rangesOverlap(l.start, l.length, start, length)) return true;
  }
  return false;
}

void FileServerState::renameOpen(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  for (auto& [id, h] : handles) {
    if (h.components.size() < from.size() || !std::equal(from.begin(), from.end(), h.components.begin())) continue;
    std::vector<std::string> moved = to;
    moved.insert(moved.end(), h.components.begin() + static_cast<std::ptrdiff_t>(from.size()), h.components.end());
    h.components = std::move(moved);
  }
}

}  // namespace hvxhost::fs
