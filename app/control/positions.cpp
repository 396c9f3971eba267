/*
 * Works out from the window's axis map, links and status reports what the stored positions show
 * and do. The units picked by pose_links are judged slot by slot, and the resulting SlotState
 * decides what a click plans and which later slots the clear menu names. Nothing here talks to a
 * unit: the caller gets plans, questions and lines back. The one thing changed is the caller's
 * PendingMoves, which move_answer and forget_pending only shrink, so the entries must be in it
 * before the answers arrive.
 */
#include "app/control/positions.h"

#include <algorithm>

#include "app/core/palette.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// An exact half goes to the even neighbour: 0.125 gives 12.5 and so 12%.
std::string percent(double fraction) { return std::to_string(pyfmt::round_int(fraction * 100.0)) + "%"; }

}  // namespace

std::vector<PoseLink> pose_links(const ByKey<AxisPlace>& axis_map, const ByKey<std::shared_ptr<ILink>>& links) {
  // A set, so a unit driving both PAN and TILT counts once; the walk over the links below then
  // gives their order.
  std::set<std::string> driving;
  for (const auto& [logical, place] : axis_map) driving.insert(place.mac);
  std::vector<PoseLink> out;
  for (const auto& [mac, link] : links) {
    if (link && driving.contains(mac)) out.push_back(PoseLink{mac, link});
  }
  return out;
}

bool holds_slot(const StatusReport& status, std::int64_t slot) {
  return std::find(status.pose_slots.begin(), status.pose_slots.end(), slot) != status.pose_slots.end();
}

namespace {

bool unit_holds(const ByKey<StatusReport>& link_status, const std::string& mac, std::int64_t slot) {
  const auto it = link_status.find(mac);
  // A unit without a status report counts as not holding the slot, so it keeps the slot from being
  // full.
  return it != link_status.end() && holds_slot(it->second, slot);
}

}  // namespace

SlotState slot_state(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status, std::int64_t slot) {
  // Needed before the loop: with no links, full would keep its starting true and the slot would
  // pass as held everywhere.
  if (links.empty()) return {};
  SlotState st{.full = true, .some = false};
  for (const PoseLink& pl : links) {
    const bool held = unit_holds(link_status, pl.mac, slot);
    // With two units of which one holds the slot, full ends false and some true.
    st.full = st.full && held;
    st.some = st.some || held;
  }
  return st;
}

std::array<SlotState, POSE_SLOTS> slot_states(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status) {
  std::array<SlotState, POSE_SLOTS> out{};
  for (std::int64_t slot = 0; slot < POSE_SLOTS; ++slot) {
    out[static_cast<std::size_t>(slot)] = slot_state(links, link_status, slot);
  }
  return out;
}

std::vector<std::string> missing_units(const std::vector<PoseLink>& links, const ByKey<StatusReport>& link_status,
                                       std::int64_t slot) {
  std::vector<std::string> out;
  for (const PoseLink& pl : links) {
    if (!unit_holds(link_status, pl.mac, slot)) out.push_back(pl.mac);
  }
  return out;
}

std::string slot_label(std::int64_t slot) { return "P" + std::to_string(slot + 1); }

std::string moving_line(std::int64_t slot, double speed, double accel) {
  return "Moving to " + slot_label(slot) + " (speed " + percent(speed) + ", acceleration " + percent(accel) + ")...";
}

