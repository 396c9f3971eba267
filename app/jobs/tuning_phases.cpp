// The tuning job's measuring phases: the speed sweep, the carry-on bursts with
// their trace rows, and the landing tests.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/jobs/tuning.h"
#include "daderuvid/pyfmt.h"

namespace pivotta::detail {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double SLOW_SPEED = 0.01;     // a sweep below this runs longer
constexpr double SLOW_SWEEP_S = 2.5;    // a sweep burst's run beyond the start delay, slow ...
constexpr double SWEEP_S = 1.4;         // ... and otherwise
constexpr double FIT_SKIP_EXTRA_S = 0.2;  // the rate is fitted from this long after movement began
constexpr double TIMED_FROM = 0.02;     // start delays count from this speed up
constexpr double CREEP_BURST = 0.02;    // a carry-on burst up to this speed is slow
constexpr double FAST_BURST = 0.3;      // at or above this speed a burst is fast
constexpr double SLOW_BURST_S = 0.4;    // a carry-on burst's run beyond the start delay: slow,
constexpr double MID_BURST_S = 1.0;     // middle,
constexpr double FAST_BURST_S = 0.8;    // fast
constexpr double LONGER_S = 0.6;        // a slow burst that did not start runs this much longer
constexpr int BURST_TRIES = 3;
constexpr double SETTLE_WATCH_S = 4.0;
constexpr int LANDING_STEPS = 3;        // test positions each way from the base
constexpr double FIRST_MARGIN = 0.2;    // steps kept between the test positions and the window

// The speeds of the sweep in order: all nine, or seven on a TILT axis.
std::vector<double> sweep_plan(std::string_view logical) {
  std::vector<double> out;
  for (const double s : SWEEP_SPEEDS) {
    if (logical != "TILT" || s < FAST_TOP) out.push_back(s);
  }
  return out;
}

// (speed, repetitions) of the carry-on bursts, in order.
std::vector<std::pair<double, int>> carry_plan(std::string_view logical) {
  std::vector<std::pair<double, int>> out{{CARRY_SPEEDS[0], 3}, {CARRY_SPEEDS[1], 1}, {CARRY_SPEEDS[2], 1}};
  if (logical != "TILT") out.emplace_back(CARRY_SPEEDS[3], 1);
  return out;
}

// The distance between the landing test positions before the window narrows it.
double landing_step(std::string_view sdk, std::string_view logical) {
  if (logical == "TILT" || sdk == "tilt") return 5.0;
  return sdk == "slide" ? 1.0 : 10.0;
}

double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

void Tuning::sweep() {
  link_.tune_step("measuring speeds");
  const std::vector<double> speeds = sweep_plan(logical_);
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    const double speed = speeds[i];
    const double dir = i % 2 == 0 ? 1.0 : -1.0;
    link_.tune_step("measuring speeds: " + percent_text(speed) + " of top speed");
    const double wait = wait_s();
    const double run = wait + (speed < SLOW_SPEED ? SLOW_SWEEP_S : SWEEP_S);
    make_room(dir, speed, run);
    const DriveResult r = m_.drive(dir * speed, run);

    const std::optional<double> k = fit_rate(r.samples, r.latency.value_or(wait) + FIT_SKIP_EXTRA_S);
    if (k && *k != 0.0) rates_.emplace_back(speed, r3(std::fabs(*k)));
    if (r.latency && speed >= TIMED_FROM) {
      delays_.push_back(*r.latency);
      model_->latency = mean(delays_);
    }
  }
  // One rate alone says nothing of the curve: the model keeps its nominal rate.
  if (rates_.size() >= 2) {
    model_->rates = rates_;
    model_->tuned = true;
  }
  profile_.rates = rates_;
  profile_.latency = delays_.empty() ? std::nullopt : std::optional<double>(mean(delays_));
}

void Tuning::add_rows(int count, double speed, double dir, const DriveResult& r, const SettleTrace& tail) {
  const std::string tag = burst_tag(count, speed, dir);
  const CsvField start_s = r.latency ? CsvField(*r.latency) : CsvField();
  const int way = dir > 0.0 ? 1 : -1;
  const auto row = [&](const char* phase, double t, double pos) {
    rows_.push_back({tag, speed, way, phase, pyfmt::fixed(t, 3), pyfmt::fixed(pos, 3), r.reason, start_s});
  };
  for (const auto& [t, pos] : r.samples) row("cmd", t, pos);
  if (r.at_stop) row("stop_est", r.seconds, *r.at_stop);
  for (const auto& [t, pos] : tail.readings) row("after", r.seconds + t, pos);
}

