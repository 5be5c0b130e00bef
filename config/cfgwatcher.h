// The watcher thread that reloads the singleton when the configuration is applied anew.
#pragma once

class GlobalView;

// The singleton (defined with the library's attach and detach).
GlobalView& cfgSingleton();

class PiCfWatcher {
 public:
  // Makes the watcher's process-wide state; called once at library attach.
  static void attach();
  static bool start();
  static void stop();
  static bool running();

 private:
  static void run();
};
