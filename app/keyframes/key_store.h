// The key list as the settings keep it under "motion_keys", and the two list
// rules every editing path shares: the list is ordered by time (a stable sort,
// so keys of one time keep their order), and after a deletion the first key is
// brought back to 0.0.
//
// Restoring never throws and loses nothing it can read: an entry that is not an
// object, or whose "t" is not a finite number, is dropped; "v" keeps its finite
// numbers; a "w" that is not a finite number reads as the default weight, an
// "interp" that is not text as ease; an "rt" or "sess" that is not an object is
// dropped; members nobody here reads are kept and written back.
//
// Pure functions over plain values, safe on any thread (the MOTION tab calls
// them on the GUI thread); nothing here reads time.
#pragma once

#include <optional>

#include "app/core/values.h"
#include "app/keyframes/motion_key.h"

namespace pivotta {

// One stored entry as a key; none for an entry that cannot be one.
std::optional<MotionKey> restore_key(const Json& entry);
// The keys of a stored "motion_keys" value in their stored order (not sorted);
// anything but a list gives no keys.
MotionKeys restore_keys(const Json& stored);
// The list as the settings keep it: one object per key, in list order.
Json store_keys(const MotionKeys& keys);

// Orders the keys by time, ascending; keys of one time keep their order.
void sort_keys(MotionKeys& keys);

// When the first key is not at 0.0, every key moves back by the first key's
// time, each result rounded to hundredths of a second. Says whether it moved any.
bool shift_to_zero(MotionKeys& keys);

}  // namespace pivotta
