#include "app/panorama/pano_run.h"

#include <cmath>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/small_jobs.h"
#include "app/panorama/pano_run_state.h"
#include "capture/errors.h"
#include "platform/thread_name.h"

namespace pivotta {

// ---------------------------------------------------------------- the object

PanoRun::PanoRun(std::shared_ptr<BridgeSink> bridge, PanoPlan plan, RunAxes axes,
                 std::shared_ptr<capture::CameraEngine> engine, std::vector<Shot> shots,
                 std::optional<ResumeRecord> resume, ClockRef clock)
    : state_(std::make_shared<State>()) {
  if (!bridge) throw ValueError("A panorama run needs a signal hub");
  if (!clock) throw ValueError("A panorama run needs a clock");
  state_->bridge = std::move(bridge);
  state_->plan = std::move(plan);
  state_->axes = std::move(axes);
  state_->engine = std::move(engine);
  state_->shots = std::move(shots);
  state_->resume = std::move(resume);
  state_->clock = std::move(clock);
}

std::shared_ptr<PanoRun> PanoRun::resuming(std::shared_ptr<BridgeSink> bridge, ResumeRecord resume, RunAxes axes,
                                           std::shared_ptr<capture::CameraEngine> engine, ClockRef clock) {
  auto run = std::make_shared<PanoRun>(std::move(bridge), PanoPlan{}, std::move(axes), std::move(engine),
                                       std::vector<Shot>{}, std::move(resume), std::move(clock));
  run->state_->plan_from_record = true;
  return run;
}

PanoRun::~PanoRun() {
  if (!thread_.joinable()) return;
  if (state_->ended.is_set()) {
    thread_.join();
  } else {
    // The body holds the state it needs; asked to stop, it ends on its own.
    state_->cancel_ = true;
    thread_.detach();
  }
}

void PanoRun::start() {
  if (thread_.joinable() || state_->ended.is_set()) return;
  thread_ = std::thread([state = state_] {
    platform::set_current_thread_name("pano");
    state->run();
  });
}

void PanoRun::cancel() { state_->cancel_ = true; }

bool PanoRun::cancelled() const { return state_->cancelled(); }

bool PanoRun::join_for(double seconds) {
  if (!thread_.joinable()) return true;
  if (!state_->clock->wait(state_->ended, seconds)) return false;
  thread_.join();
  return true;
}

bool PanoRun::done() const { return state_->ended.is_set(); }

std::optional<std::filesystem::path> PanoRun::folder() const { return state_->folder(); }

// ---------------------------------------------------------------- the state

std::filesystem::path PanoRun::State::folder() const {
  std::lock_guard lock(mutex_);
  return folder_.value_or(std::filesystem::path());
}

void PanoRun::State::set_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

void PanoRun::State::run() {
  std::exception_ptr error;
  try {
    shoot_panorama();
  } catch (...) {
    error = std::current_exception();
  }
  std::string text;
  try {
    text = error ? done_text(error) : std::string();
  } catch (...) {
    text = "RuntimeError: unknown error";
  }
  try {
    bridge->pano_done(text);
  } catch (...) {
    // a hub that fails cannot be told either
  }
  ended.set();
}

std::string PanoRun::State::done_text(const std::exception_ptr& error) const {
  try {
    std::rethrow_exception(error);
  } catch (const capture::CaptureTimeout& e) {
    return "no photo arrived in time (" + std::string(e.what()) + ")";
  } catch (const capture::CaptureCancelled& e) {
    return cancelled() ? "stopped" : std::string(e.what());
  } catch (const Abort& e) {
    return cancelled() ? "stopped" : describe_error(e);
  } catch (const std::exception& e) {
    return describe_error(e);
  } catch (...) {
    return describe_error(std::current_exception());
  }
}

Json PanoRun::State::wait(const JobFuture& future) {
  for (;;) {
    if (cancelled()) {
      halt_links(run_links(axes));
      throw capture::CaptureCancelled("stopped");
    }
    if (future.wait_for(JOB_SLICE_S)) return future.get();
  }
}

void PanoRun::State::sleep(double seconds) {
  const double end = clock->now() + seconds;
  while (clock->now() < end) {
    if (cancelled()) throw capture::CaptureCancelled("stopped");
    clock->sleep(PAUSE_SLICE_S);
  }
}

namespace {

const RunAxis& axis_of(const RunAxes& axes, const std::string& name) {
  for (const auto& [key, axis] : axes) {
    if (key == name && axis.link) return axis;
  }
  throw KeyError("The panorama run has no " + name + " axis");
}

}  // namespace

std::optional<double> PanoRun::State::where(const std::string& axis) {
  const RunAxis& a = axis_of(axes, axis);
  const std::string sdk = a.sdk;
  const Json result = wait(a.link->submit("where", [sdk](ILink& link, UnitDevice& dev) {
    return job_where(link, dev, sdk);
  }));
  const auto it = result.find("pos");
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Json PanoRun::State::go_to(const std::string& axis, double target, bool precise, double approach) {
  const RunAxis& a = axis_of(axes, axis);
  const std::string sdk = a.sdk;
  return wait(a.link->submit("move " + axis, [sdk, target, precise, approach](ILink& link, UnitDevice& dev) {
    return job_goto(link, dev, sdk, target, precise, {.approach = approach});
  }));
}

void PanoRun::State::say(Json fields) { bridge->pano_progress(fields); }

Json PanoRun::State::yaw_epoch() const {
  const std::string epoch = axis_of(axes, "YAW").link->epoch();
  return epoch.empty() ? Json(0) : Json(epoch);
}

}  // namespace pivotta
