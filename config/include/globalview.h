// GlobalView: the process-wide configuration of the file-server client (translated file
// extensions, cache size, enabled host systems), its reload from the configuration service or
// the SNA node, and the watcher thread that reloads when the configuration is applied anew.
//
// One singleton lives in the library; users construct a GlobalView to take a snapshot of it.
// The watcher is started and stopped explicitly by the process that wants it (the service
// process), never by loading the library.
#pragma once

#include <cstdint>
#include <string>

#include "linkedptrlist.h"
#include "pibsstr.h"
#include "systemlist.h"

using ExtensionList = LinkedPtrList<PiBsString, const PiBsString&>;

class GlobalView {
 public:
  enum : std::uint32_t { NAME_SIZE = 260, MAX_EXTENSION = 35, DEFAULT_CACHE_SIZE = 256 };

  // A snapshot of the singleton, taken under the reload lock; on the singleton itself an empty
  // view.
  GlobalView();
  GlobalView(const GlobalView&) = delete;
  GlobalView& operator=(const GlobalView&) = delete;
  virtual ~GlobalView();

  // Reloads the singleton from the configuration service (and the SNA node) and rewrites the
  // per-user host-system list.
  static void InitConfig();
  // The singleton's translation flag for an upper-case extension.
  static unsigned char isExtConverted(const PiBsString& extension);

  // 1 when an extension of this view has exactly the same units, else 0.
  unsigned char getTranslationFlagForExtension(const PiBsString& extension) const;
  // 1 when a system of this view equals system (a name with a dot against the system name,
  // any other against the alias, ignoring case), else 0.
  unsigned char isMx770SharedFoldersEnabled(const std::string& system) const;
  // Rebuilds systems from the node or the configuration service and rewrites the registry list;
  // after a failed query the systems and the registry list stay as they were.
  void fillInSystemNames();

  // The watcher thread: waits for "HVX.CONFIG.APPLIED" and reloads once per apply (after
  // "HVX.SF.MAINEXE.INITIALIZED" is set); ends on "Death_Event" or stopWatcher. startWatcher
  // answers false when a watcher already runs or its events cannot be made.
  static bool startWatcher();
  // Wakes the watcher and waits for it to end; nothing when none runs.
  static void stopWatcher();
  static bool isWatcherRunning();
  // How many reloads have run in this process (InitConfig and the watcher together).
  static std::uint32_t reloadCount();

  const char* configName() const { return configName_; }
  const char* storePath() const { return storePath_; }
  bool fromNode() const { return fromNode_ != 0; }
  bool cachingEnabled() const { return cachingEnabled_ != 0; }
  std::int32_t cacheSize() const { return cacheSize_; }
  const ExtensionList& extensions() const { return extensions_; }
  const SystemList& systems() const { return systems_; }

 private:
  friend class PiCfWatcher;

  void reload();
  void clearSystems();
  // Opens the configuration named by the active configuration; 0 when it cannot be opened.
  std::uint32_t openConfiguration();
  // Finds the active configuration name into configName_; answers fromNode_.
  unsigned char activeConfigurationName();
  void readExtensions(std::uint32_t configuration);
  void readCacheSize(std::uint32_t configuration);
  void addExtension(const char* text);
  // Collects the systems of the configuration service into a list; false when the
  // configuration cannot be opened.
  bool querySystemsFromConfiguration(SystemList& into);

  char configName_[NAME_SIZE] = {};
  char storePath_[NAME_SIZE] = {};
  std::uint8_t fromNode_ = 0;
  std::uint8_t cachingEnabled_ = 0;
  std::int32_t cacheSize_ = 0;
  ExtensionList extensions_;
  SystemList systems_;
};
