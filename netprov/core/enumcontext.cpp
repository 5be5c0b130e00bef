// The enumeration producers and the live enumeration contexts.
#include "enumcontext.h"

#include <mutex>
#include <set>
#include <type_traits>

#include "hostsystems.h"
#include "resourcepack.h"
#include "systemenum.h"
#include "uncname.h"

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

bool isFolderEntry(const FoundName& found) {
  return (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && found.name != u"." && found.name != u"..";
}

// A record's strings as its kind keeps them.
template <class Record>
std::basic_string<typename RecordText<Record>::Char> textFor(std::u16string_view text) {
  if constexpr (std::is_same_v<typename RecordText<Record>::Char, char>) {
    return toAnsi(text);
  } else {
    return std::u16string(text);
  }
}

// Fills the caller's buffer for one producer with records of one kind.
template <class Record>
class Filler {
 public:
  using Char = typename RecordText<Record>::Char;
  using Text = std::basic_string<Char>;

  Filler(EnumerationContext& c, DWORD wanted, void* buffer, DWORD size, std::u16string_view provider)
      : c_(c), wanted_(wanted), packer_(buffer, size), provider_(textFor<Record>(provider)) {}

  DWORD filled() const { return filled_; }
  // Only the count stops a producer: an entry that finds no room is kept for the next call,
  // and when it is the first the caller learns the size it needs.
  bool full() const { return filled_ >= wanted_; }
  // Bytes the record that did not fit needs.
  DWORD refusedSize() const { return refused_; }

  // Packs one record; false (and the entry saved for the producer) when it does not fit.
  bool add(Producer p, DWORD type, DWORD display, DWORD usage, const std::u16string& local,
           const std::u16string& remote) {
    const Text localText = textFor<Record>(local), remoteText = textFor<Record>(remote), comment;
    Record* r = packer_.reserveRecord();
    bool ok = r != nullptr;
    if (ok) {
      r->dwScope = c_.scope;
      r->dwType = type;
      r->dwDisplayType = display;
      r->dwUsage = usage;
      ok = (localText.empty() || packer_.packString(localText, &r->lpLocalName)) &&
           packer_.packString(remoteText, &r->lpRemoteName) && packer_.packString(comment, &r->lpComment) &&
           packer_.packString(provider_, &r->lpProvider);
    }
    if (!ok) {
      c_.saved[p] = {true, local, remote};
      auto bytes = [](const Text& t) { return static_cast<DWORD>((t.size() + 1) * sizeof(Char)); };
      refused_ = static_cast<DWORD>(sizeof(Record)) + bytes(remoteText) + bytes(comment) + bytes(provider_) +
                 (localText.empty() ? 0 : bytes(localText));
      return false;
    }
    ++filled_;
    return true;
  }

 private:
  EnumerationContext& c_;
  DWORD wanted_;
  BasicResourcePacker<Record> packer_;
  Text provider_;
  DWORD filled_ = 0;
  DWORD refused_ = 0;
};

// Outcome of a producer's run.
enum class Run { FULL, EXHAUSTED, FAILED };

// Gives back a saved entry first; false when it still does not fit.
template <class F>
bool replaySaved(EnumerationContext& c, Producer p, F& f, DWORD type, DWORD display, DWORD usage) {
  SavedEntry& s = c.saved[p];
  if (!s.pending) return true;
  SavedEntry entry = s;
  s.pending = false;
  return f.add(p, type, display, usage, entry.localName, entry.remoteName);
}

template <class F>
Run produceSystems(EnumerationContext& c, F& f) {
  const DWORD usage = c.binding->values().systemsUsage;
  if (!replaySaved(c, SYSTEMS, f, 0, RESOURCEDISPLAYTYPE_SERVER, usage)) return Run::FULL;
  char16_t name[520];
  while (!f.full()) {
    DWORD needed = 0;
    DWORD r = nextSystemName(c.systemEnum, name, 520, &needed);
    if (r == kEndOfSystems) return Run::EXHAUSTED;
    if (r != 0) return Run::FAILED;
    if (!f.add(SYSTEMS, 0, RESOURCEDISPLAYTYPE_SERVER, usage, u"", u"\\\\" + std::u16string(name))) return Run::FULL;
  }
  return Run::FULL;
}

template <class F>
Run produceDrives(EnumerationContext& c, F& f, const DriveQuery& query) {
  if (!replaySaved(c, DRIVES, f, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 0)) return Run::FULL;
  while (!f.full()) {
    if (c.nextDrive > 26) return Run::EXHAUSTED;
    std::u16string local{static_cast<char16_t>(u'A' + c.nextDrive - 1), u':'};
    std::u16string remote;
    DriveAnswer a = query(c.nextDrive, local, remote);
    if (a == DriveAnswer::FAILED) return Run::FAILED;
    ++c.nextDrive;
    if (a == DriveAnswer::NONE) continue;
    if (!f.add(DRIVES, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 0, local, remote)) return Run::FULL;
  }
  return c.nextDrive > 26 ? Run::EXHAUSTED : Run::FULL;
}

template <class F>
Run produceFolders(EnumerationContext& c, F& f) {
  const DWORD usage = c.binding->values().foldersUsage;
  if (!replaySaved(c, FOLDERS, f, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, usage)) return Run::FULL;
  while (!f.full()) {
    FoundName found;
    if (c.search == nullptr || !c.binding->findNext(c.search, found)) return Run::EXHAUSTED;
    if (!isFolderEntry(found)) continue;
    if (!f.add(FOLDERS, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, usage, u"", c.baseName + u"\\" + found.name))
      return Run::FULL;
  }
  return Run::FULL;
}

void endSearch(EnumerationContext& c) {
  if (c.search != nullptr) c.binding->findClose(c.search);
  c.search = nullptr;
}

DWORD kindOf(Producer p) { return p == SYSTEMS ? kKindSystems : p == DRIVES ? kKindDrives : kKindFolders; }

// The producers from the lowest kind left: one that fills records ends the call; one that ends
// empty hands over to the next kind when the binding says so, and no kind left then means no
// more items.
template <class Record>
DWORD produce(EnumerationContext& c, DWORD* count, void* buffer, DWORD* bufferSize, std::u16string_view provider,
              const DriveQuery& query) {
  for (;;) {
    Producer p = (c.kinds & kKindSystems) ? SYSTEMS : (c.kinds & kKindDrives) ? DRIVES : FOLDERS;
    Filler<Record> f(c, *count, buffer, *bufferSize, provider);
    Run run = p == SYSTEMS ? produceSystems(c, f) : p == DRIVES ? produceDrives(c, f, query) : produceFolders(c, f);
    if (run == Run::FAILED) return ERROR_NOT_SUPPORTED;
    if (run == Run::EXHAUSTED) {
      c.kinds &= ~kindOf(p);
      if (p == FOLDERS) endSearch(c);
      if (c.kinds == 0) c.finished = true;
      if (f.filled() == 0 && c.binding->values().exhaustedKindMovesOn) {
        if (!c.finished) continue;
        *count = 0;
        return ERROR_NO_MORE_ITEMS;
      }
    }
    *count = f.filled();
    if (f.filled() == 0 && run == Run::FULL && f.refusedSize() != 0) {
      *bufferSize = f.refusedSize();
      return ERROR_MORE_DATA;
    }
    return 0;
  }
}

}  // namespace

