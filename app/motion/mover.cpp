// The mover's readings and its constant-speed drive with the stop sequence.
#include "app/motion/mover.h"

#include <algorithm>
#include <cmath>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/motion/axis_guard.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double FRESH_WAIT_S = 1.5;   // a fresh reading is waited for this long
constexpr double FRESH_POLL_S = 0.03;
constexpr double SETTLE_POLL_S = 0.2;
constexpr double SETTLE_STEPS = 2.0;   // readings this many resolution steps apart count as still
constexpr double SETTLE_STILL_S = 0.4;
constexpr double HIST_STEP = 0.5;      // share of a resolution step a reading must move to enter the history
constexpr std::size_t HIST_SIZE = 4;
constexpr double MOVED_STEPS = 3.0;    // movement is seen beyond this many resolution steps
constexpr double VMAX_FACTOR = 2.0;    // the extrapolated speed is capped at this multiple of the rate
constexpr double STOP_SETTLE_S = 1.5;
constexpr double STOP_AGAIN_BEFORE_S = 2.0;  // a drive shorter than this is stopped a second time
constexpr double STOP_AGAIN_AT_S = 1.0;      // ... at this time after its start
constexpr double STOP_AGAIN_SETTLE_S = 0.5;
constexpr double PERIOD_KEEP = 0.6;    // the smoothed loop period keeps this share of itself

// Runs its action when the scope is left, by a return or an exception.
template <class F>
class OnExit {
 public:
  explicit OnExit(F action) : action_(std::move(action)) {}
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  ~OnExit() { action_(); }

 private:
  F action_;
};

}  // namespace

Mover::Mover(MoverLink& link, UnitDevice& dev, std::string sdk_name, std::string label_text, ModelRef axis_model,
             ClockRef clock, std::optional<Limits> travel)
    : sdk(std::move(sdk_name)),
      label(std::move(label_text)),
      model(axis_model ? std::move(axis_model) : throw ValueError("a mover needs an axis model")),
      spec(model->spec),
      field(spec.field),
      limits(travel),
      link_(link),
      dev_(dev),
      clock_(clock ? std::move(clock) : throw ValueError("a mover needs a clock")) {}

// ---------------------------------------------------------------- readings

std::optional<double> Mover::raw_of(const daderuvid::DeviceStatus& status) const {
  std::optional<double> value = pose_value(status, field);
  // A head that reports its one angle in the other field is still read.
  if (!value && sdk == "pan") value = pose_value(status, "tilt_deg");
  if (!value && sdk == "tilt") value = pose_value(status, "pan_deg");
  return value;
}

std::optional<double> Mover::raw() const {
  return raw_of(dev_.status());
}

std::optional<double> Mover::pos() {
  return link_.unwrapped(sdk, raw());
}

std::optional<double> Mover::fresh_pos() {
  const double asked = clock_->wall();
  dev_.read_position();
  const double deadline = clock_->now() + FRESH_WAIT_S;
  while (clock_->now() < deadline) {
    const auto at = try_or([&] { return dev_.status().at; });
    if (at && *at && **at >= asked) break;
    clock_->sleep(FRESH_POLL_S);
  }
  return pos();
}

std::optional<double> Mover::settled_pos(double timeout) {
  std::optional<double> last = fresh_pos();
  const double deadline = clock_->now() + timeout;
  std::optional<double> still_since;
  while (clock_->now() < deadline) {
    if (link_.stop_requested()) throw Abort("stopped");
    clock_->sleep(SETTLE_POLL_S);
    const std::optional<double> p = fresh_pos();
    if (!p || !last) {
      last = p;
      still_since.reset();
      continue;
    }
    if (std::fabs(*p - *last) <= SETTLE_STEPS * spec.res) {
      const double now = clock_->now();
      if (!still_since) {
        still_since = now;
      } else if (now - *still_since >= SETTLE_STILL_S) {
        return p;
      }
    } else {
      still_since.reset();
    }
    last = p;
  }
  return last;
}

// ---------------------------------------------------------------- limits and zones

bool Mover::at_limit(std::optional<double> p, double speed) const {
  if (!limits || !p) return false;
  const double margin = model->coast(speed, speed > 0.0 ? 1.0 : -1.0) + spec.eps;
  return detail::at_limit(limits, p, speed, margin);
}

double Mover::zone(double speed, std::optional<double> next_speed, std::optional<double> side) const {
  std::optional<double> next_rate;
  if (next_speed && *next_speed != 0.0) next_rate = model->rate(*next_speed);
  return detail::zone(model->coast(speed, side), model->rate(speed), next_rate, spec.eps);
}

// ---------------------------------------------------------------- the drive

