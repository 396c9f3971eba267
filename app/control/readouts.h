#pragma once
// What the CONTROL tab's position readouts and the status strip show, apart from
// the widgets: the text of a position, a readout with its zero point, turn count
// and camera pitch, and the strip's label width, state text, battery colours and
// notes. Pure functions; no time is read (the caller passes the clock's text).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// A position as the readouts write it: "--" for none; SLIDE with three
// decimals, the other axes with two; a minus sign only.
std::string fmt_pos(std::optional<double> value, const std::string& logical);

// One readout: its text and, for a PAN or TURN axis with a position, whether the
// wind-up is past half a turn (the amber colour and the UNWIND button).
struct ReadoutText {
  std::string text;
  std::optional<bool> wound_far;
};
// `p` the device axis's position, `wound` its wind-up in degrees (none: 0),
// `zero` the axis's zero point with `upos` the unwrapped reading (none: p), and
// `ref` the link's tilt reference in its own frame (TILT only).
ReadoutText readout_text(const std::string& logical, std::optional<double> p, std::optional<double> wound,
                         std::optional<double> zero, const Json& ref, std::optional<double> upos = std::nullopt);

// ---- the status strip
// The width of each name label for `n` units shown.
int strip_label_width(std::size_t n);
// "3 CONNECTED", "CONNECTING...", "NOT CONNECTED", after "SIMULATED  -  " in a simulation.
std::string strip_state_text(bool simulate, std::size_t shown, bool any_link);
// The units the strip shows, in order: each linked address, then its rig's members not yet listed.
std::vector<std::string> strip_units(const ByKey<Json>& link_info, const ByKey<RigMembers>& rigs);
// The battery colour of a charge: none dim, above 50 green, from 20 amber, below red.
std::string battery_colour(std::optional<double> pct);
// "  57%" (half to even), empty without a reading.
std::string percent_text(std::optional<double> pct);
// A busy text that counts as moving: "pose", "tune", or a move job's label.
bool busy_moving(const std::string& busy);
// The note of a rig member whose head passes on no level; `last` is the last
// reading and its time text. Starts with a line break.
std::string battery_note(std::optional<std::pair<double, std::string>> last);
// The strip label's style sheet.
std::string strip_label_style(std::optional<double> pct, bool moving, bool blink_on);

}  // namespace pivotta