DWORD openEnumeration(DWORD scope, DWORD kinds, std::u16string_view remoteName, HANDLE* handle,
                      const ProviderBinding& binding) {
  auto* c = new EnumerationContext;
  c->kinds = kinds;
  c->scope = scope;
  c->binding = &binding;
  if (kinds & kKindSystems) {
    if (createSystemEnum(&c->systemEnum, binding) != 0) c->kinds &= ~kKindSystems;
  }
  if (kinds & kKindDrives) c->nextDrive = 1;
  if (kinds & kKindFolders) {
    FoundName found;
    HANDLE search = binding.findFirst(std::u16string(remoteName) + u"\\*.*", found);
    if (search == INVALID_HANDLE_VALUE || search == nullptr) {
      c->kinds &= ~kKindFolders;
    } else {
      c->search = search;
      c->baseName = std::u16string(remoteName);
      if (isFolderEntry(found)) c->saved[FOLDERS] = {true, u"", c->baseName + u"\\" + found.name};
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
  if (standDown) {
    if ((c->kinds & kKindSystems) != 0) c->binding->showCoexistence();
    return ERROR_NO_MORE_ITEMS;
  }
  return c->binding->values().ansiRecords ? produce<NETRESOURCEA>(*c, count, buffer, bufferSize, provider, query)
                                          : produce<NETRESOURCEW>(*c, count, buffer, bufferSize, provider, query);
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
