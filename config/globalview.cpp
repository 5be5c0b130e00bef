// GlobalView: the singleton, snapshots of it, the lookups, and the reload of extensions and
// cache size from the configuration service.
#include "globalview.h"

#include <cstring>

#include "cfgkonfig.h"
#include "cfglist.h"
#include "cfgstate.h"
#include "cfgwatcher.h"

namespace {

// The singleton; constructed before the library's attach object below and destroyed after it.
GlobalView theView;

// Library attach and detach: the process-wide state exists before any caller can reach the
// library; at unload a watcher that is still running is stopped and joined before the state
// it uses goes away.
struct PiCfLibrary {
  PiCfLibrary() {
    cfgState();
    cfgLog();
    PiCfWatcher::attach();
  }
  ~PiCfLibrary() { PiCfWatcher::stop(); }
} library;

}  // namespace

GlobalView& cfgSingleton() { return theView; }

bool GlobalView::startWatcher() { return PiCfWatcher::start(); }
void GlobalView::stopWatcher() { PiCfWatcher::stop(); }
bool GlobalView::isWatcherRunning() { return PiCfWatcher::running(); }

GlobalView::GlobalView() {
  if (this == &theView) return;  // the singleton starts empty
  TraceScope scope(CFG_TRACE_COPY);
  std::lock_guard g(cfgState().reloadLock);
  std::memcpy(configName_, theView.configName_, sizeof configName_);
  std::memcpy(storePath_, theView.storePath_, sizeof storePath_);
  cachingEnabled_ = theView.cachingEnabled_;
  cacheSize_ = theView.cacheSize_;
  cfgWalk(theView.extensions_, [&](const LinkedPtrNode<PiBsString>& link) {
    extensions_.append(new PiBsString(*link.item));
    return true;
  });
  cfgWalk(theView.systems_, [&](const LinkedPtrNode<SystemRec>& link) {
    systems_.append(new SystemRec(*link.item));
    return true;
  });
}

GlobalView::~GlobalView() {
  TraceScope scope(CFG_TRACE_DESTRUCTOR);
  extensions_.clear();
  clearSystems();
}

void GlobalView::clearSystems() {
  TraceScope scope(CFG_TRACE_CLEAR_SYSTEMS);
  systems_.clear();
}

unsigned char GlobalView::isExtConverted(const PiBsString& extension) {
  std::lock_guard g(cfgState().reloadLock);
  return theView.getTranslationFlagForExtension(extension);
}

unsigned char GlobalView::getTranslationFlagForExtension(const PiBsString& extension) const {
  TraceScope scope(CFG_TRACE_TRANSLATION_FLAG);
  unsigned char flag = cfgHasUnits(extensions_, extension.text) ? 1 : 0;
  scope.data(1, flag);
  return flag;
}

unsigned char GlobalView::isMx770SharedFoldersEnabled(const std::string& system) const {
  TraceScope scope(CFG_TRACE_SYSTEM_ENABLED);
  unsigned char enabled = systems_.find(system) != nullptr ? 1 : 0;
  scope.data(1, enabled);
  return enabled;
}

std::uint32_t GlobalView::reloadCount() { return cfgState().reloads.load(); }

void GlobalView::InitConfig() {
  TraceScope scope(CFG_TRACE_INIT);
  theView.reload();
}

void GlobalView::reload() {
  TraceScope scope(CFG_TRACE_RELOAD);
  std::lock_guard g(cfgState().reloadLock);
  cfgState().reloads.fetch_add(1);
  configName_[0] = '\0';
  std::uint32_t configuration = openConfiguration();
  if (configuration == 0) return;  // the previous extensions, cache size and systems stay
  const PiCfKonfig* k = PiCfKonfig::bind();
  extensions_.clear();
  readExtensions(configuration);
  readCacheSize(configuration);
  {
    TraceScope close(CFG_TRACE_CLOSE);
    k->configClose(configuration);
  }
  fillInSystemNames();
}
