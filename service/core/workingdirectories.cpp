// The session's cache of working-directory handles: longest-prefix lookup, creation on the
// host, counted release, retiring after a rename or delete, and what a reconnection does to it.
//
// Live entries name handles of the present conversation. An entry that was retired, or that
// belonged to a conversation that is gone, leaves the live list but stays with its holders
// until their last release; requests through it name their files by full path with handle 1.
#include <algorithm>
#include <vector>

#include "coretrace.h"
#include "hostsession.h"

namespace {
bool startsWith(const std::u16string& text, const std::u16string& prefix) {
  return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}
}  // namespace

void HostSession::normalise(PiBsString& path) {
  // The handle's constructor holds the one copy of the rule.
  PiBsWDH normalised(path, 1);
  path.text = normalised.path.text;
}

std::list<std::unique_ptr<PiBsWDH>>::iterator HostSession::findLive(const PiBsWDH* entry) {
  return std::find_if(workingDirectories.begin(), workingDirectories.end(),
                      [&](const auto& e) { return e.get() == entry; });
}

std::list<std::unique_ptr<PiBsWDH>>::iterator HostSession::findDetached(const PiBsWDH* entry) {
  return std::find_if(detachedDirectories.begin(), detachedDirectories.end(),
                      [&](const auto& e) { return e.get() == entry; });
}

void HostSession::addWorkingDirectory(PiBsWDH* entry) { workingDirectories.emplace_front(entry); }

void HostSession::removeWorkingDirectory(PiBsWDH* entry) {
  auto it = findLive(entry);
  if (it != workingDirectories.end()) workingDirectories.erase(it);
}

PiBsWDH* HostSession::findWorkingDirectory(PiBsString& path) {
  TraceScope scope(coretrace::kFindWorkingDirectory);
  coretrace::tracePath(scope, 1, path.text);
  if (workingDirectories.empty()) addWorkingDirectory(new PiBsWDH(rootPath, 1));
  PiBsString n(path);
  if (n.text.empty()) n.text = u"/";
  normalise(n);
  PiBsWDH* root = nullptr;
  PiBsWDH* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& e : workingDirectories) {
    if (e->handle == 1) root = e.get();
    std::size_t length = e->path.text.size();
    if (length > bestLength && startsWith(n.text, e->path.text)) {
      best = e.get();
      bestLength = length;
    }
  }
  PiBsWDH* result = best ? best : root;
  if (best) path.text.erase(0, std::min(bestLength, path.text.size()));
  // The fallback to the root is a reference like any other; the caller gives it back.
  if (result) ++result->useCount;
  coretrace::tracePath(scope, 2, path.text);
  return result;
}

std::uint32_t HostSession::resolveTarget(const PiBsWDH* entry, const PiBsString& relPath, PiBsString& outPath) const {
  PiBsString target(relPath);
  std::uint32_t handle = 1;
  if (entry != nullptr) {
    bool live = std::any_of(workingDirectories.begin(), workingDirectories.end(),
                            [&](const auto& e) { return e.get() == entry; });
    if (live) {
      handle = entry->handle;
    } else {
      target.text.insert(0, entry->path.text);
    }
  }
  outPath = target;
  return handle;
}

CLIENT_RETURN_CODE HostSession::createWorkingDirectory(PiBsString& relativePath, PiBsWDH* base, PiBsWDH** out) {
  TraceScope scope(coretrace::kCreateWorkingDirectory);
  coretrace::tracePath(scope, 1, relativePath.text);
  if (base == nullptr) return scope.result(CLIENT_NOT_FOUND);
  if (relativePath.text.empty()) {
    // The base itself: one host handle has one entry.
    ++base->useCount;
    *out = base;
    return scope.result(CLIENT_OK);
  }
  PiBsCreateWDHDataStream request;
  request.ccsid = getCcsid();
  PiBsString name;
  request.wdh = resolveTarget(base, relativePath, name);
  request.setDirectoryName(name, PiBsString());
  if (unsigned m = request.makeSendable()) return scope.result(static_cast<CLIENT_RETURN_CODE>(m));
  PiBsWDHandleReply reply;
  if (CLIENT_RETURN_CODE r = sendRequest(&request, &reply)) return scope.result(r);
  if (reply.rc != 0) return scope.result(reply.rc);
  PiBsString full(base->path);
  full.text += relativePath.text;
  if (full.text.back() != u'/') full.text += u'/';
  auto* entry = new PiBsWDH(full, reply.wdh);
  addWorkingDirectory(entry);
  *out = entry;
  return scope.result(CLIENT_OK);
}

