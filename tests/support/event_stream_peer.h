#pragma once
// Reaches inside an EventStream for the tests that must see a removal wait: an
// untap or close blocked on a callback shows nowhere else, and a test that gave
// it time instead would sleep.

#include <mutex>

#include "daderuvid/events.h"

namespace daderuvid {

struct EventStreamTestPeer {
  // How many untap and close calls are waiting, now, for a call of one of the
  // stream's callbacks to end.
  template <class T>
  static int waiting(const EventStream<T>& stream) {
    int n = 0;
    for (const auto& entry : stream.registrations()) {
      std::lock_guard lock(entry->mutex);
      n += entry->waiting;
    }
    return n;
  }
};

}  // namespace daderuvid