ClickPlan click_plan(std::int64_t slot, bool have_links, bool busy, bool armed, SlotState state,
                     std::size_t key_count, const std::vector<std::string>& missing, double speed, double accel) {
  if (!have_links || busy) return {};
  const std::string L = slot_label(slot);
  // SET is looked at before the slot's state, so with SET on even a full slot is stored again, not
  // moved to.
  if (armed) {
    ClickPlan plan{.kind = ClickKind::store_armed, .question = std::nullopt, .line = "Storing " + L + "..."};
    if (state.some) {
      std::string text = L +
                         " already holds a position (it may have been set in the phone app). Replace it with where "
                         "the units are now?";
      // Slots count from 0 and keys from 1: with three keys, slot 2 is K3 and gets this warning,
      // slot 3 does not.
      if (slot >= 0 && static_cast<std::size_t>(slot) < key_count) {
        text += "\n\n" + L + " is also MOTION key K" + std::to_string(slot + 1) + ": the key moves with it.";
      }
      plan.question = Question{"Replace " + L, text};
    }
    return plan;
  }
  if (!state.some) {
    return {.kind = ClickKind::store_empty,
            .question = Question{"Store " + L, L + " is empty. Store where the units are now as " + L + "?"},
            .line = "Storing " + L + "..."};
  }
  // Reached only when some unit holds the slot; the move below is left for a slot that every unit
  // holds.
  if (!state.full) {
    return {.kind = ClickKind::store_all,
            .question = Question{"Store " + L, L + " is stored on some units but not on " + join(missing, ", ") +
                                                   ", so they can't move to it together. Store where ALL the units "
                                                   "are now as " +
                                                   L + "?"},
            .line = "Storing " + L + " on all units..."};
  }
  return {.kind = ClickKind::go, .question = std::nullopt, .line = moving_line(slot, speed, accel)};
}

ColouredLine stored_line(const std::string& display, std::int64_t slot, bool ok) {
  const std::string start = display + ": " + slot_label(slot) + " ";
  if (ok) return {start + "stored.", std::string(C_TEAL)};
  return {start + "was not stored by the unit.", std::string(C_RED)};
}

std::vector<ColouredLine> move_answer(PendingMoves& pending, const std::string& mac, const std::string& display,
                                 std::int64_t slot, const std::string& outcome) {
  std::vector<ColouredLine> out;
  if (!outcome.empty()) out.push_back({display + ": " + slot_label(slot) + " -- " + outcome, std::string(C_RED)});
  // A slot without an entry, such as one whose last unit already answered, gets no arrival line.
  const auto it = pending.find(slot);
  if (it == pending.end()) return out;
  it->second.erase(mac);
  // Other units are still on their way, so arrival waits for the last address.
  if (!it->second.empty()) return out;
  pending.erase(it);
  if (outcome.empty()) out.push_back({"At " + slot_label(slot) + ".", std::string(C_TEAL)});
  return out;
}

void forget_pending(PendingMoves& pending, const std::string& mac) {
  // A link that ends is no arrival, so nothing is logged even when a set becomes empty.
  for (auto& [slot, macs] : pending) macs.erase(mac);
}

std::vector<std::int64_t> later_held(std::int64_t slot, const std::array<SlotState, POSE_SLOTS>& states) {
  std::vector<std::int64_t> out;
  // The floor of 0 keeps a negative slot from indexing before the array.
  for (std::int64_t s = std::max<std::int64_t>(slot + 1, 0); s < POSE_SLOTS; ++s) {
    if (states[static_cast<std::size_t>(s)].some) out.push_back(s);
  }
  return out;
}

std::vector<std::string> clear_entries(std::int64_t slot, const std::vector<std::int64_t>& later) {
  std::string first = "Clear " + slot_label(slot);
  // The list rises, so its last slot ends the range: slot 1 with 2 and 4 held later gives P2-P5,
  // though P4 is held by none.
  if (!later.empty()) first += "-" + slot_label(later.back()) + "  (the units clear the ones after it too)";
  return {first, "Clear all positions (P1-P6)"};
}

Question clear_question(std::int64_t slot, const std::vector<std::int64_t>& later) {
  const std::string L = slot_label(slot);
  std::string text = "Delete " + L + " on the connected units? (The phone app shares these positions.)";
  if (!later.empty()) {
    std::vector<std::string> labels;
    for (const std::int64_t s : later) labels.push_back(slot_label(s));
    text += "\n\nThe units also delete every position after it (" + join(labels, ", ") +
            ") -- that is how they keep them.";
  }
  return {"Clear " + L, text};
}

Question clear_all_question() {
  return {"Clear all positions", "Delete P1-P6 on the connected units? (The phone app shares these positions.)"};
}

}  // namespace pivotta
