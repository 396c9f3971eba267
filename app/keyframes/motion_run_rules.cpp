/*
 * Works out the figures a motion run plans with and words the lines it reports, each from its
 * arguments alone, so no call depends on an earlier one. Timing is learned by setting a move's
 * estimated or measured duration against the pose model. For the closing line, report_part words
 * one segment record and finished_text joins such phrases.
 */
#include "app/keyframes/motion_run_rules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/helpers.h"
#include "app/keyframes/pose_timing.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

// A key at 10 with the axis standing at 725 gives 715 / 360 = 1.99, rounded to two turns: the
// shift is 720, and the key lands at 730, 5 from the axis.
double turn_shift(double pos, double first) {
  // nearbyint rounds half to even in the default rounding mode.
  const double turns = std::nearbyint((pos - first) / 360.0);
  // A small negative difference rounds to -0.0; the test returns a plain 0.0 for it.
  return turns == 0.0 ? 0.0 : 360.0 * turns;
}

double ct_interval(const Json& plan) {
  double interval = 5.0;
  if (plan.is_object()) {
    const auto it = plan.find("interval");
    if (it != plan.end() && it->is_number()) {
      const double v = it->get<double>();
      // Zero keeps the 5.0 here, while a negative number passes and is raised to 0.5 by the floor
      // below.
      if (std::isfinite(v) && v != 0.0) interval = v;
    }
  }
  return std::max(0.5, interval);
}

std::int64_t ct_frames(double length, double interval) {
  // The millionth saves a quotient that rounding left just short of whole: 2.9999999 counts as 3
  // and gives 4 photos. The interval must not be zero, which the floor in ct_interval rules out.
  const double whole = std::floor(length / interval + 0.000001);
  return static_cast<std::int64_t>(std::max(0.0, whole)) + 1;
}

double stepped_eta(std::int64_t n, std::int64_t done, double elapsed, double floor) {
  if (done <= 0) return 0.0;
  // After 10 of 100 frames in 30 s with a floor of 5, the measured 3 s per frame is raised to 5,
  // so 450 s are left.
  const double per_frame = std::max(elapsed / static_cast<double>(done), floor);
  return static_cast<double>(n - done) * per_frame;
}

std::string store_range_text(std::int64_t first, std::int64_t n) {
  const bool one = first == n - 1;
  const std::string range = one ? fmt::format("K{} as P{}", first + 1, first + 1)
                                : fmt::format("K{}-K{} as P{}-P{}", first + 1, n, first + 1, n);
  return "Storing " + range + " on the units first: the rig visits " + (one ? "it" : "each") +
         " once, then the move starts from K1.";
}

std::string adopted_text(std::int64_t n) {
  return "The keys are stored on the units as " + (n > 1 ? fmt::format("P1-P{}", n) : std::string("P1")) +
         " -- using them as they are.";
}

LearnedTiming learn_pose_move(const PoseMoveOutcome& move) {
  LearnedTiming out;
  out.model_s = pose_seconds(move.dist, move.sent, move.accel, move.sdk, move.rig);
  out.pred = out.model_s * move.k;
  const double gap = std::isfinite(move.max_gap) ? move.max_gap : 0.0;

  std::optional<double> factor;
  if (move.est && *move.est != 0.0 && out.model_s > 0.3) {
    // The estimate is set against the bare model, without k, so it replaces the planned factor
    // outright: 12 s against a model of 10 gives 1.2. A ratio outside the band leaves the measured
    // duration to supply the factor.
    const double ratio = *move.est / out.model_s;
    if (ratio >= 0.6 && ratio <= 1.6) factor = std::clamp(ratio, 0.6, 1.6);
  }
  if (!factor && !move.rig && move.t_move && move.t_end) {
    const double took = *move.t_end - *move.t_move;
    if (took > 0.3 && out.pred > 0.3 && move.reached && gap <= 1.0) {
      const double ratio = took / out.pred;
      // pred already contains k, so k times ratio is the measured factor. With k 1.2, a 10 s model
      // and 9 s taken, ratio is 0.75 and the factor 1.2 * 0.875 = 1.05, halfway between 1.2 and
      // 0.9.
      if (ratio >= 0.6 && ratio <= 1.6) factor = std::clamp(move.k * (0.5 + 0.5 * ratio), 0.5, 2.0);
    }
  }
  if (!factor) return out;
  out.factor = r3(*factor);
  if (gap <= 1.0 && move.reached && move.t_move) {
    out.delay = r3(std::clamp(0.5 * move.lat + 0.5 * *move.t_move, 0.3, 1.6));
  }
  return out;
}

namespace {

std::optional<double> number(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

std::string report_part(const Json& record) {
  const std::string axis = record.value("axis", "");
  const double planned = number(record, "planned_s").value_or(0.0);
  const std::optional<double> unit_s = number(record, "unit_s");
  const bool linked = record.value("linked", false);
  // Comes before the test for late readings because this figure is the unit's own and does not
  // rest on them.
  if (unit_s && *unit_s != 0.0 && linked) {
    return axis + " (linked) " + pyfmt::fixed(*unit_s, 1) + " s (" + pyfmt::fixed_signed(*unit_s - planned, 1) +
           ")";
  }
  if (number(record, "max_gap").value_or(0.0) > 1.0) return axis + " not timed (its readings came late)";
  const std::optional<double> took = number(record, "took_s");
  if (!took) return axis + " not timed";
  const double started = number(record, "started_s").value_or(0.0);
  return axis + " " + pyfmt::fixed(*took, 1) + " s (" + pyfmt::fixed_signed(*took - planned, 1) + "), set off " +
         pyfmt::fixed_signed(started, 1) + " s";
}

std::string finished_text(bool preview, double length, const std::vector<std::string>& parts, bool learned) {
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : "; ") + p;
  if (parts.empty()) joined = "no unit moves";
  return std::string(preview ? "Preview finished" : "Move finished") + " -- planned " + pyfmt::fixed(length, 1) +
         " s: " + joined + (learned ? ". Timing learned for the next run." : ".");
}

std::string motion_place(std::string_view mode, const std::optional<std::string>& folder,
                         const std::optional<std::string>& photos_in, bool on_card) {
  if (!folder) return {};
  if (mode == "realtime" || mode == "preview") return " realtime_log.csv and move.json are in " + *folder + ".";
  // The shutter cable's frames stay on the camera's card until they are imported.
  if (on_card) {
    return " motion_log.csv and the sidecars are in " + *folder +
           "; the frames are on the camera's card -- bring them in with File > Import Card Photos.";
  }
  if (photos_in) return " motion_log.csv is in " + *folder + "; the frames are in " + *photos_in + ".";
  return " Frames and motion_log.csv are in " + *folder + ".";
}

std::string gaps_text(const std::map<std::string, double>& gaps_seen) {
  if (gaps_seen.empty()) return {};
  std::string names;
  double most = 0.0;
  for (const auto& [axis, gap] : gaps_seen) {  // a std::map: sorted by name
    names += (names.empty() ? "" : ", ") + axis;
    // One figure covers all the axes named: gaps of 1.2 and 2.5 s are reported as up to 2.5 s.
    most = std::max(most, gap);
  }
  return names + ": position readings paused for up to " + pyfmt::fixed(most, 1) +
         " s during the move -- the Bluetooth link is struggling. Keep the computer's Bluetooth close to the "
         "units, with a clear line, away from USB 3 drives and Wi-Fi routers.";
}

}  // namespace pivotta
