// The tuning job's set-up, the slider's ends, the room before a burst, the
// return, and the pure rules they are built from.
#include "app/jobs/tuning.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/time_text.h"
#include "app/jobs/job_support.h"
#include "app/link/travel.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace detail {

namespace {

constexpr double SLIDE_HALF = 3.0;   // cm either side of the start on a slide
constexpr double TILT_HALF = 10.0;   // degrees either side on TILT
constexpr double PAN_HALF = 30.0;    // degrees either side on PAN without an option
constexpr double STEADY_SHARE = 0.3;  // an offset is steady beyond this share of the largest error

constexpr double END_SEARCH_S = 300.0;  // the longest a search for one end drives
constexpr double END_BACK = 0.5;        // distance driven back off an end
constexpr double END_BACK_EXTRA_S = 0.6;
constexpr double RETRY_PAUSE_S = 1.0;   // before a drive that did not start is tried again
constexpr double ENDS_MIN_APART = 2.0;  // ends closer than this are not a travel

constexpr double ROOM_MARGIN = 1.3;  // on the distance a burst needs
constexpr double SHORT_SHIFT = 3.0;  // a shift up to this is a short drive, beyond it a closed-loop move
constexpr double SHORT_EXTRA_S = 0.3;
// Lower bound for a model rate used as a divisor in the drive times below, so that a rate of zero
// cannot divide by zero.
constexpr double RATE_FLOOR = 1e-06;

// Tells a drive that never got moving from one that ran and then stalled. The test is on the
// Abort's wording, so the phrase "did not start" must stay in the message raised for it, or the
// retries in find_end and back_off_end stop happening.
bool did_not_start(const Abort& e) {
  return e.stall() && std::string_view(e.what()).find("did not start") != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------- rules

std::optional<Limits> tune_window(std::string_view sdk, std::string_view logical, double start,
                                  const TuneOptions& options) {
  // TURN gets no window at all, so fence() later leaves the mover without limits and make_room
  // returns at once.
  if (logical == "TURN") return std::nullopt;
  if (sdk == "slide") return Limits{start - SLIDE_HALF, start + SLIDE_HALF};
  // pan_range is a half width: 45 gives start - 45 to start + 45. It is ignored on TILT.
  const double half = logical == "TILT" ? TILT_HALF : options.pan_range.value_or(PAN_HALF);
  return Limits{start - half, start + half};
}

// Shifts the window rather than just cutting it, to keep its width where the limits allow. A
// window of -10..10 within limits of -4..50 is first cut to -4..10, then extended to -4..16. If
// both sides are cut, the result is the limits themselves. The start position may end up outside
// the result, which finish() allows for.
Limits clamp_window(const Limits& window, const Limits& lim) {
  double low = std::max(window.low, lim.low);
  double high = std::min(window.high, lim.high);
  const double width = window.high - window.low;
  if (high - low < width) {
    if (low > window.low) {
      high = std::min(lim.high, low + width);
    } else if (high < window.high) {
      low = std::max(lim.low, high - width);
    }
  }
  return {low, high};
}

double steady(const std::vector<double>& errors) {
  if (errors.empty()) return 0.0;
  double sum = 0.0;
  double largest = 0.0;
  for (const double e : errors) {
    sum += e;
    largest = std::max(largest, std::fabs(e));
  }
  const double b = sum / static_cast<double>(errors.size());
  return std::fabs(b) > STEADY_SHARE * (largest == 0.0 ? 1.0 : largest) ? b : 0.0;
}

// Takes its own copy because it sorts. With an even count the upper of the two middle values is
// answered: 1, 2, 3, 4 gives 3.
double carry_median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Merges both directions into one list, ascending by speed because the map orders it. A speed
// found in both lists keeps the larger carry; speeds merge only when exactly equal.
SpeedPoints combine_coasts(const SpeedPoints& pos, const SpeedPoints& neg) {
  std::map<double, double> larger;
  for (const SpeedPoints* list : {&pos, &neg}) {
    for (const auto& [speed, carry] : *list) {
      const auto [it, fresh] = larger.try_emplace(speed, carry);
      if (!fresh) it->second = std::max(it->second, carry);
    }
  }
  return {larger.begin(), larger.end()};
}

// Each side's own steady offset is taken off before err_mean and err_max are formed, so these show
// the scatter left after correction, while err_raw_max keeps the largest uncorrected error. The
// early return also guarantees that n is not zero in the division.
std::optional<LandingFigures> landing_figures(const BySide<std::vector<double>>& errors,
                                              const std::vector<double>& durations, double step) {
  if (errors.pos.empty() && errors.neg.empty()) return std::nullopt;
  const double b_pos = steady(errors.pos);
  const double b_neg = steady(errors.neg);
  double residual_sum = 0.0;
  double residual_max = 0.0;
  double raw_max = 0.0;
  std::size_t n = 0;
  for (const auto& [list, offset] : {std::pair{&errors.pos, b_pos}, std::pair{&errors.neg, b_neg}}) {
    for (const double e : *list) {
      const double left = std::fabs(e - offset);
      residual_sum += left;
      residual_max = std::max(residual_max, left);
      raw_max = std::max(raw_max, std::fabs(e));
      ++n;
    }
  }
  double seconds = 0.0;
  for (const double s : durations) seconds += s;
  LandingFigures out;
  out.bias_pos = b_pos;
  out.bias_neg = b_neg;
  // Half the difference, so only the part that changes sign with the side counts: 0.2 and -0.1
  // give 0.15, while the same offset on both sides cancels to 0.
  out.bias = (b_pos - b_neg) / 2.0;
  out.err_mean = residual_sum / static_cast<double>(n);
  out.err_max = residual_max;
  out.err_raw_max = raw_max;
  out.step_s = durations.empty() ? 0.0 : seconds / static_cast<double>(durations.size());
  out.step = step;
  return out;
}

std::string percent_text(double speed) {
  return pyfmt::fixed(speed * 100.0, 1) + "%";
}

// Third burst at speed 0.5 in the negative direction: "03_0.50_-".
std::string burst_tag(int count, double speed, double dir) {
  return fmt::format("{:02d}_{}_{}", count, pyfmt::fixed(speed, 2), dir > 0.0 ? "+" : "-");
}

std::string landing_text(int k, int n, double side, std::optional<double> error, std::string_view unit) {
  return fmt::format("landing test {} of {} ({}): {} {}", k, n, side > 0.0 ? "+" : "-",
                     error ? pyfmt::repr(r3(*error)) : std::string("None"), unit);
}

// ---------------------------------------------------------------- the run

Tuning::Tuning(ILink& link, UnitDevice& dev, std::string sdk, std::string logical, TuneOptions options)
    : link_(link),
      sdk_(std::move(sdk)),
      logical_(std::move(logical)),
      options_(std::move(options)),
      clock_(link.clock()),
      label_(link.label_for(sdk_)),
      model_(std::make_shared<Model>(sdk_)),
      m_(link, dev, sdk_, label_, model_, clock_) {}

// For the places that cannot go on without a position; make_room instead skips its work when no
// reading comes.
double Tuning::read_or_abort() {
  const std::optional<double> p = fresh_reading(m_);
  if (!p) throw Abort(label_ + ": no position reading");
  return *p;
}

// The mean of the delays collected so far; until there is one, the model's latency stands in.
double Tuning::wait_s() const {
  if (delays_.empty()) return model_->latency;
  double sum = 0.0;
  for (const double d : delays_) sum += d;
  return sum / static_cast<double>(delays_.size());
}

void Tuning::set_up() {
  profile_.sdk = sdk_;
  profile_.logical = logical_;
  profile_.tuned = local_time_text(clock_->wall(), ISO_FORMAT);
  const Json info = link_.info();
  const auto firmware = info.is_object() ? info.find("firmware") : info.end();
  const bool known = info.is_object() && firmware != info.end() && firmware->is_string() &&
                     !firmware->get_ref<const std::string&>().empty();
  profile_.firmware = known ? firmware->get<std::string>() : "?";

  // Read before anything moves: the window is laid around this position and finish() returns to
  // it.
  start_ = read_or_abort();
  window_ = tune_window(sdk_, logical_, start_, options_);
  if (sdk_ != "slide") {
    const std::optional<Limits> taught = link_.limits_for(sdk_, std::nullopt);
    // Tuning in an inverted window would return a useless record as finished.
    if (taught && travel_empty(*taught)) {
      throw Abort(label_ + ": the taught tilt limits leave no room to tune -- SET LIMITS again");
    }
    // Without a window (TURN) the taught limits are only checked for being empty, not applied.
    if (taught && window_) window_ = clamp_window(*window_, *taught);
  }
}

double Tuning::find_end(double dir) {
  for (int attempt = 1;; ++attempt) {
    try {
      m_.drive(dir * END_SPEED, END_SEARCH_S);
    } catch (const Abort& e) {
      // Stalling against the end is how the search ends; anything else ends the job.
      if (!e.stall()) throw;
      // A first failure to start may be a one-off, so it is tried again. A second one is taken as
      // the slider already standing against this end.
      if (attempt == 1 && did_not_start(e)) {
        link_.tune_step("the slider did not start -- trying once more");
        clock_->sleep(RETRY_PAUSE_S);
        continue;
      }
    }
    break;
  }
  // The end is read before backing off; afterwards the slider stands about END_BACK away from it.
  const double end = read_or_abort();
  back_off_end(dir);
  return end;
}

// Drives by time, not to a position: at a modelled 1 cm/s that is 0.5 + 0.6 = 1.1 s. Only a drive
// that did not start is repeated, once; any other Abort, or a second failure, passes on.
void Tuning::back_off_end(double dir) {
  const double back = END_BACK / std::max(model_->rate(END_SPEED), RATE_FLOOR);
  try {
    m_.drive(-dir * END_SPEED, back + END_BACK_EXTRA_S);
  } catch (const Abort& e) {
    if (!did_not_start(e)) throw;
    clock_->sleep(RETRY_PAUSE_S);
    m_.drive(-dir * END_SPEED, back + END_BACK_EXTRA_S);
  }
}

void Tuning::find_ends() {
  if (sdk_ != "slide" || !options_.slider_ends) return;
  link_.tune_step("finding the ends of the slider travel (slowly)");
  const double high = find_end(1.0);
  const double low = find_end(-1.0);
  // Ends too close together are dropped: the profile gets none, and the window set_up laid around
  // the start stays in force. Written negated so that a NaN is dropped too.
  if (!(high - low > ENDS_MIN_APART)) return;
  profile_.ends = std::make_pair(low, high);
  window_ = Limits{low + END_MARGIN, high - END_MARGIN};
  model_->ends = std::vector<double>{low, high};
  // Set here, ahead of fence(), because the move to the middle below already has to keep within
  // the new window.
  m_.limits = window_;
  link_.tune_step("moving to the middle of the travel");
  m_.go_to((low + high) / 2.0, {.fast = FAST_SPEED, .creep = std::nullopt, .one_direction = false});
}

// Called after find_ends, since set_up's window reaches only SLIDE_HALF either side of the start
// and would stop the search short of the ends.
void Tuning::fence() {
  m_.limits = window_;
}

void Tuning::make_room(double sign, double speed, double run) {
  if (!m_.limits) return;
  const auto [lo, hi] = *m_.limits;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  const std::optional<double> here = fresh_reading(m_);
  if (!here) return;
  const double eps = m_.spec.eps;
  const Model& model = *m_.model;

  // The latency part of the run brings no travel, but the coast is always counted. With rate 5,
  // run 1.2, latency 0.2, coast 1 and eps 0.1 the need is 1.3 x (5 + 1) + 0.2 = 8. In a window of
  // -10..10, standing at 6 with sign +, the room is 4, so the target becomes 10 - 8 = 2.
  const double need =
      ROOM_MARGIN * (model.rate(speed) * std::max(0.0, run - model.latency) + model.coast(speed, sign)) +
      2.0 * eps;
  const double room = sign > 0.0 ? hi - *here : *here - lo;
  if (room >= need) return;

  double target = 0.0;
  if (hi - lo <= need + 2.0 * eps) {
    // The window is too small for the burst: start it from the far end.
    target = sign > 0.0 ? lo + eps : hi - eps;
  } else {
    target = sign > 0.0 ? hi - need : lo + need;
  }
  link_.tune_step("making room for the next test move");
  const double shift = std::fabs(target - *here);
  if (shift > SHORT_SHIFT) {
    m_.go_to(target,
             {.fast = FAST_SPEED, .creep = MID_SPEED, .one_direction = false, .reapproach = false});
  } else {
    // Always against the burst's direction: the limit guard ends it at the
    // window's edge should the target lie the other way.
    m_.drive(-sign * MID_SPEED,
             model.latency + shift / std::max(model.rate(MID_SPEED), RATE_FLOOR) + SHORT_EXTRA_S);
    m_.settled_pos();
  }
}

Json Tuning::finish() {
  link_.tune_step("returning to the start position");
  // The start can lie outside the window once taught limits or found ends have moved it; the last
  // known position is then the target, if there is one.
  const bool start_inside = !window_ || within(start_, *window_);
  const double target = start_inside ? start_ : here_.value_or(start_);
  m_.go_to(target, {.fast = FAST_SPEED, .creep = std::nullopt, .one_direction = false});
  return profile_.to_json();
}

}  // namespace detail

// The order matters: set_up provides the start and window, find_ends may replace that window, and
// fence puts it in force before the test moves. An Abort leaving any step skips finish, so there
// is then no return move and no record.
Json job_tune(ILink& link, UnitDevice& dev, const std::string& sdk, const std::string& logical,
              const TuneOptions& options) {
  detail::Tuning run(link, dev, sdk, logical, options);
  run.set_up();
  run.find_ends();
  run.fence();
  run.sweep();
  run.carry_ons();
  run.landings();
  return run.finish();
}

}  // namespace pivotta