namespace {
// Tells the host to forget a handle; no reply is awaited and a failed send is not reported.
void sendDeleteWdh(HostSession& session, std::uint32_t handle) {
  PiBsDeleteWDHDataStream request;
  request.replyIndicator = BSNoReply;
  request.setWDH(handle);
  if (request.makeSendable() != 0) return;
  session.sendRequest(&request, nullptr);
}
}  // namespace

void HostSession::deleteWorkingDirectory(PiBsWDH* entry) {
  // Only a live handle of this conversation is ever named to the host.
  if (entry == nullptr || entry->handle == 1) return;
  auto it = findLive(entry);
  if (it == workingDirectories.end()) return;
  std::uint32_t handle = entry->handle;
  // Unlinked before the send: a send may reconnect, which rebuilds the list.
  std::unique_ptr<PiBsWDH> gone;
  if (entry->deleteOnRelease == 1) {
    gone = std::move(*it);
    workingDirectories.erase(it);
  }
  sendDeleteWdh(*this, handle);
}

void HostSession::releaseWorkingDirectory(PiBsWDH* entry) {
  TraceScope scope(coretrace::kReleaseWorkingDirectory);
  if (entry != nullptr && findLive(entry) != workingDirectories.end()) {
    if (entry->useCount > 0) --entry->useCount;
    if (entry->useCount != 0) return;
    if (entry->deleteOnRelease == 0) {
      removeWorkingDirectory(entry);
    } else {
      deleteWorkingDirectory(entry);
    }
    return;
  }
  auto it = detachedDirectories.end();
  if (entry != nullptr) it = findDetached(entry);
  if (it == detachedDirectories.end()) {
    scope.error(1);
    return;
  }
  if (entry->useCount > 0) --entry->useCount;
  if (entry->useCount == 0) detachedDirectories.erase(it);
}

int HostSession::isKnownDirectory(PiBsString path) {
  TraceScope scope(coretrace::kIsKnownDirectory);
  int known = 0;
  if (!workingDirectories.empty() && !path.text.empty()) {
    normalise(path);
    const std::u16string& n = path.text;
    for (const auto& e : workingDirectories) {
      const std::u16string& p = e->path.text;
      // "/A" leads to "/A/B/" but not to "/AB/".
      if (startsWith(p, n) && (p.size() == n.size() || n.back() == u'/' || p[n.size()] == u'/')) {
        known = 1;
        break;
      }
    }
  }
  scope.data(1, known);
  return known;
}

void HostSession::discardWorkingDirectories() {
  while (!workingDirectories.empty()) {
    std::unique_ptr<PiBsWDH> e = std::move(workingDirectories.front());
    workingDirectories.pop_front();
    // A root entry carries the list's own reference.
    if (e->handle == 1 && e->useCount > 0) --e->useCount;
    if (e->useCount > 0) detachedDirectories.push_back(std::move(e));
  }
}

void HostSession::recreateDriveDirectories() {
  for (auto& d : drives) {
    PiBsWDH* old = d->wdh;
    d->wdh = nullptr;
    if (old) releaseWorkingDirectory(old);
    PiBsString p(d->path);
    PiBsWDH* base = findWorkingDirectory(p);
    PiBsWDH* w = nullptr;
    if (createWorkingDirectory(p, base, &w) == CLIENT_OK) d->wdh = w;
    releaseWorkingDirectory(base);
  }
}

void HostSession::retireWorkingDirectories(const PiBsString& dir) {
  PiBsString d(dir);
  normalise(d);
  if (d.text.empty() || d.text == u"/") return;
  std::vector<std::uint32_t> handles;
  for (auto it = workingDirectories.begin(); it != workingDirectories.end();) {
    if ((*it)->handle == 1 || !startsWith((*it)->path.text, d.text)) {
      ++it;
      continue;
    }
    std::unique_ptr<PiBsWDH> e = std::move(*it);
    it = workingDirectories.erase(it);
    handles.push_back(e->handle);
    e->deleteOnRelease = 0;
    if (e->useCount > 0) detachedDirectories.push_back(std::move(e));
  }
  for (std::uint32_t h : handles) sendDeleteWdh(*this, h);
}
