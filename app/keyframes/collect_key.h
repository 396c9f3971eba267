// Collecting a motion key: every axis of the key is read through its unit
// link, then, when the key has a real-time slot, each unit stores the pose
// there, and the positions go to the window in one motion_pos record.
//
// The record holds each axis's position (the link's unwrapped units, or null)
// under its logical name in the order given, then "_rt": {"slot": the slot or
// null, "ok": whether the key's slot holds the pose on every unit, "id": the
// request's id, which the key editor matches against the key it asked for}.
// "ok" is false without a slot, and when a store was asked for and one failed.
//
// Threads: collect_key starts the work on a WorkerSet thread named "keypos"
// (joined within the set's budget at close, never detached), which reaches the
// units only through the links' submit() and the futures that come back, and
// the window only through the bridge. The thread holds shared pointers to the
// links; the bridge must outlive the set's join. Time: each future waits on its
// link's clock (10 s per read, 15 s per store); a read that times out keeps
// running on its link and its result is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/ilink.h"
#include "app/core/worker_set.h"

namespace pivotta {

inline constexpr double KEY_READ_WAIT_S = 10.0;
inline constexpr double KEY_STORE_WAIT_S = 15.0;

// One axis of the key: its logical name, the link of its unit and its device axis.
struct KeyAxis {
  std::string axis;
  std::shared_ptr<ILink> link;
  std::string sdk;
};
using KeyAxes = std::vector<KeyAxis>;

struct CollectKeyArgs {
  KeyAxes links;                      // in the key's order; an entry without a link is read as null
  std::optional<std::int64_t> slot;   // the key's real-time slot, none beyond the slots
  bool store = true;                  // store the pose in `slot` on every unit
  std::int64_t request_id = 0;
};

// The work itself, on the calling thread: submits every read before waiting
// for any, then one "store key" per unit (by its address, through its first
// axis in `links`), waits for every store even after one failed, and emits
// motion_pos exactly once. Never throws.
void collect_key_now(BridgeSink& bridge, const CollectKeyArgs& args) noexcept;

// collect_key_now on a new "keypos" thread of `workers`.
void collect_key(WorkerSet& workers, BridgeSink& bridge, CollectKeyArgs args);

}  // namespace pivotta
