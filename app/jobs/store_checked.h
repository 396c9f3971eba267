// Storing where a unit stands into one of its pose slots, keeping its other
// stored positions.
//
// The device library's store deletes an occupied slot first, and on a head or
// a slider that delete takes every later slot with it. So an empty slot is
// stored through the library; an occupied one in place (the unit's own
// in-place store where it has one, else the raw store command through the
// head's session, confirmed by reading the slot back), and only when that
// cannot be confirmed through the library after all. store_checked compares
// the slots held before and after and names any other slot the unit lost in a
// warning line of the link's log.
//
// Failures of the unit or the library never leave these calls: a read that
// fails means the answer cannot be told, a store that fails answers false.
//
// Threads: the unit's link thread only, which a store blocks for at least
// STORE_POLL_S and up to STORE_POLLS polls plus the library's own waits.
// Time: every wait through the link's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"

namespace pivotta {

// The read-back of a stored slot matches the reading within these.
inline constexpr double STORE_MATCH_DEG = 0.3;
inline constexpr double STORE_MATCH_CM = 0.05;
// After the raw store command: up to this many status polls, each after this wait.
inline constexpr int STORE_POLLS = 8;
inline constexpr double STORE_POLL_S = 0.15;

// A reading by pose field, in the order "pan_deg", "tilt_deg", "slide_cm";
// only the fields the unit's reading holds.
using HereFields = std::vector<std::pair<std::string, double>>;

// Whether the unit is a head worked through the device library's session (a
// lone head or a linked rig's head): its store over a held slot is trusted
// without a read-back. False on any error.
bool head_session(UnitDevice& dev);

// Asks the unit for its position (the request without a beep) and gives the
// fields of its latest reading; empty when no reading is known.
HereFields here_fields(UnitDevice& dev);

// Whether `slot` holds `here` as the unit reads it back (angles compared
// within one turn): none when it cannot be read back or `here` is empty. A
// read-back that shares no field with `here` matches.
std::optional<bool> slot_matches(UnitDevice& dev, std::int64_t slot, const HereFields& here);

// Stores where the unit stands into `slot`; whether the unit stored it.
bool store_pose(ILink& link, UnitDevice& dev, std::int64_t slot);

// store_pose, then, when it stored and other slots vanished, the warning
//   Storing P2 cleared P3, P4 (the unit did this) -- store them again.
// in C_WARN through the link's log. Nothing is said when the store failed.
bool store_checked(ILink& link, UnitDevice& dev, std::int64_t slot);

}  // namespace pivotta