void Tuning::carry_ons() {
  link_.tune_step("measuring how far each speed carries on after a stop");
  CarryOnLists lists;
  int bursts = 0;
  for (const auto& [speed, repetitions] : carry_plan(logical_)) {
    BySide<std::vector<double>> values;
    for (int rep = 0; rep < repetitions; ++rep) {
      for (const double dir : {1.0, -1.0}) {
        const double wait = wait_s();
        double run = wait + (speed <= CREEP_BURST ? SLOW_BURST_S : speed < FAST_BURST ? MID_BURST_S : FAST_BURST_S);
        for (int attempt = 0; attempt < BURST_TRIES; ++attempt) {
          make_room(dir, speed, run);
          const DriveResult r = m_.drive(dir * speed, run);
          const SettleTrace tail = settle_trace(m_, SETTLE_WATCH_S);
          add_rows(++bursts, speed, dir, r, tail);
          // Stopped by the window's edge before it showed the axis: it measured the edge.
          if (r.reason == "limit" && (!r.latency || r.samples.size() < 3)) continue;
          if (!r.latency && speed <= CREEP_BURST) {
            run += LONGER_S;
            continue;
          }
          const std::optional<double> ref = r.at_stop ? r.at_stop : r.last;
          // Creeping back against the direction is no carry-on.
          if (ref && tail.pos) values[dir].push_back(std::max(0.0, (*tail.pos - *ref) * dir));
          break;
        }
      }
    }
    for (const double dir : {1.0, -1.0}) {
      SpeedPoints& list = dir > 0.0 ? lists.pos : lists.neg;
      if (!values[dir].empty()) list.emplace_back(speed, r3(carry_median(values[dir])));
    }
  }

  if (!lists.pos.empty() || !lists.neg.empty()) {
    profile_.carry = lists;
    model_->coasts_side.pos = monotone(lists.pos);
    model_->coasts_side.neg = monotone(lists.neg);
  }
  profile_.coasts = combine_coasts(lists.pos, lists.neg);
  if (!profile_.coasts.empty()) model_->coasts = monotone(profile_.coasts);
  write_trace(options_.trace_dir, logical_, rows_, *clock_);
}

void Tuning::landings() {
  link_.tune_step("measuring how precisely it lands on positions");
  double step = landing_step(sdk_, logical_);
  if (window_) step = std::min(step, (window_->high - window_->low) / (LANDING_STEPS + 0.4));
  here_ = read_or_abort();
  double first = *here_;
  if (window_) {
    first = std::max(window_->low + FIRST_MARGIN * step,
                     std::min(*here_, window_->high - (LANDING_STEPS + FIRST_MARGIN) * step));
  }
  const auto precise = [&](double side) {
    return GotoOptions{.fast = FAST_SPEED, .creep = m_.spec.creep, .one_direction = true, .approach = side};
  };
  m_.go_to(first, precise(1.0));
  const double base = read_or_abort();

  std::vector<std::pair<double, double>> tests;  // (target, side)
  for (int i = 1; i <= LANDING_STEPS; ++i) tests.emplace_back(base + i * step, 1.0);
  for (int i = LANDING_STEPS - 1; i >= 0; --i) tests.emplace_back(base + i * step, -1.0);

  BySide<std::vector<double>> errors;
  std::vector<double> durations;
  const int n = static_cast<int>(tests.size());
  for (int k = 1; k <= n; ++k) {
    const auto [target, side] = tests[k - 1];
    const GotoResult g = m_.go_to(target, precise(side));
    // The first landing, before any re-approach, is what the axis does.
    std::optional<double> e = g.first ? std::optional<double>(*g.first - g.target) : g.error;
    if (e) {
      e = r3(*e);
      errors[side].push_back(*e);
      durations.push_back(g.seconds);
    }
    link_.tune_step(landing_text(k, n, side, e, m_.spec.unit));
  }
  profile_.landing = landing_figures(errors, durations, step);
}

}  // namespace pivotta::detail
