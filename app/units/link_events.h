#pragma once
// The decisions of connecting units and of their links' outcomes, apart from the
// window: which units form the one linked rig, what a new link is given, the
// order units connect in, the members of a rig nobody planned, the master named
// in a connection error, and the log and question texts of those steps.
// Pure functions over the window's tables; GUI thread data; no time is read.
// The rig plan itself is decided in unit_queries: RigPlanner asks it, with the
// window's way of reading a unit's role.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/scan_row.h"
#include "app/core/values.h"
#include "app/units/unit_queries.h"
#include "app/units/unit_tables.h"

namespace pivotta {

// The rig plan of CONNECT: which ticked units become one linked rig, and which
// pair is ticked for linking but connected unit by unit. The unit queries' rig
// plan over `tables`, reading each unit's role through `use_as`.
class RigPlanner {
 public:
  using HeadPair = std::pair<std::string, std::string>;  // (head, slider)

  RigPlanner(const UnitTables& tables, UseAsOf use_as, bool link_box);

  // The pan head and slider `rows` would pair; none without both.
  std::optional<HeadPair> pair(const std::vector<const ScanRow*>& rows) const;
  // The ticked masters without a link, in scan order.
  std::vector<const ScanRow*> free_ticked() const;
  // The head and slider to link at CONNECT; none with the link box off.
  std::optional<HeadPair> rig_plan() const;
  // The tilt head to join the rig of `head`, among the free ticked units.
  std::optional<std::string> rig_tilt_plan(const std::string& head) const;
  // A ticked tilt head connected on its own, not in a rig.
  std::optional<std::string> tilt_alone(const std::string& head) const;
  // A pair ticked for linking that is (partly) connected on its own.
  std::optional<HeadPair> separate_pair() const;

  bool is_head(const ScanRow& row) const;
  bool pan_candidate(const ScanRow& row) const;
  bool tilt_head(const ScanRow& row) const;

 private:
  const UnitTables& t_;
  UseAsOf use_as_;
  bool link_box_;
};

// The unit record a new link is given: the scan row, and for a planned rig's
// head "link_with", its members in the order slider, tilt head.
Json unit_record_for(const ScanRow& row, const ByKey<RigMembers>& rigs);

// The addresses CONNECT queues: ticked, without a link, masters, not rig members, in scan order.
std::vector<std::string> connect_queue(const UnitTables& tables);

// The members of a rig that linked without a plan: from the head's scan group,
// a slider under slide and another head under tilt (a later row replaces an
// earlier one of its kind). Empty when the group holds neither.
RigMembers adopt_rig(const std::string& head, const ScanRows& units);

// The master's address named in a connection error of a unit that is still a
// module of another unit's rig, in upper case; none when the error names none.
std::optional<std::string> module_master(const std::string& error);

// ---- texts (`names` are displayed names)
// "A, B and C" (two: "A and B"; one: "A").
std::string joined_names(const std::vector<std::string>& names);
std::string relink_question(const std::vector<std::string>& members);
std::string explain_question(const std::string& head, const std::string& slider,
                             const std::optional<std::string>& tilt);
std::string connect_line(const std::string& display, const std::vector<std::string>& members);
std::string rig_linked_line(const std::string& display, const std::vector<std::string>& members,
                            const Json& sdk_axes);
std::string while_linked_line();
std::string unknown_tilt_line();
std::string unit_linked_line(const std::string& display, const Json& sdk_axes, const Json& firmware);
std::string still_linked_line(const std::string& display);
std::string tilt_limits_note(const Json& ref);
std::string module_warning(const std::string& display, const std::string& master);
std::string connect_failed_line(const std::string& display, const std::string& error);
std::string rig_end_note(const std::string& display, const std::vector<std::string>& members, bool link_box);
std::string muted_note();

}  // namespace pivotta
