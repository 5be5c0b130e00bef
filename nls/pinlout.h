// The running output state of the double-byte routines: room, bytes counted, overflow and stop,
// and the writes that respect them. Private to the library.
#pragma once

#include <cstdint>
#include <cstring>

#include "pinlconv.h"

struct PiNlConverter::Out {
  unsigned char* target;
  int pos = 0;         // next byte written
  int room;            // target bytes left
  std::int64_t o = 0;  // target bytes counted (written or needed)
  bool overflow = false;
  bool stop = false;
  bool tracking;

  Out(unsigned char* t, int tgtLen, bool track) : target(t), room(tgtLen), tracking(track) {}

  // True when n more bytes may be written. Otherwise the target is out of room: nothing is
  // written from the first overflow on, and without error tracking the routine stops.
  bool fits(int n) {
    if (!overflow && room >= n) return true;
    overflow = true;
    if (!tracking) stop = true;
    return false;
  }
  void put1(unsigned char b) {
    target[pos++] = b;
    --room;
  }
  void put2(unsigned char a, unsigned char b) {
    target[pos] = a;
    target[pos + 1] = b;
    pos += 2;
    room -= 2;
  }
  // Counts the item and writes it when it fits.
  void item1(unsigned char b) {
    if (fits(1)) put1(b);
    o += 1;
  }
  void item2(unsigned char a, unsigned char b) {
    if (fits(2)) put2(a, b);
    o += 2;
  }
};
