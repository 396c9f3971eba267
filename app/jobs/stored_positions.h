// The stored positions P1-P6 (a unit's pose slots 0-5; a unit may hold more,
// named "slot 7" on) and the move to one of them by the straightest route the
// head allows.
//
// A head that counts itself on a stored pose passes through every stored pose
// between it and the target (its stored-pose group refuses an empty one on the
// way); told to move from a named start slot next to the target, it goes
// straight from where it stands. keypose_move takes one of three routes:
//   "plain"        the stored-pose group's own move: no current slot, or the
//                  target or a neighbour of it is the current slot;
//   "direct"       the head's own move naming a stored neighbour of the target
//                  as its start, when the way from the current slot to that
//                  neighbour crosses no empty slot;
//   "stepped off"  (the P buttons of a linked rig) a numeric pan step of
//                  STEP_OFF_PAN takes the head off its stored spot, and from no
//                  slot the group's move goes straight.
// Otherwise it ends with an Abort that tells the user what to do. The move is
// only started: watching it to its end is the caller's.
//
// Nothing here keeps state: the held slots and the current slot are read from
// the unit at every call.
//
// Threads: the unit's link thread only, which these calls block for their
// radio traffic. Time: only the step-off waits, inside the numeric move, on the
// link's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "daderuvid/api/move.h"

namespace pivotta {

// The pan step, in degrees, by which a linked rig leaves a stored spot.
inline constexpr double STEP_OFF_PAN = 8.0;

// The routes keypose_move answers.
inline constexpr const char* ROUTE_PLAIN = "plain";
inline constexpr const char* ROUTE_DIRECT = "direct";
inline constexpr const char* ROUTE_STEPPED_OFF = "stepped off";

// The slot numbers that hold a pose.
using SlotSet = std::set<std::int64_t>;

// The slots the unit's stored-pose group lists (also when none); when that
// list cannot be read, the slots of the unit's latest reading.
SlotSet stored_slots(UnitDevice& dev);

// The stored slot the head counts itself on now, however it got there; none
// when it reports SLOT_NONE, a negative slot or nothing (any unit that is not a
// head). A head is asked for one status reading first.
std::optional<std::int64_t> current_slot(UnitDevice& dev);

// "P1" .. "P6" for slots 0-5, "slot 7" for slot 6 and so on, and "no stored
// position" for none.
std::string slot_name(std::optional<std::int64_t> slot);
// The slots' names joined by ", ": "P3, P4".
std::string slot_names(const std::vector<std::int64_t>& slots);

// The slots strictly between `a` and `b` (either order) that `held` lacks,
// ascending.
std::vector<std::int64_t> empty_between(std::int64_t a, std::int64_t b, const SlotSet& held);

// The head's own stored-pose move to `slot` from the named `start`; on a unit
// that is not a head, the stored-pose group's move from that start. Returns
// once it is sent; a failed send or a refusal passes on.
void send_keypose(UnitDevice& dev, std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start);

struct KeyposeOptions {
  // A start slot to try first for the direct route; one that is not a stored
  // neighbour of the target is passed over.
  std::optional<std::int64_t> prefer_start = std::nullopt;
  // Whether a linked rig may step off its stored spot with a numeric pan move.
  bool step_off = false;
};

// Starts the move to the pose stored in `slot` and answers the route taken
// (ROUTE_PLAIN, ROUTE_DIRECT, ROUTE_STEPPED_OFF). Abort "P3 holds no stored
// position" for a slot without a pose (nothing sent), or, when no route
// applies, "the unit is on P1 and can't move straight to P4: P2 is empty in
// between. Store it, or move the rig a little with the joysticks (about 10 deg
// or 2 cm) and try again". The stored-pose group's refusals, a failed send and
// a failed step-off pass on as they come.
//   keypose_move(link, dev, 3, {.speed = 0.4, .acceleration = 0.2}, {.step_off = true});
std::string keypose_move(ILink& link, UnitDevice& dev, std::int64_t slot, const daderuvid::MoveStyle& style,
                         KeyposeOptions options = {});

}  // namespace pivotta
