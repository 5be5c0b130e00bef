// The service process's shared state and the reload of the translated-extension list.
#include "servicestate.h"

#include <globalview.h>

std::atomic<std::uint16_t> runningFlag{1};
std::atomic<HANDLE> instanceMutex{nullptr};

std::uint32_t translateAllFlag = 0;
std::uint32_t translateNoExtensionFlag = 0;

MessageLogging& serviceLog() {
  static MessageLogging log(kServiceComponent, "pibsw32");
  return log;
}

MessageLogging& ntServiceLog() {
  static MessageLogging log(kServiceComponent, "pibswnt");
  return log;
}

void giveUpInstanceMutex() {
  HANDLE mutex = instanceMutex.exchange(nullptr);
  if (mutex != nullptr) {
    CloseHandle(mutex);
  }
}

namespace {

// Removes every entry equal to the given one; 1 when there was one.
std::uint32_t takeEntry(std::u16string_view entry) {
  return translatedExtensionList.remove_if([&](const PiBsString& e) { return e.text == entry; }) != 0 ? 1 : 0;
}

}  // namespace

std::uint16_t reloadExtensionList() {
  translatedExtensionList.clear();
  {
    GlobalView view;
    for (auto* node = view.extensions().first(); node != nullptr; node = node->next) {
      if (node->item != nullptr) {
        translatedExtensionList.push_back(*node->item);
      }
    }
  }
  for (PiBsString& entry : translatedExtensionList) {
    if (entry.text.size() > 1 && entry.text.front() == u'.') {
      entry.text.erase(0, 1);
    }
  }
  translateAllFlag = takeEntry(u"*");
  translateNoExtensionFlag = takeEntry(u".");
  return 0;
}
