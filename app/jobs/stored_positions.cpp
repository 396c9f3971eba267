#include "app/jobs/stored_positions.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/jobs/job_support.h"
#include "app/jobs/numeric_move.h"
#include "app/motion/mover.h"

namespace pivotta {

namespace {

bool neighbours(std::int64_t a, std::int64_t b) {
  return std::llabs(a - b) == 1;
}

// The refusal when every route to `slot` crosses the `empty` slots.
std::string no_route_text(std::optional<std::int64_t> cur, std::int64_t slot, const std::vector<std::int64_t>& empty) {
  const bool one = empty.size() == 1;
  return "the unit is on " + slot_name(cur) + " and can't move straight to " + slot_name(slot) + ": " +
         slot_names(empty) +
         (one ? " is" : " are") + " empty in between. Store " + (one ? "it" : "them") +
         ", or move the rig a little with the joysticks (about 10 deg or 2 cm) and try again";
}

// Steps a linked rig's pan off its stored spot by STEP_OFF_PAN with the head's
// numeric move; whether the head then counts itself on no stored slot. Nothing
// moves without a fresh pan reading.
bool stepped_off(ILink& link, UnitDevice& dev) {
  const std::string sdk = "pan";
  const ModelRef model = link.model_for(sdk);
  const std::string label = link.label_for(sdk);
  Mover m(link, dev, sdk, label, model, link.clock());
  const std::optional<double> here = fresh_reading(m);
  if (!here) return false;
  numeric_goto(link, dev, sdk, *here + STEP_OFF_PAN, label, model);
  return !current_slot(dev).has_value();
}

}  // namespace

SlotSet stored_slots(UnitDevice& dev) {
  std::vector<std::int64_t> listed;
  try {
    listed = dev.stored_slots();
  } catch (...) {
    // The stored-pose list could not be read: the latest reading's list.
    listed = dev.status().stored_pose_slots;
  }
  return SlotSet(listed.begin(), listed.end());
}

std::optional<std::int64_t> current_slot(UnitDevice& dev) {
  const std::optional<std::int64_t> raw = dev.current_slot_raw();
  if (!raw || *raw == SLOT_NONE || *raw < 0) return std::nullopt;
  return raw;
}

std::string slot_name(std::optional<std::int64_t> slot) {
  if (!slot) return "no stored position";
  const std::string number = std::to_string(*slot + 1);
  return (*slot >= 0 && *slot < POSE_SLOTS ? "P" : "slot ") + number;
}

std::string slot_names(const std::vector<std::int64_t>& slots) {
  std::string out;
  for (const std::int64_t s : slots) {
    if (!out.empty()) out += ", ";
    out += slot_name(s);
  }
  return out;
}

std::vector<std::int64_t> empty_between(std::int64_t a, std::int64_t b, const SlotSet& held) {
  std::vector<std::int64_t> out;
  const std::int64_t lo = std::min(a, b);
  const std::int64_t hi = std::max(a, b);
  for (std::int64_t s = lo + 1; s < hi; ++s) {
    if (!held.contains(s)) out.push_back(s);
  }
  return out;
}

void send_keypose(UnitDevice& dev, std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) {
  dev.send_keypose(slot, style, start);
}

std::string keypose_move(ILink& link, UnitDevice& dev, std::int64_t slot, const daderuvid::MoveStyle& style,
                         KeyposeOptions options) {
  const SlotSet held = stored_slots(dev);
  if (!held.contains(slot)) throw Abort(slot_name(slot) + " holds no stored position");

  const std::optional<std::int64_t> cur = current_slot(dev);
  if (!cur || *cur == slot || neighbours(*cur, slot)) {
    dev.start_move_to(slot, style, std::nullopt);
    return ROUTE_PLAIN;
  }

  // From the target's neighbour on the side of the current slot (or the
  // caller's choice) the head goes straight, once the way there is stored.
  const std::int64_t near = *cur < slot ? slot - 1 : slot + 1;
  for (const std::optional<std::int64_t> start : {options.prefer_start, std::optional(near),
                                                  std::optional(slot - 1), std::optional(slot + 1)}) {
    if (!start || !held.contains(*start) || !neighbours(*start, slot)) continue;
    if (empty_between(*cur, *start, held).empty()) {
      send_keypose(dev, slot, style, *start);
      return ROUTE_DIRECT;
    }
  }

  // Here the way to the target crosses an empty slot (else `near` was taken).
  const std::vector<std::int64_t> empty = empty_between(*cur, slot, held);
  if (options.step_off && link.rig() && link.axes().contains("pan") && stepped_off(link, dev)) {
    dev.start_move_to(slot, style, std::nullopt);
    return ROUTE_STEPPED_OFF;
  }
  throw Abort(no_route_text(cur, slot, empty));
}

}  // namespace pivotta
