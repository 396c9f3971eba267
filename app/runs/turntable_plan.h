// The turntable plan: the record of 21 named values the TURNTABLE tab hands
// to a capture (which stores it whole in its session record), built from the
// tab's values and what the window knows of the axes; and the plan line under
// the tab's settings: how many positions, rings and photos, about how long,
// the rings' tilts, with its amber warnings and red blockers.
//
// Pure functions of their arguments, no Qt: any thread, no state, no clock.
// The window reads its widgets and links on the GUI thread and hands the
// values in; the ring keys and ring texts come from the capture rings
// (app/tilt), which the window asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/run_texts.h"
#include "app/core/values.h"
#include "app/runs/turntable_files.h"

namespace pivotta {

inline constexpr std::string_view NO_TURNTABLE_BLOCKER =
    "No turntable: set a ZudaREZ to 'Use as: Turntable' on the CONTROL tab.";

// The tab's values, as its widgets hold them, and the axis answers.
struct TurntableForm {
  std::int64_t stops = 24;
  std::int64_t direction = 1;  // 1 forward, -1 reverse
  bool precise = true;
  double settle = 1.0;
  std::int64_t shots = 1;
  std::string engine = "dcc";  // "dcc", "watch", "card" or "none"
  bool autofocus = false;
  std::string watch_folder;  // as typed; trimmed into the plan
  std::int64_t watch_timeout = 0;
  std::string out_folder;  // as typed; trimmed into the plan
  std::string session;     // as typed; trimmed, "turntable" when empty
  bool mask = false;       // the backlit mask pass box
  bool return_to_start = true;
  bool alternate = true;
  // The six ring keys in the plan's order (rings, tilt_step, slide_step,
  // tilt_step_head, tilt_ring1, tilt_ring1_head), as the capture rings make
  // them from the ring fields and the axes.
  Json ring_keys = Json::object();
  // The tilt limits of the unit serving TILT when they are usable; null otherwise.
  Json tilt_ref = nullptr;
};

// The plan, keys in order: stops, direction, precise, settle, shots, rings,
// tilt_step, slide_step, engine, autofocus, watch_folder, watch_timeout,
// out_folder, session, mask_pass, return_to_start, alternate,
// tilt_step_head, tilt_ring1, tilt_ring1_head, tilt_ref.
Json turntable_plan(const TurntableForm& form);

struct PlanLine {
  std::string text;
  std::vector<std::string> warns;
  std::vector<std::string> blocks;

  friend bool operator==(const PlanLine&, const PlanLine&) = default;
};

// The estimated seconds of a capture of `plan` with a turntable turning
// `fast_rate` degrees a second at the fast positioning speed.
double plan_seconds(const Json& plan, double fast_rate);

// The plan line. `fast_rate`: the turntable's rate at the fast speed (its
// tuning's, or the nominal one); `ring_tilts`: the rings' tilt sentence or "";
// `outside`: why the rings cannot be reached, or ""; `has_turn`: a unit serves
// TURN (without one the ring check is not made).
PlanLine plan_line(const Json& plan, double fast_rate, const std::string& ring_tilts, const std::string& outside,
                   bool has_turn);

// ---------------------------------------------------------------- the run's reports


// What the window keeps of a stopped capture for RESUME and RETURN TO START:
// copies of its state and plan, taken when it ended.
struct TurntableResume {
  ResumeState state;
  Json plan = Json::object();
};

// How an ended run is reported and what the window keeps of it.
struct RunEnd {
  std::optional<TurntableResume> resume;  // the resume state from now on
  bool show_resume = false;               // the RESUME row
  std::string log;                        // the log line
  std::string log_colour;
  std::string status;             // the status line (its colour cleared)
  bool finished = false;          // TIME LEFT back to 0:00
  bool to_photogrammetry = false;  // the session to the PHOTOGRAMMETRY tab (its photos are in it)
  bool check_landings = false;    // the re-tune advice
};

// The end of a run that ended with `why` ("" finished, "stopped", or the
// fault), given its state, plan and folder, its only_return flag and the
// resume state held so far.
RunEnd run_end(const std::string& why, bool only_return, const ResumeState& state, const Json& plan,
               const std::string& folder, const std::optional<TurntableResume>& held);

}  // namespace pivotta
