// How far a precise move of one axis may go and whether the head places it:
// numeric_ok says whether a linked rig's head can place the axis by its own
// numeric move; move_limits is the safe travel of a precise move, where a
// head-placed tilt keeps only LIMIT_MARGIN_RIG from a taught limit (the head
// does not run on past the value it is sent) and a running motion's key
// envelope widens it; move_margin is the clearance move_limits keeps.
//
// Threads: any thread. The jobs call them on the link's thread, the tab and
// window checks on the GUI thread; the link's taught records and key envelope
// are read through its locked readers, so each is seen whole. Nothing is sent to
// the unit and the link is not changed. No time is read.
#pragma once

#include <optional>
#include <string>

#include "app/core/ilink.h"

namespace pivotta {

// The link drives a linked rig and `sdk` is "pan", "tilt" or "slide".
bool numeric_ok(const ILink& link, const std::string& sdk);
// The safe travel of a precise move of the axis, or none when it has no limits.
std::optional<Limits> move_limits(const ILink& link, const std::string& sdk);
// The clearance kept from a taught tilt limit; none when nothing is taught.
std::optional<double> move_margin(const ILink& link, const std::string& sdk);

}  // namespace pivotta
