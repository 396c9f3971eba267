// The figures and texts of a motion run that follow from its inputs alone: the
// whole turns that bring a key from an earlier connection next to where an axis
// stands, the photo schedule of a continuous time-lapse, the time left of a
// stepped run, the timing a real-time run learns from one unit's move, and the
// lines the run reports.
//
// Pure functions, safe on any thread; nothing here reads time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

// 360 times the whole number nearest to (pos - first) / 360, a half turn going
// to the even number (so half a turn gives no shift, one and a half two turns).
double turn_shift(double pos, double first);

// The seconds between the photos of a continuous time-lapse: the plan's
// "interval", 5.0 when it is missing, not a number or zero, never below 0.5.
double ct_interval(const Json& plan);
// Photos of a continuous time-lapse over `length` seconds: the whole part of
// length / interval + 0.000001, plus one.
std::int64_t ct_frames(double length, double interval);

// The seconds left of a stepped run after `done` of `n` frames in `elapsed`
// seconds; `floor` is the least time per frame (the interval of a paced
// time-lapse, else 0).
double stepped_eta(std::int64_t n, std::int64_t done, double elapsed, double floor);

// The text that opens the storing of keys `first` (from 0) to n - 1.
std::string store_range_text(std::int64_t first, std::int64_t n);
// "The keys are stored on the units as P1-Pn -- using them as they are."
std::string adopted_text(std::int64_t n);

// ---------------------------------------------------------------- learning

// One unit's stored-pose move in one segment, as the plan had it and as the
// job measured it.
struct PoseMoveOutcome {
  double dist = 0.0;   // signed distance of the segment
  double sent = 0.0;   // the relative speed sent
  double accel = 0.0;  // the acceleration share sent
  std::string sdk;
  bool rig = false;  // the axis moved as part of a linked rig
  double k = 1.0;    // the timing factor planned with
  double lat = 0.0;  // the start delay planned with
  std::optional<double> t_move;
  std::optional<double> t_end;
  std::optional<double> est;  // the unit's own estimate of the move, seconds
  bool reached = false;
  double max_gap = 0.0;
};

struct LearnedTiming {
  std::optional<double> factor;  // rounded to 3 decimals; none: nothing learned
  std::optional<double> delay;   // rounded to 3 decimals; none: not learned
  double model_s = 0.0;          // the model's duration of the move, no factor
  double pred = 0.0;             // the duration the plan expected

  friend bool operator==(const LearnedTiming&, const LearnedTiming&) = default;
};

// The factor from the unit's estimate when it is within 0.6..1.6 of the
// model, else, for a unit moving on its own, from the measured duration of a
// move that reached its key with timely readings (mean of the planned factor
// and the measured one, within 0.5..2.0); the start delay only with a factor,
// timely readings and the key reached (mean of the planned delay and the
// measured set-off, within 0.3..1.6). A move seen to set off but never to come
// to rest gives no factor from its duration.
LearnedTiming learn_pose_move(const PoseMoveOutcome& move);

// ---------------------------------------------------------------- the report

// One segment record's part of the closing report.
std::string report_part(const Json& record);
// "Move finished -- planned 12.0 s: <parts>." (or "Preview finished"), with the
// learned sentence when something was learned.
std::string finished_text(bool preview, double length, const std::vector<std::string>& parts, bool learned);
// The warning about readings that paused during the moves, by axis; empty
// when none did.
std::string gaps_text(const std::map<std::string, double>& gaps_seen);

// Where a finished run's files are, as its end line says after "Finished." and
// "Motion finished.": " " and the place, with its full stop; empty without a
// session folder. A real-time run ("realtime", "preview") names its position
// log and record; a run through the shutter cable (`on_card`) its log and
// sidecars, the frames being on the camera's card; a run whose camera software
// kept the frames in another folder (`photos_in`: the watch folder) its log,
// and the frames there; any other its frames and log.
std::string motion_place(std::string_view mode, const std::optional<std::string>& folder,
                         const std::optional<std::string>& photos_in, bool on_card);

}  // namespace pivotta
