// UnitLink: the watchdog after a jog tick, restarting stopped pollers, the
// battery filter for a momentary 0 %, and the status report.

#include <cmath>
#include <string>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/link/unit_link.h"
#include "app/motion/mover.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

std::string whole(double x) {
  return daderuvid::pyfmt::fixed(x, 0);
}

}  // namespace

// Called with the latest status after a jog tick. It feeds the guards first, then tests for stale
// readings, then asks each guard. A halt resets every guard to idle, so the method returns after
// the first one.
void UnitLink::after_reading(UnitDevice& dev) {
  const daderuvid::DeviceStatus status = dev.status();
  const double now = clock_->now();
  // A status that repeats its stamp does not count as new. The arrival is noted in clock_ time, so
  // the age below does not depend on what clock the unit's stamp uses.
  if (status.at && status.at != last_at_) {
    last_at_ = status.at;
    last_new_ = now;
  }
  const auto guards = guards_in_order();
  // An axis without a status field, or without a value in it, hands over no reading, which the
  // guard ignores.
  for (const auto& [sdk, guard] : guards) {
    const std::optional<double> raw = is_sdk_axis(sdk) ? pose_value(status, sdk_axis(sdk).field) : std::nullopt;
    guard->reading(now, raw);
  }
  if (now - last_new_ > STALE_S) {
    halt(dev, "no position readings for " + daderuvid::pyfmt::fixed(STALE_S, 1) + " s -- stopped.");
    tripped_ = true;
    return;
  }
  for (const auto& [sdk, guard] : guards) {
    const std::string why = guard->check(now);
    if (why.empty()) continue;
    halt(dev, why + " -- stopped.");
    tripped_ = true;
    return;
  }
}

// A failed session query counts as no session and ends here. A failed connection query counts as
// connected, so the restart is still tried. The counter limits the log to the first restart that
// succeeds.
void UnitLink::keep_readings(UnitDevice& dev) {
  if (!try_or([&] { return dev.has_session(); }, false)) return;
  if (!try_or([&] { return dev.is_connected(); }, true)) return;
  // The unit restarts what stopped (a status poller a job paused itself stays
  // paused) and asks for one position at once.
  if (!try_or([&] { return dev.restart_stopped_readings(!status_paused_); }, false)) return;
  if (++readings_restarted_ == 1) log("position readings had stopped -- started them again.", C_TEAL);
}

// Holds back a sudden 0 % that follows a charge above BATTERY_WARN. If 80 % is followed by 0 % at
// time 100, the result is empty until 100 + BATTERY_ZERO_CONFIRM_S; a zero still reported then is
// passed on. A positive reading in between cancels the wait.
std::optional<double> UnitLink::checked_battery(std::optional<double> batt) {
  if (!batt) return std::nullopt;
  const double now = clock_->now();
  if (*batt > 0.0) {
    if (batt_zero_since_) {
      log("battery reads " + whole(*batt) + " % again -- the 0 % before was a momentary reading.", C_TEAL);
    }
    batt_zero_since_.reset();
    batt_good_ = *batt;
    return batt;
  }
  // With no earlier charge, or one already low, a zero is believable and passes at once.
  if (!batt_good_ || *batt_good_ <= BATTERY_WARN) return batt;
  if (!batt_zero_since_) {
    batt_zero_since_ = now;
    log("reported 0 % battery right after " + whole(*batt_good_) +
            " % -- shown as no reading until it is confirmed.",
        C_WARN);
    return std::nullopt;
  }
  if (now - *batt_zero_since_ < BATTERY_ZERO_CONFIRM_S) return std::nullopt;
  // Storing 0 as the last charge lets the following zeros through the test above instead of
  // starting another wait.
  batt_good_ = 0.0;
  batt_zero_since_.reset();
  return batt;
}

// Readings are restarted before the status is fetched. The finished report goes to the bridge as
// JSON and back to the caller.
StatusReport UnitLink::report(UnitDevice& dev) {
  keep_readings(dev);
  last_report_ = clock_->now();
  const daderuvid::DeviceStatus status = dev.status();
  StatusReport out;
  const std::vector<std::string> axes = ordered_axes();
  for (const std::string& sdk : axes) {
    std::optional<double> v;
    if (is_sdk_axis(sdk)) v = pose_value(status, sdk_axis(sdk).field);
    // A pan or tilt axis without a value in its own field takes the other angle; a slide has no
    // substitute.
    if (!v && sdk != "slide") v = pose_value(status, sdk == "pan" ? "tilt_deg" : "pan_deg");
    out.pos.emplace_back(sdk, v);
    const std::optional<double> u = unwrapped(sdk, v);
    out.upos.emplace_back(sdk, u);
    if (u && angular(sdk)) {
      note_origin(sdk);
      if (const auto target = unwind_target(sdk)) {
        out.wound.emplace_back(sdk, daderuvid::pyfmt::round(*u - target->target, 3));
      }
    }
  }
  out.battery = checked_battery(status.battery_percent);
  // The flag keeps this to one warning while it stays set. Exactly BATTERY_WARN does not warn.
  if (out.battery && *out.battery < BATTERY_WARN && !warned_battery_) {
    warned_battery_ = true;
    log("battery at " + whole(*out.battery) + " % -- charge or swap it before a long capture.", C_WARN);
  }
  if (rig()) {
    const RigBatteries modules = try_or([&] { return dev.rig_batteries(); }, RigBatteries{});
    const auto has_axis = [&](const char* sdk) { return std::ranges::find(axes, sdk) != axes.end(); };
    // A module charge that is absent, not finite or not above zero is left out of the report, so
    // it cannot raise the warning either.
    if (modules.slide && std::isfinite(*modules.slide) && *modules.slide > 0.0 && has_axis("slide")) {
      out.module_battery.emplace_back("slide", *modules.slide);
      if (*modules.slide < BATTERY_WARN && !warned_module_) {
        warned_module_ = true;
        log("the linked slider's battery is at " + whole(*modules.slide) +
                " % -- charge or swap it before a long capture.",
            C_WARN);
      }
    }
    if (modules.tilt && std::isfinite(*modules.tilt) && *modules.tilt > 0.0 && rig_tilt()) {
      out.module_battery.emplace_back("tilt", *modules.tilt);
      if (*modules.tilt < BATTERY_WARN && !warned_tilt_) {
        warned_tilt_ = true;
        log("the linked tilt head's battery is at " + whole(*modules.tilt) +
                " % -- charge or swap it before a long capture.",
            C_WARN);
      }
    }
  }
  // While jogging the device is not asked at all; otherwise a failed or empty answer counts as
  // standing still.
  out.moving = jogging_ || try_or([&] { return dev.is_moving(); }, std::optional<bool>()).value_or(false);
  out.pose_slots = status.stored_pose_slots;
  out.busy = busy();
  // A name from busy() goes first, then a jog, then a pose move.
  if (out.busy.empty()) out.busy = jogging_ ? "jog" : pose_move_ ? "pose" : "";
  bridge_.status(mac_, out.to_json());
  return out;
}

}  // namespace pivotta
