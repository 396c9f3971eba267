// The MOTION tab's plan and timing, apart from its widgets: the run settings
// record a motion run is handed (and "move.json" keeps under "plan"), the five
// linked timing fields and how the plan-by choice derives the ones the user
// does not set, the clock scale and the stretched keys of a continuous
// timelapse, the settings the tab keeps, and the plan line with its warnings,
// blockers, shown rows and START caption.
//
// Pure functions of their arguments, no Qt, safe on any thread (the tab calls
// them on the GUI thread). Nothing here reads time: the time of day the photo
// sentence needs is handed in.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "app/keyframes/rt_plan.h"

namespace pivotta {

// The run settings record, fields in the order "move.json" writes them.
struct MotionPlan {
  std::string mode = "timelapse";  // "timelapse", "ctimelapse", "stopmotion", "realtime"
  std::int64_t frames = 120;
  double interval = 5.0;
  std::string plan_by = "shoot";  // "shoot", "clip", "frames"
  double shoot_s = 0.0;           // (frames - 1) x interval, one decimal
  std::int64_t fps = 25;
  double settle = 0.5;
  bool precise = false;
  double lead = 0.0;
  std::string rt_engine = "units";
  Json profiles = Json::object();  // logical axis -> learned profile copy
  std::string engine = "dcc";      // "dcc", "watch", "card", "none"
  std::string watch;
  std::int64_t wait = 120;
  std::string out_folder;
  std::string session = "move";

  Json to_json() const;
};

// The tab's values as its widgets hold them.
struct MotionForm {
  std::string mode = "timelapse";
  std::int64_t frames = 120;
  double interval = 5.0;
  std::string plan_by = "shoot";
  std::int64_t fps = 25;
  double settle = 0.5;
  std::string positioning = "smooth";  // "smooth" or "precise"
  double lead = 0.0;
  std::string rt_engine = "units";
  std::string engine = "dcc";
  std::string watch;    // as typed; trimmed into the plan
  std::string out;      // as typed; trimmed into the plan
  std::string session;  // as typed; trimmed, "move" when empty
};

// The plan of `form`; `profiles` are the moved axes' learned profiles in the
// moved axes' order, `motion_wait` the stored setting (120 when absent or not a
// number).
MotionPlan plan_from(const MotionForm& form, const Json& profiles, const Json& motion_wait);

// ---------------------------------------------------------------- timing

// The five linked timing fields with the mode and the plan-by choice.
struct TimingFields {
  std::string mode = "timelapse";
  std::string plan_by = "shoot";
  std::int64_t frames = 120;
  double interval = 5.0;
  double shoot = 0.0;
  double clip = 4.8;
  std::int64_t fps = 25;

  friend bool operator==(const TimingFields&, const TimingFields&) = default;
};

// Field ranges, as the boxes clamp and round what they are given.
inline constexpr std::int64_t FRAMES_MIN = 2, FRAMES_MAX = 100000;
inline constexpr double INTERVAL_MAX = 86400.0, SHOOT_MAX = 259200.0;
inline constexpr double CLIP_MIN = 0.1, CLIP_MAX = 3600.0;

// The fields after a change: those the plan-by choice does not leave to the
// user follow from the others, each clamped and rounded like its box.
// `frames_edited`: the change came from the frames field (in a timed mode that
// switches the planning to frames).
TimingFields derive(TimingFields fields, bool frames_edited);

bool timed(const std::string& mode) noexcept;
// Seconds from the first photo to the last: max(0, frames - 1) x interval.
double shoot_seconds(std::int64_t frames, double interval) noexcept;
// Seconds of shoot per second of key time; none unless timed with two keys or
// more, a move longer than 0, an interval and a shoot time.
std::optional<double> clock_scale(const std::string& mode, std::int64_t frames, double interval,
                                  const MotionKeys& keys);
// The keys a continuous timelapse plays, stretched to the shoot time (times to
// 3 decimals); none unless "ctimelapse" with a clock scale. `keys` is unchanged.
std::optional<MotionKeys> run_keys(const std::string& mode, std::int64_t frames, double interval,
                                   const MotionKeys& keys);

// Writes the tab's 16 settings into `prefs` ("motion_keys" .. "motion_session").
// `shoot_field` and `clip_field`: the two fields as shown.
void save_prefs(Json& prefs, const MotionPlan& plan, const MotionKeys& keys, double shoot_field,
                double clip_field);

// ---------------------------------------------------------------- plan line

// The photo sentence of the timed modes. `now_of_day`: the local time now, in
// seconds since midnight; `shoot_field`: the shoot-time field as shown.
std::string shoot_line(const MotionPlan& plan, double shoot_field, double now_of_day);

// Position of `axis` in "PAN TURN TILT SLIDE", -1 when absent.
int rig_sort_key(const std::string& axis) noexcept;

// What the units know for planning a move the units play.
struct MotionUnits {
  std::vector<RtUnit> units;
  std::set<std::string, std::less<>> rig;
};

struct MotionPlanLine {
  std::string text;
  std::vector<std::string> warns;
  std::vector<std::string> blocks;
  bool stretch = false;
  std::string start_caption;
  // Rows shown.
  bool settle_row = false, pos_row = false, frames_row = false, fps_row = false;
  bool int_row = false, by_row = false, shoot_row = false, clip_row = false;
  bool watch_row = false, card_row = false, preview = false;
  // Fields enabled.
  bool shoot_on = false, clip_on = false, frames_on = false, engine_on = false;
};

// The plan line of `plan` for `keys`. `units`: the real-time view (read only
// for moves the units play); `finest`: the axes stepping finer than they can
// place, as text, "" when none; `shoot_field` and `now_of_day` as shoot_line.
MotionPlanLine plan_line(const MotionPlan& plan, const MotionKeys& keys, const MotionUnits& units,
                         const std::string& finest, double shoot_field, double now_of_day);

// The axes whose average step per frame in a run of `frames` frames is finer
// than they can place ("PAN moves 0.050° a frame"), joined by ", "; "" when
// none. `assigned`: the axes assigned now; when empty, every axis the keys name.
std::string finest_steps(const MotionKeys& keys, std::int64_t frames, const std::vector<std::string>& assigned);

// The MOTION tab's buttons enabled.
struct MotionButtons {
  bool set_start = false, set_end = false, add = false, update = false, del = false;
  bool go_to = false, go_start = false, play = false, preview = false, stretch = false;

  friend bool operator==(const MotionButtons&, const MotionButtons&) = default;
};

// `linked`: some axis is assigned; `selected`: a key is selected; `blocked`:
// the plan line has a blocker.
MotionButtons button_states(bool busy, bool linked, std::size_t keys, bool selected, bool blocked);

// STRETCH: the keys' new times (every segment gets its least time with 10 %
// to spare) and the log line; none with fewer than two keys. Only "t" changes.
struct Stretched {
  MotionKeys keys;
  std::string log;
};
std::optional<Stretched> stretch_keys(const MotionKeys& keys, const MotionUnits& units);

// PREVIEW MOVE: the first leg to the start of the assigned axes' curves (none
// without a curve) and, outside real-time, a stretched copy of keys too close
// for the gear with its log line.
struct Preview {
  std::optional<std::pair<std::string, AxisValues>> first;
  std::optional<MotionKeys> keys;
  std::string log;  // "" when nothing is stretched
};
std::optional<Preview> preview_of(const MotionKeys& keys, const std::string& mode, const MotionUnits& units,
                                  const std::vector<std::string>& assigned);

// The START caption of a mode.
std::string start_caption(const std::string& mode);

}  // namespace pivotta
