/*
 * Carries a panorama run on its own thread and gives the shooting code its basic moves. The public
 * object and the thread share one state block: start() launches State::run(), which calls
 * shoot_panorama(), turns any exception into a text, reports it to the hub and only then sets the
 * ended event. Axis calls pick an axis by name, submit a job to its link and block in wait(),
 * which watches the cancel flag. The mutex guards the folder and session, which other threads may
 * ask for during the run.
 */
#include "app/panorama/pano_run.h"

#include <cmath>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/run_waits.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/small_jobs.h"
#include "app/panorama/pano_run_state.h"
#include "capture/errors.h"

namespace pivotta {

// ---------------------------------------------------------------- the object

PanoRun::PanoRun(std::shared_ptr<BridgeSink> bridge, PanoPlan plan, RunAxes axes,
                 std::shared_ptr<capture::CameraEngine> engine, std::vector<Shot> shots,
                 std::optional<ResumeRecord> resume, ClockRef clock)
    : state_(std::make_shared<State>()) {
  // Hub and clock are refused when null before anything is stored: run() reports through the one,
  // and sleep() and join_for() dereference the other.
  if (!bridge) throw ValueError("A panorama run needs a signal hub");
  if (!clock) throw ValueError("A panorama run needs a clock");
  state_->bridge = std::move(bridge);
  state_->plan = std::move(plan);
  state_->axes = std::move(axes);
  state_->engine = std::move(engine);
  state_->shots = std::move(shots);
  state_->resume = std::move(resume);
  state_->clock = std::move(clock);
  // This callback holds a bare pointer to the state; the thread body in start() holds a shared
  // one, which keeps the state alive while the body runs.
  thread_ = std::make_unique<RunThread>(state_->ended, [state = state_.get()] { state->cancel_ = true; });
}

std::shared_ptr<PanoRun> PanoRun::resuming(std::shared_ptr<BridgeSink> bridge, ResumeRecord resume, RunAxes axes,
                                           std::shared_ptr<capture::CameraEngine> engine, ClockRef clock) {
  auto run = std::make_shared<PanoRun>(std::move(bridge), PanoPlan{}, std::move(axes), std::move(engine),
                                       std::vector<Shot>{}, std::move(resume), std::move(clock));
  // The plan and shot list passed above are empty, so this flag must be set before start() for the
  // run to know its plan comes from the record.
  run->state_->plan_from_record = true;
  return run;
}

PanoRun::~PanoRun() = default;

void PanoRun::start() {
  thread_->start("pano", [state = state_] { state->run(); });
}

void PanoRun::cancel() { state_->cancel_ = true; }

bool PanoRun::cancelled() const { return state_->cancelled(); }

bool PanoRun::join_for(double seconds) { return thread_->join_for(*state_->clock, seconds); }

bool PanoRun::done() const { return state_->ended.is_set(); }

// Returns a copy taken under the lock; none until set_folder() has been called.
std::optional<std::filesystem::path> PanoRun::folder() const {
  std::lock_guard lock(state_->mutex_);
  return state_->folder_;
}

std::optional<RunFolder> PanoRun::session() const {
  std::lock_guard lock(state_->mutex_);
  return state_->session;
}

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
  // Building the text can itself throw, so a fixed text stands in. An empty text means
  // shoot_panorama() returned without an exception.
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
  // Set last and on every path, so once done() is true the pano_done call is already over.
  ended.set();
}

std::string PanoRun::State::done_text(const std::exception_ptr& error) const {
  return run_done_text(error, cancelled());
}

Json PanoRun::State::wait(const JobFuture& future) {
  return wait_run_job(future, [this] { return cancelled(); }, run_links(axes));
}

void PanoRun::State::sleep(double seconds) {
  pause_run(*clock, seconds, [this] { return cancelled(); });
}

namespace {

// An entry without a link counts as absent, so callers can use the link unchecked. The reference
// points into `axes`.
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
  // A missing or non-number position, such as null, gives none instead of a conversion error.
  const auto it = result.find("pos");
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Json PanoRun::State::go_to(const std::string& axis, double target, bool precise, double approach) {
  const RunAxis& a = axis_of(axes, axis);
  // Copied so that the job owns its axis name and needs nothing from this call's locals.
  const std::string sdk = a.sdk;
  return wait(a.link->submit("move " + axis, [sdk, target, precise, approach](ILink& link, UnitDevice& dev) {
    return job_goto(link, dev, sdk, target, precise, {.approach = approach});
  }));
}

void PanoRun::State::say(Json fields) { bridge->pano_progress(fields); }

// The result changes type: the number 0 for an empty epoch, otherwise the epoch as a string.
Json PanoRun::State::yaw_epoch() const {
  const std::string epoch = axis_of(axes, "YAW").link->epoch();
  return epoch.empty() ? Json(0) : Json(epoch);
}

}  // namespace pivotta
