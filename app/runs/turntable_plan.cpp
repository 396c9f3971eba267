/*
 * Builds the JSON plan of a capture from the tab's values, estimates its duration, words the
 * summary under the settings and decides what is reported and kept when a run ends. turntable_plan
 * writes the keys that the other functions read back by name through small typed readers, so a
 * missing or mistyped value falls back to a default without an error. plan_line takes its minutes
 * from plan_seconds. No state is kept here: run_end is given the resume record held so far and
 * hands back the one to hold next.
 */
#include "app/runs/turntable_plan.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/constants.h"
#include "app/core/form_text.h"
#include "app/core/palette.h"
#include "app/core/run_texts.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Only a missing key gives the fallback; a key that is present is passed on as it is, null
// included.
Json ring_key(const Json& keys, const char* key, Json fallback) {
  const auto it = keys.find(key);
  return it == keys.end() ? fallback : *it;
}

// Whole numbers are accepted as well as reals, so a settle of 1 and one of 1.0 read alike.
double number(const Json& plan, const char* key, double fallback = 0.0) {
  const auto it = plan.find(key);
  return it != plan.end() && it->is_number() ? it->get<double>() : fallback;
}

// A real is refused even when it has no fraction: stops stored as 24.0 would give the fallback,
// not 24.
std::int64_t whole(const Json& plan, const char* key, std::int64_t fallback) {
  const auto it = plan.find(key);
  return it != plan.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// Only a JSON true counts; the number 1 or the text "true" reads as false.
bool flag(const Json& plan, const char* key) {
  const auto it = plan.find(key);
  return it != plan.end() && it->is_boolean() && it->get<bool>();
}

std::string text_of(const Json& plan, const char* key) {
  const auto it = plan.find(key);
  return it != plan.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json turntable_plan(const TurntableForm& form) {
  const std::string session = trimmed(form.session);
  Json plan = Json::object();
  plan["stops"] = form.stops;
  plan["direction"] = form.direction;
  plan["precise"] = form.precise;
  plan["settle"] = form.settle;
  plan["shots"] = form.shots;
  // The default is an integer on purpose, since whole() reads this key back and ignores reals.
  plan["rings"] = ring_key(form.ring_keys, "rings", 1);
  plan["tilt_step"] = ring_key(form.ring_keys, "tilt_step", 0.0);
  plan["slide_step"] = ring_key(form.ring_keys, "slide_step", 0.0);
  plan["engine"] = form.engine;
  plan["autofocus"] = form.autofocus;
  plan["watch_folder"] = trimmed(form.watch_folder);
  plan["watch_timeout"] = form.watch_timeout;
  plan["out_folder"] = trimmed(form.out_folder);
  // The emptiness test runs on the trimmed text, so a session of blanks also becomes "turntable".
  plan["session"] = session.empty() ? std::string("turntable") : session;
  // With engine "none" this stays false even when the box is ticked, so neither the time estimate
  // nor the backlit count includes a mask pass.
  plan["mask_pass"] = PHOTOGRAMMETRY_RELEASED && form.mask && form.engine != "none";
  plan["return_to_start"] = form.return_to_start;
  plan["alternate"] = form.alternate;
  plan["tilt_step_head"] = ring_key(form.ring_keys, "tilt_step_head", 0.0);
  plan["tilt_ring1"] = ring_key(form.ring_keys, "tilt_ring1", nullptr);
  plan["tilt_ring1_head"] = ring_key(form.ring_keys, "tilt_ring1_head", nullptr);
  plan["tilt_ref"] = form.tilt_ref.is_object() ? form.tilt_ref : Json(nullptr);
  return plan;
}

double plan_seconds(const Json& plan, double fast_rate) {
  const double stops = static_cast<double>(std::max<std::int64_t>(1, whole(plan, "stops", 1)));
  const double rings = static_cast<double>(whole(plan, "rings", 1));
  const double shots = static_cast<double>(whole(plan, "shots", 1));
  const double settle = number(plan, "settle");
  const bool mask = flag(plan, "mask_pass");
  const bool watch = plan.value("engine", "") == "watch";
  const double step = 360.0 / stops;
  // The floor of 0.1 degrees a second keeps the travel time finite and positive when the rate is
  // zero or negative.
  const double travel = step / std::max(fast_rate, 0.1);
  // A mask pass puts the 5 s landing allowance on the ordinary pass too, even with precise off.
  const bool precise = flag(plan, "precise") || mask;
  double per_stop = travel + (precise ? 5.0 : 1.5) + settle + 1.5 * shots;
  if (watch) per_stop += 2.0;
  // The 20 s fall between rings, so one ring adds none and three rings add 40.
  double total = per_stop * stops * rings + 20.0 * (rings - 1.0);
  if (mask) {
    // The mask pass visits each stop again but takes one exposure there, whatever the number of
    // shots. In the example above it adds 192 s and another 30 s for the ring.
    const double mask_stop = travel + 5.0 + settle + 1.5 + (watch ? 2.0 : 0.0);
    total += mask_stop * stops * rings + 30.0 * rings;
  }
  return total;
}

PlanLine plan_line(const Json& plan, double fast_rate, const std::string& ring_tilts, const std::string& outside,
                   bool has_turn) {
  // Raised to at least 1 as in plan_seconds, so the division below is defined and the text agrees
  // with the estimate.
  const std::int64_t stops = std::max<std::int64_t>(1, whole(plan, "stops", 1));
  const std::int64_t rings = whole(plan, "rings", 1);
  const std::int64_t shots = whole(plan, "shots", 1);
  const bool mask = flag(plan, "mask_pass");
  PlanLine line;
  // Positions are counted per ring but photos in all: 24 stops, 2 rings and 3 shots read as 144
  // photos, and a mask pass adds 48 backlit ones.
  line.text = fmt::format("{} positions ({}° apart) x {} ring(s) = {} photo(s)", stops,
                          pyfmt::fixed(360.0 / static_cast<double>(stops), 2), rings, stops * rings * shots);
  if (mask) line.text += fmt::format(" + {} backlit", stops * rings);
  line.text += ", about " + pyfmt::fixed(plan_seconds(plan, fast_rate) / 60.0, 0) + " min.";
  const bool alternate = flag(plan, "alternate");
  if (rings > 1 && alternate) line.text += " Rings alternate direction, so cables never wind.";
  if (!ring_tilts.empty()) line.text += " " + ring_tilts;
  if (rings > 1 && !alternate) {
    line.warns.push_back(fmt::format("Every ring turns the same way: {} turns in all. Only for a turntable with "
                                     "nothing attached -- a cable would wind round.",
                                     rings));
  }
  // At most one blocker is given, and the missing turntable takes precedence over the reason in
  // outside.
  if (!has_turn) {
    line.blocks.emplace_back(NO_TURNTABLE_BLOCKER);
  } else if (!outside.empty()) {
    line.blocks.push_back(outside);
  }
  return line;
}

// A return-only run passes on the held record, while a capture run ignores it and makes its own or
// none. A capture that finishes therefore also clears an older record.
RunEnd run_end(const std::string& why, bool only_return, const ResumeState& state, const Json& plan,
               const std::string& folder, const std::optional<TurntableResume>& held) {
  RunEnd end;
  if (only_return) {
    // Kept even when the return failed. Only the turn fields are refreshed from state; the stop
    // and ring where the capture broke off stay as held.
    end.resume = held;
    if (end.resume) {
      // The way back may have carried the start angle into a new connection.
      if (state.turn0) end.resume->state.turn0 = state.turn0;
      if (state.turn_last) end.resume->state.turn_last = state.turn_last;
      if (state.turn_epoch) end.resume->state.turn_epoch = state.turn_epoch;
    }
    end.show_resume = end.resume.has_value();
    if (why.empty()) {
      end.log = "Back at the start.";
      end.log_colour = C_TEAL;
      end.status = "Back at the start. RESUME carries on the stopped capture.";
    } else {
      end.log = "Return to start ended: " + why + ".";
      end.log_colour = C_WARN;
      end.status = "Ended: " + why;
    }
    return end;
  }
  // A run with no folder yet, or one already marked finished, has nothing to carry on and gets no
  // record.
  if (!why.empty() && !state.folder.empty() && !state.finished) {
    end.resume = TurntableResume{state, plan};
    end.show_resume = true;
  }
  end.check_landings = true;
  if (!why.empty()) {
    end.log = "Capture ended: " + why_hint(why) + ".";
    end.log_colour = why == "stopped" ? C_WARN : C_RED;
    end.status = "Ended: " + why;
    if (end.resume) {
      // Stop and ring are counted from 0 in the state: stop 4 of ring 0 is shown as stop 5 of ring
      // 1.
      end.status += fmt::format("  --  RESUME carries on from stop {} of ring {}.", state.stop + 1, state.ring + 1);
    }
  } else {
    // The photos and their sidecars stay where the camera software saved them;
    // the shutter cable's stay on the camera's card until they are imported.
    const std::optional<std::string> photos =
        photos_elsewhere(text_of(plan, "engine"), text_of(plan, "watch_folder"), folder);
    end.log_colour = C_TEAL;
    end.finished = true;
    // Leaves before to_photogrammetry is set, because the session lacks its photos until they are
    // imported.
    if (text_of(plan, "engine") == "card") {
      end.log = "Capture finished. capture_log.csv and the sidecars are in " + folder +
                "; the photos are on the camera's card -- bring them in with File > Import Card Photos.";
      end.status = "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.";
      return end;
    }
    end.log = photos ? "Capture finished. capture_log.csv is in " + folder + "; the photos and their sidecars are in " +
                           *photos + "."
                     : "Capture finished. Photos, sidecars and capture_log.csv are in " + folder + ".";
    end.status = "Finished. The PHOTOGRAMMETRY tab is ready for this session.";
    end.to_photogrammetry = true;
  }
  return end;
}

}  // namespace pivotta
