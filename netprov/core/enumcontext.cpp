// The enumeration producers and the live enumeration contexts.
#include "enumcontext.h"

#include <mutex>
#include <set>

#include "hostsystems.h"
#include "npmessages.h"
#include "resourcepack.h"
#include "systemenum.h"

namespace hvx::np {

namespace {

enum Producer { DRIVES = 0, FOLDERS = 1, SYSTEMS = 2 };

std::mutex liveMutex;
std::set<EnumerationContext*> liveContexts;

// The context of a handle that was handed out and is not closed; null otherwise. Nothing is
// read through a handle before this test.
EnumerationContext* liveContext(HANDLE handle) {
  std::lock_guard<std::mutex> lock(liveMutex);
  auto it = liveContexts.find(static_cast<EnumerationContext*>(handle));
  return it == liveContexts.end() ? nullptr : *it;
}

bool signatureOk(const EnumerationContext* c) { return std::u16string_view(c->signature) == u"TS770"; }

bool isFolderEntry(const WIN32_FIND_DATAW& data) {
  std::u16string_view name(data.cFileName);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != u"." && name != u"..";
}

// Fills the caller's buffer for one producer.
class Filler {
 public:
  Filler(EnumerationContext& c, DWORD wanted, void* buffer, DWORD size, std::u16string_view provider)
      : c_(c), wanted_(wanted), packer_(buffer, size), provider_(provider) {}

  DWORD filled() const { return filled_; }
  // Only the count stops a producer: an entry that finds no room is kept for the next call,
  // and when it is the first the caller learns the size it needs.
  bool full() const { return filled_ >= wanted_; }
  // Bytes the record that did not fit needs.
  DWORD refusedSize() const { return refused_; }

  // Packs one record; false (and the entry saved for the producer) when it does not fit.
  bool add(Producer p, DWORD type, DWORD display, DWORD usage, const std::u16string& local,
           const std::u16string& remote) {
    NETRESOURCEW* r = packer_.reserveRecord();
    bool ok = r != nullptr;
    if (ok) {
      r->dwScope = c_.scope;
      r->dwType = type;
      r->dwDisplayType = display;
      r->dwUsage = usage;
      ok = (local.empty() || packer_.packString(local, &r->lpLocalName)) &&
           packer_.packString(remote, &r->lpRemoteName) && packer_.packString(u"", &r->lpComment) &&
           packer_.packString(provider_, &r->lpProvider);
    }
    if (!ok) {
      c_.saved[p] = {true, local, remote};
      refused_ = recordSize({remote, u"", provider_}) +
                 (local.empty() ? 0 : static_cast<DWORD>((local.size() + 1) * sizeof(char16_t)));
      return false;
    }
    ++filled_;
    return true;
  }

