// UnitLink: the thread's life (connect with one retry, set up, loop, end), the
// axis map, the loop with its cadence, the shared halt, the beep setting and
// starting the thread.

#include <algorithm>
#include <utility>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/text_case.h"
#include "app/core/worker_set.h"
#include "app/link/link_rules.h"
#include "app/link/unit_link.h"

namespace pivotta {

namespace {

// Added to a rig's connection failure that names the layout or a refusal: the
// units keep an old layout until they lose power.
constexpr std::string_view POWER_CYCLE_ADVICE =
    " -- the units could not be linked. Power them all off and on (batteries out for a few seconds), then "
    "connect again.";
// The pause before the second connection attempt; quit does not shorten it.
constexpr double RETRY_PAUSE_S = 2.0;
// Settle times: the end of the link, STOP while idle.
constexpr double END_SETTLE_S = 1.5;
constexpr double HALT_SETTLE_S = 1.0;
constexpr double IDLE_STOP_SETTLE_S = 0.5;
// The pause between passes while jogging, and the shortest one otherwise.
constexpr double JOG_PASS_S = 0.005;
constexpr double MIN_PASS_S = 0.01;

}  // namespace

// ---------------------------------------------------------------- set-up before start

void UnitLink::set_link_with(std::vector<std::string> macs) {
  link_with_ = std::move(macs);
}

void UnitLink::set_slot_routines(SlotRoutines routines) {
  slot_routines_ = std::move(routines);
}

void UnitLink::keep_alive(std::shared_ptr<void> owner) {
  owner_ = std::move(owner);
}

void UnitLink::start(WorkerSet& workers) {
  if (started_.exchange(true)) return;
  std::shared_ptr<UnitLink> self = shared_from_this();
  workers.start(thread_name_, [self] { self->run(); });
}

void UnitLink::set_workers(std::shared_ptr<WorkerSet> workers) {
  workers_ = std::move(workers);
}

void UnitLink::start() {
  if (!workers_) throw ValueError("a unit link needs the worker set to start its thread");
  start(*workers_);
}

void UnitLink::cancel_connect() {
  connect_stop_.request_stop();
}

// ---------------------------------------------------------------- the thread body

void UnitLink::run() noexcept {
  std::shared_ptr<UnitDevice> dev;
  // Connecting: two attempts, 2.0 s apart, unless the failure is final.
  try {
    for (int attempt = 1; attempt <= 2 && !dev; ++attempt) {
      try {
        dev = sdk_->connect(connect_request(mac_, link_with_, connect_stop_.get_token()));
        if (!dev) throw RuntimeError("the unit could not be opened");
      } catch (...) {
        dev.reset();
        const std::string text = describe_error(std::current_exception());
        const std::string low = ascii_lower(text);
        std::optional<std::string> final_text;
        if (!link_with_.empty() && (low.find("layout") != std::string::npos ||
                                    low.find("refused") != std::string::npos)) {
          final_text = text + std::string(POWER_CYCLE_ADVICE);
        } else if (attempt == 2 || quitting() || text.find("is a module of") != std::string::npos) {
          final_text = text;
        }
        if (final_text) {
          // Jobs queued while connecting are answered, and later ones refused,
          // so that no waiting run hangs on a link that never came up.
          end(*final_text);
          bridge_.link_failed(mac_, *final_text);
          return;
        }
        log("no answer on the first try (" + text + "); trying again.", C_WARN);
        clock_->sleep(RETRY_PAUSE_S);
      }
    }
  } catch (...) {
    // Only the hub or the log could throw here; the link never came up.
    const std::string text = describe_error(std::current_exception());
    end(text);
    try_or([&] { bridge_.link_failed(mac_, text); });
    return;
  }

  // Setting up and looping; any failure ends the connected phase with its text.
  std::string reason;
  try {
    try_or([&] { dev->poll_position(POLL_IDLE_S); });
    try_or([&] { dev->refresh(); });
    if (!link_with_.empty()) {
      const auto modules = try_or([&] { return dev->info().modules; });
      unit_.joined_with = modules && !modules->empty() ? *modules : link_with_;
    }
    map_axes(*dev);
    // An identity that cannot be read leaves its fields unknown; the link still comes up.
    const std::optional<daderuvid::Info> identity = try_or([&] { return dev->info(); });
    Json sdk_axes = Json::array();
    if (identity) {
      for (const std::string& name : axis_names(*identity)) sdk_axes.push_back(name);
    }
    Json axes_json = Json::object();
    for (const auto& [sdk, natural] : axes()) axes_json[sdk] = natural;
    Json info = Json::object();
    info["axes"] = axes_json;
    info["sdk_axes"] = sdk_axes;
    info["firmware"] = firmware_text(identity);
    info["layout"] = layout_text(identity);
    info["modules"] = identity ? Json(identity->modules) : Json::array();
    info["rig"] = rig();
    info["rig_tilt"] = rig_tilt();
    {
      std::lock_guard lock(mutex_);
      info_ = info;
    }
    if (mute()) set_buzzer(*dev, true);
    bridge_.linked(mac_, info);
    reason = loop(*dev);
  } catch (...) {
    reason = describe_error(std::current_exception());
  }

  // Ending: stop, disconnect, refuse further work, answer what is queued.
  try {
    try_or([&] { dev->stop(END_SETTLE_S); });
    try_or([&] { dev->disconnect(); });
    end(reason);
    std::string dead;
    {
      std::lock_guard lock(mutex_);
      dead = dead_;
    }
    bridge_.unlinked(mac_, dead);
  } catch (...) {
    // A hub that fails at the very end leaves nothing more to tell.
    end("disconnected");
  }
}

// ---------------------------------------------------------------- the axis map

void UnitLink::map_axes(UnitDevice& dev) {
  const std::optional<daderuvid::Info> info = try_or([&] { return dev.info(); });
  const std::vector<std::string> names = info ? axis_names(*info) : std::vector<std::string>();
  const auto has = [&](std::string_view name) { return std::ranges::find(names, name) != names.end(); };
  const std::string_view kind = unit_kind(unit_.name == "?" ? std::string_view() : unit_.name);
  std::map<std::string, std::string> axes;
  bool rig = false;
  bool rig_tilt = false;
  if (kind == "head" && unit_.joined_with.empty()) {
    if (names.empty() || has("PAN")) {
      axes.emplace("pan", "HEAD");
    } else {
      axes.emplace("tilt", "HEAD");
    }
  } else {
    int found = 0;
    for (std::string_view name : {"PAN", "TILT", "SLIDE"}) {
      if (!has(name)) continue;
      ++found;
      axes.emplace(ascii_lower(std::string(name)), std::string(name));
    }
    rig = found > 1;
    rig_tilt = rig && has("TILT");
    if (axes.empty() && kind == "slider") axes.emplace("slide", "SLIDE");
  }
  std::lock_guard lock(mutex_);
  axes_ = std::move(axes);
  rig_ = rig;
  rig_tilt_ = rig_tilt;
}

// ---------------------------------------------------------------- the loop

std::optional<std::string> UnitLink::loop_pass(UnitDevice& dev) {
  if (quit_evt_.is_set()) return "disconnected";
  const double tick = clock_->now();
  if (stop_evt_.is_set()) {
    stop_evt_.clear();
    const bool moving = jogging_ || pose_move_.has_value() ||
                        try_or([&] { return dev.is_moving(); }, std::optional<bool>()).value_or(false);
    if (moving) {
      halt(dev);
      log("stopped.");
    } else {
      try_or([&] { dev.stop(IDLE_STOP_SETTLE_S); });
    }
    tripped_ = true;
  }
  next_command(dev);
  jog_step(dev);
  watch_pose_move(dev);
  if (!try_or([&] { return dev.is_connected(); }, true)) return "the Bluetooth link was lost";
  if (tick >= next_status_) {
    next_status_ = tick + STATUS_EVERY;
    report(dev);
  }
  return std::nullopt;
}

std::string UnitLink::loop(UnitDevice& dev) {
  next_status_ = 0.0;
  for (;;) {
    const double tick = clock_->now();
    if (auto reason = loop_pass(dev)) return *reason;
    if (jogging_) {
      clock_->sleep(JOG_PASS_S);
    } else {
      clock_->sleep(std::max(MIN_PASS_S, CADENCE - (clock_->now() - tick)));
    }
  }
}

// ---------------------------------------------------------------- halt and beeps

void UnitLink::halt(UnitDevice& dev, const std::string& why) {
  try_or([&] { dev.stop(HALT_SETTLE_S); });
  jogging_ = false;
  pose_move_.reset();
  for (const auto& [sdk, guard] : guards_in_order()) guard->reset(0);
  if (!why.empty()) log(why, C_WARN);
}

void UnitLink::set_buzzer(UnitDevice& dev, bool muted) {
  try {
    dev.buzzer(muted);
  } catch (...) {
    log("the beep setting was not accepted (" + describe_error(std::current_exception()) + ").", C_WARN);
    return;
  }
  log(muted ? "beeps muted." : "beeps on.");
}

std::vector<std::string> UnitLink::ordered_axes() const {
  std::vector<std::string> out;
  std::lock_guard lock(mutex_);
  for (const auto& [sdk, spec] : SDK_AXIS) {
    if (axes_.contains(std::string(sdk))) out.emplace_back(sdk);
  }
  for (const auto& [sdk, natural] : axes_) {
    if (!is_sdk_axis(sdk)) out.push_back(sdk);
  }
  return out;
}

}  // namespace pivotta
