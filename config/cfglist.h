// Walking the owning lists of the configuration view (extensions and systems) and the exact
// match of an extension's units.
#pragma once

#include <cstdint>
#include <string>

#include "globalview.h"

// Calls visit(link) for each link in order for as long as it answers true; the walk never goes
// past the list's count, whatever the links say.
template <class T, class K, class Visit>
void cfgWalk(const LinkedPtrList<T, K>& list, Visit&& visit) {
  std::uint32_t n = 0;
  for (auto* link = list.first(); link != nullptr && n < list.count(); link = link->next, ++n) {
    if (!visit(*link)) return;
  }
}

// True when an extension of the list has exactly these UTF-16 units (same length); the strings'
// CCSID and byte order do not count.
inline bool cfgHasUnits(const ExtensionList& list, const std::u16string& units) {
  bool found = false;
  cfgWalk(list, [&](const LinkedPtrNode<PiBsString>& link) {
    found = link.item != nullptr && link.item->text == units;
    return !found;
  });
  return found;
}