DriveResult Mover::drive(double speed, double max_s, DriveOptions options) {
  // A unit that renews its positions only now and then (a linked rig) repeats
  // stale ones in between: the guard must not take them for a stall.
  AxisGuard guard(label, model, link_.renew_s());
  DriveResult out;
  out.start = pos();
  out.last = out.start;
  if (at_limit(out.start, speed)) {
    out.reason = "limit";
    out.started = false;
    return out;
  }

  const double sign = speed > 0.0 ? 1.0 : -1.0;
  const double t0 = clock_->now();
  std::optional<double> last_at;
  double last_new = t0;
  out.reason = "budget";
  std::optional<double> moved_at;
  Samples hist;
  const double vmax = VMAX_FACTOR * std::max(model->rate(speed), 1e-06);
  std::optional<double> period = loop_period;
  std::optional<double> prev_tick;
  const std::string speed_text = pyfmt::fixed_signed(speed, 3);

  {
    // Whatever ends the loop, the axis is stopped before the drive is left.
    OnExit stop_sequence([&]() noexcept {
      try {
        const double wall = clock_->wall();
        out.at_stop = detail::extrapolate(hist, sign, moved_at.has_value(), out.last, vmax, wall);
        if (trace) {
          trace->push_back({phase, speed_text, pyfmt::fixed(wall, 3),
                            out.at_stop ? pyfmt::fixed(*out.at_stop, 3) : "", "stop", out.reason});
        }
      } catch (...) {
        // the stops below matter more than the trace
      }
      try_or([&] { dev_.stop(STOP_SETTLE_S); });
      const double first_stop_done = try_or([&] { return clock_->now(); }, t0);
      if (first_stop_done - t0 < STOP_AGAIN_BEFORE_S) {
        try_or([&] {
          const double wait = t0 + STOP_AGAIN_AT_S - clock_->now();
          if (wait > 0.0) clock_->sleep(wait);
        });
        try_or([&] { dev_.stop(STOP_AGAIN_SETTLE_S); });
      }
      last_stop.reset();
      if (moved_at && out.at_stop) last_stop = std::make_pair(speed, *out.at_stop);
    });

    while (clock_->now() - t0 < max_s) {
      if (link_.stop_requested()) throw Abort("stopped");
      const double tick = clock_->now();
      if (prev_tick) {
        const double gap = tick - *prev_tick;
        period = period ? PERIOD_KEEP * *period + (1.0 - PERIOD_KEEP) * gap : gap;
        loop_period = period;
      }
      prev_tick = tick;

      guard.command(tick, speed);
      dev_.joystick(joystick_for(sdk, speed));
      const double call_s = clock_->now() - tick;

      const daderuvid::DeviceStatus status = dev_.status();
      const std::optional<double> raw_value = raw_of(status);
      const std::optional<double> p = link_.unwrapped(sdk, raw_value);
      const double now = clock_->now();
      if (status.at && status.at != last_at && p) {
        last_at = status.at;
        last_new = now;
        guard.reading(now, raw_value);
        out.samples.emplace_back(now - t0, *p);
        out.last = p;
        const double wall = clock_->wall();
        if (hist.empty() || std::fabs(*p - hist.back().second) > HIST_STEP * spec.res) {
          hist.emplace_back(wall, *p);
          if (hist.size() > HIST_SIZE) hist.erase(hist.begin());
        }
        if (trace) {
          trace->push_back({phase, speed_text, pyfmt::fixed(wall, 3), pyfmt::fixed(*p, 3), "",
                            "call " + pyfmt::fixed(call_s, 2) + " loop " + pyfmt::fixed(period.value_or(0.0), 2)});
        }
        if (!moved_at && out.start && (*p - *out.start) * sign > MOVED_STEPS * spec.res) {
          moved_at = now - t0;
          out.latency = moved_at;
          latencies.push_back(*moved_at);
        }
      }

      if (now - last_new > STALE_S) {
        throw Abort(label + ": no position readings for " + pyfmt::fixed(STALE_S, 1) + " s");
      }
      const std::string why = guard.check(now);
      if (!why.empty()) throw Abort(why, {.stall = true, .pos = out.last});

      const std::optional<double> est =
          detail::extrapolate(hist, sign, moved_at.has_value(), out.last, vmax, clock_->wall());
      double lead = 0.0;
      if (moved_at) {
        const double looped = period && *period != 0.0 ? *period : CADENCE;
        lead = 0.5 * model->rate(speed) * std::max(0.0, looped - CADENCE);
      }
      if (est && at_limit(*est + sign * lead, speed)) {
        out.reason = "limit";
        break;
      }
      if (options.target && est && sign * (*options.target - *est) <= options.zone + lead) {
        out.reason = "target";
        break;
      }
      link_.report_maybe(dev_);
      const double rest = CADENCE - (clock_->now() - tick);
      if (rest > 0.0) clock_->sleep(rest);
    }
  }
  out.seconds = clock_->now() - t0;
  return out;
}

}  // namespace pivotta
