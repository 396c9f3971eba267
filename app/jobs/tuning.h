// Precision Tuning of one device axis: measures how the axis really answers the
// joystick so that every later move of it is planned from measurements. In
// order, the job
//   1. reads where the axis stands and picks the tuning window around it;
//   2. on a slider, finds the two ends of its travel;
//   3. keeps every later burst and move inside the window;
//   4. sweeps nine joystick speeds (seven on a TILT axis), fitting a rate to
//      each and timing the start delay;
//   5. stops bursts at four speeds in each direction to learn how far the axis
//      carries on, and writes those bursts to the tuning trace;
//   6. lands on six positions from both sides to learn its steady overshoot and
//      the error that remains;
//   7. brings the axis back and returns the tuning profile record.
// Before every timed burst it makes room for it, so that no burst measures the
// window's edge instead of the axis. The job teaches its own untuned model as
// it goes (start delay, rates once two fit, carry-on, ends), so its later
// phases and the room it asks for already use what the earlier ones measured.
// Progress goes to the PRECISION TUNING tab through the link's tune_step; the
// job writes nothing to the unit store.
//
//   link.submit("tune", [=](ILink& l, UnitDevice& d) { return job_tune(l, d, "slide", "SLIDE", opts); });
//
// Threads: the unit's link thread only, which the job blocks for minutes; STOP
// reaches it through the link's stop_requested() and ends it with Abort
// "stopped" in any phase. Time: every drive, pause and stamp through the link's
// clock ("tuned" from its wall time).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "app/core/values.h"
#include "app/jobs/traces.h"
#include "app/jobs/tuning_profile.h"
#include "app/motion/axis_model.h"
#include "app/motion/mover.h"

namespace pivotta {

struct TuneOptions {
  bool slider_ends = true;  // search a slider's ends (the slide axis only)
  // Half-width in degrees of a PAN axis's window; none: 30.0.
  std::optional<double> pan_range = 30.0;
  std::filesystem::path trace_dir = {};  // where the tuning trace goes; empty: none
};

// Tunes the device axis `sdk` ("pan", "tilt", "slide") for its logical role
// `logical` ("TURN", "PAN", "TILT", "SLIDE") and returns its tuning profile
// record. Abort "<label>: no position reading" when a position it needs cannot
// be read, "<label>: the taught tilt limits leave no room to tune -- SET LIMITS
// again" for taught limits that leave no travel, "stopped" on STOP, and the
// mover's own texts for an axis that does not start or stops moving.
Json job_tune(ILink& link, UnitDevice& dev, const std::string& sdk, const std::string& logical,
              const TuneOptions& options = {});

namespace detail {

// The window a tuning keeps the axis in, around `start`: none for a TURN axis;
// start ± 3.0 cm on a slide; ± 10.0 degrees on TILT; else ± pan_range.
std::optional<Limits> tune_window(std::string_view sdk, std::string_view logical, double start,
                                  const TuneOptions& options);
// The window fitted into taught limits, slid away from a limit rather than
// shrunk where the limits leave room for its width.
Limits clamp_window(const Limits& window, const Limits& lim);
// The steady offset of signed landing errors: their mean when it stands out
// from the scatter (more than 0.3 x the largest absolute error), else 0.0.
double steady(const std::vector<double>& errors);
// The value a list of carry-ons gives: the middle one, or the upper of the two
// middle ones. 0.0 for an empty list.
double carry_median(std::vector<double> values);
// Per speed the larger carry-on of the two directions, sorted by speed; a speed
// in one list only keeps its value. Not made monotone.
SpeedPoints combine_coasts(const SpeedPoints& pos, const SpeedPoints& neg);
// The landing figures from each side's errors, the durations of the landing
// moves that reported one, and the step used; none without any error.
std::optional<LandingFigures> landing_figures(const BySide<std::vector<double>>& errors,
                                              const std::vector<double>& durations, double step);
// "0.3%" for 0.003, "60.0%" for 0.6.
std::string percent_text(double speed);
// The tag of a carry-on burst: "03_0.10_-".
std::string burst_tag(int count, double speed, double dir);
// "landing test 2 of 6 (+): 0.05 °", with "None" for no error.
std::string landing_text(int k, int n, double side, std::optional<double> error, std::string_view unit);

// One tuning run: its own untuned model and limit-free mover over the link and
// unit, and what it has measured so far. job_tune runs the steps in the order
// they are declared; a test may run them one by one and look between them.
class Tuning {
 public:
  Tuning(ILink& link, UnitDevice& dev, std::string sdk, std::string logical, TuneOptions options);
  Tuning(const Tuning&) = delete;
  Tuning& operator=(const Tuning&) = delete;

  // Begins the record, reads the start and picks the window (clamped into any
  // taught limits).
  void set_up();
  // A slider's ends, when the options ask; ends lying 2.0 or less apart are dropped.
  void find_ends();
  // The window becomes the mover's limits.
  void fence();
  void sweep();
  void carry_ons();
  void landings();
  // Back to the start (or where the landing tests began, for a start outside
  // the window); the record.
  Json finish();

  // Moves the axis, before a burst of `speed` towards `sign` lasting `run`
  // seconds, to where the burst cannot reach the edge of the mover's limits.
  void make_room(double sign, double speed, double run);

  Mover& mover() { return m_; }
  Model& model() { return *model_; }
  const TuningProfile& profile() const { return profile_; }
  const std::optional<Limits>& window() const { return window_; }
  double start() const { return start_; }
  // The rows of the tuning trace collected so far.
  const std::vector<TuningRow>& rows() const { return rows_; }

 private:
  // The position now; Abort "<label>: no position reading" without one.
  double read_or_abort();
  double find_end(double dir);
  void back_off_end(double dir);
  // The pause before a burst: the mean start delay so far, else the model's.
  double wait_s() const;
  void add_rows(int count, double speed, double dir, const DriveResult& r, const SettleTrace& tail);

  ILink& link_;
  const std::string sdk_;
  const std::string logical_;
  const TuneOptions options_;
  const ClockRef clock_;
  const std::string label_;
  const ModelRef model_;
  Mover m_;
  TuningProfile profile_;
  double start_ = 0.0;
  std::optional<double> here_;  // where the landing tests began
  std::optional<Limits> window_;
  std::vector<double> delays_;
  SpeedPoints rates_;
  std::vector<TuningRow> rows_;
};

}  // namespace detail

}  // namespace pivotta
