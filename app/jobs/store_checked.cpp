#include "app/jobs/store_checked.h"

#include <cmath>
#include <string_view>

#include "app/core/palette.h"
#include "app/jobs/stored_positions.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr std::string_view PAN = "pan_deg";
constexpr std::string_view TILT = "tilt_deg";
constexpr std::string_view SLIDE = "slide_cm";

std::optional<double> field_of(const daderuvid::RigPose& pose, std::string_view field) {
  if (field == PAN) return pose.pan_deg;
  if (field == TILT) return pose.tilt_deg;
  if (field == SLIDE) return pose.slide_cm;
  return std::nullopt;
}

// The held slots, or none known when even the unit's reading fails.
SlotSet slots_or_none(UnitDevice& dev) {
  try {
    return stored_slots(dev);
  } catch (...) {
    return {};
  }
}

// The raw store over a held slot through the head's session, confirmed once
// the unit lists the slot again and its read-back matches (or, on a head,
// cannot be read back). False sends the caller to the library's store.
bool stored_directly(ILink& link, UnitDevice& dev, std::int64_t slot) {
  try {
    const HereFields here = here_fields(dev);
    dev.store_direct(slot);
    bool listed = false;
    for (int poll = 0; poll < STORE_POLLS && !listed; ++poll) {
      link.clock()->sleep(STORE_POLL_S);
      try {
        dev.refresh_status();
      } catch (...) {
        // the slot list of the last reading is read all the same
      }
      listed = stored_slots(dev).contains(slot);
    }
    if (!listed) return false;
    const std::optional<bool> matches = slot_matches(dev, slot, here);
    if (matches) return *matches;
    // A head's store over its own slot is trusted without a read-back.
    return head_session(dev);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool head_session(UnitDevice& dev) {
  try {
    return dev.has_session() && dev.is_head();
  } catch (...) {
    return false;
  }
}

HereFields here_fields(UnitDevice& dev) {
  dev.read_position();
  const daderuvid::RigPose pose = dev.status().pose;
  HereFields out;
  for (const std::string_view field : {PAN, TILT, SLIDE}) {
    if (const std::optional<double> v = field_of(pose, field)) out.emplace_back(std::string(field), *v);
  }
  return out;
}

std::optional<bool> slot_matches(UnitDevice& dev, std::int64_t slot, const HereFields& here) {
  std::optional<daderuvid::RigPose> back;
  try {
    back = dev.pose_in_slot(slot);
  } catch (...) {
    return std::nullopt;
  }
  if (!back || here.empty()) return std::nullopt;
  for (const auto& [field, value] : here) {
    const std::optional<double> stored = field_of(*back, field);
    if (!stored) continue;
    const bool slide = field == SLIDE;
    double diff = *stored - value;
    // An angle read back in another turn is the same angle.
    if (!slide) diff = pyfmt::mod(diff + 180.0, 360.0) - 180.0;
    if (std::fabs(diff) > (slide ? STORE_MATCH_CM : STORE_MATCH_DEG)) return false;
  }
  return true;
}

bool store_pose(ILink& link, UnitDevice& dev, std::int64_t slot) {
  if (slots_or_none(dev).contains(slot)) {
    std::optional<bool> in_place;
    try {
      in_place = dev.store_in_place(slot);
    } catch (...) {
      return false;
    }
    if (in_place) return *in_place;
    if (dev.has_session() && stored_directly(link, dev, slot)) return true;
  }
  // The library's store; over a held slot it deletes first, with the unit's
  // loss of every later slot, which store_checked reports.
  try {
    return dev.store(slot);
  } catch (...) {
    return false;
  }
}

bool store_checked(ILink& link, UnitDevice& dev, std::int64_t slot) {
  const SlotSet before = slots_or_none(dev);
  const bool ok = store_pose(link, dev, slot);
  const SlotSet after = slots_or_none(dev);
  std::vector<std::int64_t> lost;
  for (const std::int64_t s : before) {
    if (s != slot && !after.contains(s)) lost.push_back(s);
  }
  if (ok && !lost.empty()) {
    const std::string text = "Storing " + slot_name(slot) + " cleared " + slot_names(lost) + " (the unit did this) -- store " +
                             (lost.size() == 1 ? "it" : "them") + " again.";
    try {
      link.log(text, C_WARN);
    } catch (...) {
      // the store stands; only its warning is lost
    }
  }
  return ok;
}

}  // namespace pivotta