 private:
  EnumerationContext& c_;
  DWORD wanted_;
  ResourcePacker packer_;
  std::u16string_view provider_;
  DWORD filled_ = 0;
  DWORD refused_ = 0;
};

// Outcome of a producer's run.
enum class Run { FULL, EXHAUSTED, FAILED };

// Gives back a saved entry first; FULL when it still does not fit.
bool replaySaved(EnumerationContext& c, Producer p, Filler& f, DWORD type, DWORD display, DWORD usage) {
  SavedEntry& s = c.saved[p];
  if (!s.pending) return true;
  SavedEntry entry = s;
  s.pending = false;
  return f.add(p, type, display, usage, entry.localName, entry.remoteName);
}

Run produceSystems(EnumerationContext& c, Filler& f) {
  if (!replaySaved(c, SYSTEMS, f, 0, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER)) return Run::FULL;
  char16_t name[520];
  while (!f.full()) {
    DWORD needed = 0;
    DWORD r = nextSystemName(c.systemEnum, name, 520, &needed);
    if (r == kEndOfSystems) return Run::EXHAUSTED;
    if (r != 0) return Run::FAILED;
    if (!f.add(SYSTEMS, 0, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, u"", u"\\\\" + std::u16string(name)))
      return Run::FULL;
  }
  return Run::FULL;
}

Run produceDrives(EnumerationContext& c, Filler& f, const DriveQuery& query) {
  if (!replaySaved(c, DRIVES, f, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 0)) return Run::FULL;
  while (!f.full()) {
    if (c.nextDrive > 26) return Run::EXHAUSTED;
    std::u16string remote;
    DriveAnswer a = query(c.nextDrive, remote);
    if (a == DriveAnswer::FAILED) return Run::FAILED;
    std::u16string local{static_cast<char16_t>(u'A' + c.nextDrive - 1), u':'};
    ++c.nextDrive;
    if (a == DriveAnswer::NONE) continue;
    if (!f.add(DRIVES, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 0, local, remote)) return Run::FULL;
  }
  return c.nextDrive > 26 ? Run::EXHAUSTED : Run::FULL;
}

Run produceFolders(EnumerationContext& c, Filler& f) {
  if (!replaySaved(c, FOLDERS, f, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE))
    return Run::FULL;
  while (!f.full()) {
    WIN32_FIND_DATAW data{};
    if (c.search == nullptr || !FindNextFileW(c.search, &data)) return Run::EXHAUSTED;
    if (!isFolderEntry(data)) continue;
    if (!f.add(FOLDERS, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, u"",
               c.baseName + u"\\" + std::u16string(data.cFileName)))
      return Run::FULL;
  }
  return Run::FULL;
}

void endSearch(EnumerationContext& c) {
  if (c.search != nullptr) FindClose(c.search);
  c.search = nullptr;
}

}  // namespace

DWORD openEnumeration(DWORD scope, DWORD kinds, std::u16string_view remoteName, HANDLE* handle) {
  auto* c = new EnumerationContext;
  c->kinds = kinds;
  c->scope = scope;
  if (kinds & kKindSystems) {
    if (createSystemEnum(&c->systemEnum) != 0) c->kinds &= ~kKindSystems;
  }
  if (kinds & kKindDrives) c->nextDrive = 1;
  if (kinds & kKindFolders) {
    std::u16string pattern = std::u16string(remoteName) + u"\\*.*";
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      c->kinds &= ~kKindFolders;
    } else {
      c->search = search;
      c->baseName = std::u16string(remoteName);
      if (isFolderEntry(data)) c->saved[FOLDERS] = {true, u"", c->baseName + u"\\" + std::u16string(data.cFileName)};
    }
  }
  if (c->kinds == 0) c->finished = true;
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    liveContexts.insert(c);
  }
  *handle = c;
  return 0;
}

DWORD enumerate(HANDLE handle, DWORD* count, void* buffer, DWORD* bufferSize, std::u16string_view provider,
                bool standDown, const DriveQuery& query) {
  if (handle == nullptr) return ERROR_NO_MORE_ITEMS;
  EnumerationContext* c = liveContext(handle);
  if (c == nullptr || !signatureOk(c)) return ERROR_INVALID_HANDLE;
  if (count == nullptr || bufferSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (c->finished) return ERROR_NO_MORE_ITEMS;
  Producer p = (c->kinds & kKindSystems) ? SYSTEMS : (c->kinds & kKindDrives) ? DRIVES : FOLDERS;
  if (standDown) {
    if (p == SYSTEMS) logPlain(kMsgCoexistence, __LINE__);
    return ERROR_NO_MORE_ITEMS;
  }
  Filler f(*c, *count, buffer, *bufferSize, provider);
  Run run = p == SYSTEMS ? produceSystems(*c, f) : p == DRIVES ? produceDrives(*c, f, query) : produceFolders(*c, f);
  if (run == Run::FAILED) return ERROR_NOT_SUPPORTED;
  if (run == Run::EXHAUSTED) {
    c->kinds &= ~(p == SYSTEMS ? kKindSystems : p == DRIVES ? kKindDrives : kKindFolders);
    if (p == FOLDERS) endSearch(*c);
    if (c->kinds == 0) c->finished = true;
  }
  *count = f.filled();
  if (f.filled() == 0 && run == Run::FULL && f.refusedSize() != 0) {
    *bufferSize = f.refusedSize();
    return ERROR_MORE_DATA;
  }
  return 0;
}

DWORD closeEnumeration(HANDLE handle) {
  EnumerationContext* c = nullptr;
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    auto it = liveContexts.find(static_cast<EnumerationContext*>(handle));
    if (it == liveContexts.end()) return ERROR_INVALID_HANDLE;
    c = *it;
    liveContexts.erase(it);
  }
  if (c->systemEnum != 0) freeSystemEnum(c->systemEnum);
  endSearch(*c);
  delete c;
  return 0;
}

}  // namespace hvx::np
