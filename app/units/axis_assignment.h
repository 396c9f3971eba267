#pragma once
// Which unit drives which logical axis (TURN, PAN, TILT, SLIDE), and what the
// window then tells each link and shows on the joystick pads and readout rows.
// Pure decisions over the window's tables: the window's rebuild of the axes calls
// them in order and applies the answers. No time is read; GUI thread data only.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// Device axis name to logical axis name.
using AxisLabels = std::map<std::string, std::string>;

// The (unit address, logical axis) pairs whose conflict was already reported.
using ConflictsNoted = std::set<std::pair<std::string, std::string>>;

// What the assignment reads of a unit besides its link record.
struct UnitFacts {
  // The unit's 'Use as' ("auto", "turntable", "pan", "tilt").
  std::function<std::string(const std::string& mac)> use_as;
  // The orientation the scan saw: "pan", "tilt", "-", "?" (also when not scanned).
  std::function<std::string(const std::string& mac)> role;
  std::function<std::string(const std::string& mac)> display;
};

// The logical axis a unit's natural axis serves, by its 'Use as' and scan role.
std::string logical_axis_for(const std::string& natural, const std::string& use_as, const std::string& role);

struct AxisAssignment {
  ByKey<AxisPlace> axis_map;          // logical axis to the unit and device axis driving it
  ByKey<AxisLabels> labels;           // per linked address, the device axes that won an axis
  std::vector<std::string> warnings;  // conflict lines not reported before, in order
};

// First linked, first served; within one link the order of its axes. A later
// claimant of a taken axis gets nothing; its warning is given once per
// (address, axis) and `noted` remembers it.
AxisAssignment assign_axes(const ByKey<Json>& link_info, const UnitFacts& facts, ConflictsNoted& noted);

// The arguments of one link's set_roles.
struct RolesCall {
  AxisLabels labels;
  Json profiles = Json::object();
  std::string display;
  Json taught = Json::object();  // device axis to tilt reference; empty unless this link holds TILT
};

// `link_axes` is the link's natural axes (device axis to natural); `own_profile`
// the unit's stored "profile"; `prof(sdk)` the tuning of the unit owning that
// axis (a rig's slider or tilt head), none when it has none; `tilt` the place of
// TILT, and `ref()` this link's tilt reference in its own frame.
RolesCall link_roles(const std::string& mac, const std::map<std::string, std::string>& link_axes,
                     const AxisAssignment& assignment, const Json& own_profile,
                     const std::function<std::optional<Json>(const std::string& sdk)>& prof,
                     const std::string& display, const std::function<Json()>& ref);

// The folder for a link's move traces: the output field's text trimmed, else the
// "out_folder" setting, else nothing.
std::string trace_folder(const std::string& out_field, const std::string& out_pref);

// How the two pads and the lock buttons stand for the logical axes in use.
struct PadSetup {
  std::string xy_label;  // "\n" breaks it in two lines
  std::string xy_axes;   // "xy", "x", "y" or empty
  bool xy_enabled = false;
  std::string s_label;
  std::string s_axes;
  bool s_enabled = false;
  std::string x_lock_caption;  // "PAN ONLY" / "TURN ONLY"
  bool locks_enabled = false;
};
PadSetup pad_setup(const std::set<std::string>& has, const std::string& joy_lock, bool busy);

// One readout row of the POSITION group.
struct ReadoutRow {
  std::string logical;
  bool visible = false;
  bool enabled = false;
  bool reset = false;  // shows "--"
};
std::array<ReadoutRow, 4> readout_rows(const std::set<std::string>& has);

// The logical axes an assignment holds.
std::set<std::string> axes_in_use(const AxisAssignment& assignment);

}  // namespace pivotta
