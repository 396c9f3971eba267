// UnitLink: the jog tick (dead-man, trip, the guards, the joystick command and
// its history) and the soft limits that stop a tuned slider short of its ends
// and a tilt head short of its taught limits.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/link/link_rules.h"
#include "app/link/unit_link.h"
#include "app/motion/mover.h"

namespace pivotta {

namespace {

constexpr double JOG_STOP_SETTLE_S = 1.0;
// Newest speeds kept per axis for the committed-travel sum.
constexpr std::size_t JOG_HISTORY = 60;
// How far a reading must move to count as a new position.
constexpr double SEEN_CHANGE = 0.000001;
// The command-to-movement floor and the allowance added to it near a limit.
constexpr double LAG_FLOOR_S = 0.7;
constexpr double LAG_MARGIN_S = 0.3;
constexpr int BISECTION_STEPS = 20;

daderuvid::JoystickSpeeds joystick_of(const AxisSpeeds& speeds) {
  daderuvid::JoystickSpeeds out;
  for (const auto& [sdk, speed] : speeds) {
    if (sdk == "pan") out.pan = speed;
    if (sdk == "tilt") out.tilt = speed;
    if (sdk == "slide") out.slide = speed;
  }
  return out;
}

double speed_of(const AxisSpeeds& speeds, const std::string& sdk) {
  const auto it = speeds.find(sdk);
  return it == speeds.end() ? 0.0 : it->second;
}

}  // namespace

std::vector<std::pair<std::string, std::shared_ptr<AxisGuard>>> UnitLink::guards_in_order() const {
  std::vector<std::pair<std::string, std::shared_ptr<AxisGuard>>> out;
  std::lock_guard lock(mutex_);
  // Guards are made for every axis at once, in the order pan, tilt, slide.
  for (const auto& [sdk, spec] : SDK_AXIS) {
    if (const auto it = guards_.find(std::string(sdk)); it != guards_.end()) out.emplace_back(*it);
  }
  for (const auto& entry : guards_) {
    if (!is_sdk_axis(entry.first)) out.push_back(entry);
  }
  return out;
}

std::shared_ptr<AxisGuard> UnitLink::guard_for(const std::string& sdk) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = guards_.find(sdk); it != guards_.end()) return it->second;
  }
  // label_for, model_for and renew_s take the lock themselves. A rig's head
  // renews the positions it reports only now and then: its guards allow for that.
  auto guard = std::make_shared<AxisGuard>(label_for(sdk), model_for(sdk), renew_s());
  std::lock_guard lock(mutex_);
  return guards_.try_emplace(sdk, std::move(guard)).first->second;
}

void UnitLink::jog_step(UnitDevice& dev) {
  JogReading reading = jog_reading();
  const JogInput input = jog_input(reading.speeds, reading.age, tripped_);
  if (input == JogInput::Inactive) {
    tripped_ = false;
    limit_note_.clear();
  }
  if (input == JogInput::DeadMan && jogging_) {
    halt(dev, "the joystick signal stopped -- stopped.");
    return;
  }
  if (input != JogInput::Active) {
    jog_hist_.clear();
    if (jogging_) {
      try_or([&] { dev.stop(JOG_STOP_SETTLE_S); });
      jogging_ = false;
      for (const auto& [sdk, guard] : guards_in_order()) guard->reset(0);
    }
    return;
  }
  if (pose_move_) halt(dev, "P" + std::to_string(pose_move_->slot + 1) + " move cancelled by the joystick.");

  const std::vector<std::string> axes = ordered_axes();
  AxisSpeeds speeds;
  for (const auto& [sdk, speed] : reading.speeds) {
    if (std::ranges::find(axes, sdk) != axes.end()) speeds.emplace(sdk, speed);
  }
  apply_soft_limits(dev, speeds);
  if (!jogging_) {
    jogging_ = true;
    last_new_ = clock_->now();
  }
  const double now = clock_->now();
  for (const std::string& sdk : axes) guard_for(sdk)->command(now, speed_of(speeds, sdk));
  dev.joystick(joystick_of(speeds));
  for (const std::string& sdk : axes) {
    auto& hist = jog_hist_[sdk];
    hist.emplace_back(now, speed_of(speeds, sdk));
    while (hist.size() > JOG_HISTORY) hist.pop_front();
  }
  after_reading(dev);
}

void UnitLink::apply_soft_limits(UnitDevice& dev, AxisSpeeds& speeds) {
  const double now = clock_->now();
  const AxisSpeeds snapshot = speeds;
  std::optional<daderuvid::DeviceStatus> status;
  for (const auto& [sdk, v] : snapshot) {
    const std::optional<Limits> lim = limits_for(sdk, std::nullopt);
    if (!lim || v == 0.0) continue;
    if (!status) status = dev.status();
    std::optional<double> raw;
    if (is_sdk_axis(sdk)) raw = pose_value(*status, sdk_axis(sdk).field);
    if (!raw && sdk != "slide") raw = pose_value(*status, sdk == "pan" ? "tilt_deg" : "pan_deg");
    const std::optional<double> p = unwrapped(sdk, raw);
    if (!p) continue;
    const std::shared_ptr<Model> model = model_for(sdk);
    const double room = v > 0.0 ? lim->high - *p : *p - lim->low;
    const double lag = std::max(LAG_FLOOR_S, model->latency) + LAG_MARGIN_S;
    auto seen = lim_seen_.find(sdk);
    if (seen == lim_seen_.end() || std::fabs(seen->second.first - *p) > SEEN_CHANGE) {
      seen = lim_seen_.insert_or_assign(sdk, std::pair{*p, now}).first;
    }
    const double since = std::min(now - lag, seen->second.second - READ_LAG - lag);
    double queued = 0.0;
    if (const auto hist = jog_hist_.find(sdk); hist != jog_hist_.end()) {
      const auto& entries = hist->second;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [t, sp] = entries[i];
        const double t_next = i + 1 < entries.size() ? entries[i + 1].first : now;
        const double a = std::max(t, since);
        if (t_next > a && sp * v > 0.0) queued += model->rate(std::fabs(sp)) * (t_next - a);
      }
    }
    if (limit_travel(*model, std::fabs(v), queued, lag) < room) continue;
    double lo_s = 0.0;
    double hi_s = std::fabs(v);
    for (int i = 0; i < BISECTION_STEPS; ++i) {
      const double mid = (lo_s + hi_s) / 2.0;
      if (limit_travel(*model, mid, queued, lag) < room) {
        lo_s = mid;
      } else {
        hi_s = mid;
      }
    }
    const double limited = lo_s >= MIN_SPEED ? std::copysign(lo_s, v) : 0.0;
    speeds[sdk] = limited;
    if (limited == 0.0 && limit_note_.insert(sdk).second) {
      const std::string what = taught_for(sdk) ? "its taught tilt limit" : "the end of its tuned travel";
      log(label_for(sdk) + " is at " + what + ".", C_WARN);
    }
  }
}

}  // namespace pivotta
