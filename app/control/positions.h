#pragma once
// What the CONTROL tab's stored positions P1-P6 decide, apart from the widgets.
// A position lives in the units themselves: every unit that drives a logical
// axis keeps its own pose slots 0-5, so the window works out which units take
// part (the pose links), whether a slot is held by all of them or by some, what
// a click on a position does (store, replace, store on all, or go), the log
// lines of the units' answers, and the entries and questions of the clear menu.
// Pure functions over the window's tables; no time is read.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/constants.h"
#include "app/core/values.h"
#include "app/units/unit_tables.h"

namespace pivotta {

class ILink;

// A unit taking part in stored positions: its address and its link.
struct PoseLink {
  std::string mac;
  std::shared_ptr<ILink> link;
};

// Every link that drives at least one logical axis, once each, in the links'
// order: a linked rig counts once, a unit whose axes all went to others or that
// is still connecting is none.
std::vector<PoseLink> pose_links(const ByKey<AxisPlace>& axis_map, const ByKey<std::shared_ptr<ILink>>& links);

// Whether a unit's status report lists the slot among its stored ones.
bool holds_slot(const StatusReport& status, std::int64_t slot);

// Over the pose links: full when every unit holds the slot, some when one does.
// No pose links: neither.
struct SlotState {
  bool full = false;
  bool some = false;
  friend bool operator==(const SlotState&, const SlotState&) = default;
};
SlotState slot_state(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status, std::int64_t slot);
// The state of all six slots.
std::array<SlotState, POSE_SLOTS> slot_states(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status);

// The pose links' addresses whose units lack the slot, in the pose links' order.
std::vector<std::string> missing_units(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status,
                                       std::int64_t slot);

// "P1" .. "P6".
std::string slot_label(std::int64_t slot);

// A question for the user.
struct Question {
  std::string title;
  std::string text;
  friend bool operator==(const Question&, const Question&) = default;
};

// What a left click on a position does.
enum class ClickKind {
  nothing,     // no pose links, or the window is busy
  store_empty,  // no unit holds it, SET off: ask, then store
  store_armed,  // SET on: SET off first, ask only when a unit holds it, then store
  store_all,    // some but not every unit holds it, SET off: ask, then store on all
  go,           // every unit holds it, SET off: move there
};
struct ClickPlan {
  ClickKind kind = ClickKind::nothing;
  // Asked before storing; none: store at once (or go).
  std::optional<Question> question;
  // The line logged once stored (or sent on its way), in the log's default colour.
  std::string line;
};
// `missing` the display names of the units lacking the slot (case C),
// `key_count` how many MOTION keys there are, `speed` and `accel` the move
// settings (fractions) for case D.
ClickPlan click_plan(std::int64_t slot, bool have_links, bool busy, bool armed, SlotState state,
                     std::size_t key_count, const std::vector<std::string>& missing, double speed, double accel);

// "Moving to P1 (speed 30%, acceleration 25%)...": the fractions as whole
// percents, an exact half to the even neighbour.
std::string moving_line(std::int64_t slot, double speed, double accel);

// A log line and its colour (empty: the log's default).
struct ColouredLine {
  std::string text;
  std::string colour;
  friend bool operator==(const ColouredLine&, const ColouredLine&) = default;
};

// A unit's answer to a store: "<name>: P1 stored." in teal, or "... was not
// stored by the unit." in red.
ColouredLine stored_line(const std::string& display, std::int64_t slot, bool ok);

// Slot to the addresses whose move to it has not reported its end.
using PendingMoves = std::map<std::int64_t, std::set<std::string>>;

// A unit's answer to a move: its error in red (when there is one); the address
// leaves the slot's pending set, and when it was the last and the outcome is
// empty, "At P1." in teal. A slot without a pending entry only logs its error.
std::vector<ColouredLine> move_answer(PendingMoves& pending, const std::string& mac, const std::string& display,
                                 std::int64_t slot, const std::string& outcome);
// A unit's link ended: its address leaves every pending set (the sets stay).
void forget_pending(PendingMoves& pending, const std::string& mac);

// ---- the clear menu
// The slots after `slot` that some unit holds, in rising order.
std::vector<std::int64_t> later_held(std::int64_t slot, const std::array<SlotState, POSE_SLOTS>& states);
// "Clear P2" or "Clear P2-P5  (the units clear the ones after it too)", then
// "Clear all positions (P1-P6)".
std::vector<std::string> clear_entries(std::int64_t slot, const std::vector<std::int64_t>& later);
// The question before clearing one slot (with the later slots' paragraph when
// there are any), and before clearing all.
Question clear_question(std::int64_t slot, const std::vector<std::int64_t>& later);
Question clear_all_question();

}  // namespace pivotta
