/*
 * Runs a turntable capture on a worker thread and gives the GUI thread a handle on it. The handle
 * and the thread share one State: run() wraps the sequence, turns any exception into the closing
 * text and reports the end once. The sequence moves axes by submitting jobs to their links and
 * waiting for them with a STOP test. Each TURN reading is kept with its link's epoch, so that a
 * later run can tell whether the start angle still holds in its own connection. The folder,
 * session and resume state are read under the mutex.
 */
#include "app/runs/capture_run.h"

#include <cmath>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/run_waits.h"
#include "app/core/time_text.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/small_jobs.h"
#include "app/motion/axis_model.h"
#include "app/runs/capture_run_state.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

// ---------------------------------------------------------------- the object

CaptureRun::CaptureRun(std::shared_ptr<BridgeSink> bridge, Json plan, RunAxes axes,
                       std::shared_ptr<capture::CameraEngine> engine, std::optional<ResumeState> resume,
                       bool only_return, ClockRef clock)
    : state_(std::make_shared<State>()) {
  if (!bridge) throw ValueError("A turntable capture needs a signal hub");
  if (!clock) throw ValueError("A turntable capture needs a clock");
  bool turn = false;
  // A TURN entry with a null link does not count, the same test has_axis and axis make.
  for (const auto& [name, axis] : axes) turn = turn || (name == "TURN" && axis.link);
  if (!turn) throw ValueError("A turntable capture needs the TURN axis");
  state_->bridge = std::move(bridge);
  state_->plan = plan.is_object() ? std::move(plan) : Json::object();
  state_->axes = std::move(axes);
  state_->engine = std::move(engine);
  state_->only_return = only_return;
  state_->clock = std::move(clock);
  if (resume && !resume->empty()) {
    state_->resume_from_ = *resume;
    // state() thus answers with the carried-on capture from the outset, so a run that fails before
    // the sequence writes its own state can still be resumed.
    state_->st_ = *resume;
  }
  // The callback may hold a plain pointer: thread_ is destroyed before state_, so the State is
  // still there whenever the RunThread calls it.
  thread_ = std::make_unique<RunThread>(state_->ended, [state = state_.get()] {
    state->cancel_ = true;
    state->resume_.set();
  });
}

CaptureRun::~CaptureRun() = default;

void CaptureRun::start() {
  // The thread's function shares ownership of the State, which therefore lives until run() has
  // returned.
  thread_->start("capture", [state = state_] { state->run(); });
}

void CaptureRun::cancel() {
  // The cancel first, so a pause woken by the resume already sees it.
  state_->cancel_ = true;
  state_->resume_.set();
}

void CaptureRun::resume() { state_->resume_.set(); }

bool CaptureRun::cancelled() const { return state_->cancelled(); }

bool CaptureRun::paused() const { return state_->paused_.load(); }

bool CaptureRun::join_for(double seconds) { return thread_->join_for(*state_->clock, seconds); }

bool CaptureRun::done() const { return state_->ended.is_set(); }

std::optional<std::filesystem::path> CaptureRun::folder() const {
  std::lock_guard lock(state_->mutex_);
  return state_->folder_;
}

std::optional<RunFolder> CaptureRun::session() const {
  std::lock_guard lock(state_->mutex_);
  return state_->session;
}

ResumeState CaptureRun::state() const {
  std::lock_guard lock(state_->mutex_);
  return state_->st_;
}

// Needs no lock: the plan is set in the constructor and only read afterwards.
const Json& CaptureRun::plan() const { return state_->plan; }

bool CaptureRun::only_return() const { return state_->only_return; }

std::optional<ResumeState> CaptureRun::resume_from() const {
  std::lock_guard lock(state_->mutex_);
  return state_->resume_from_;
}

// ---------------------------------------------------------------- the thread

std::filesystem::path CaptureRun::State::folder() const {
  std::lock_guard lock(mutex_);
  return folder_.value_or(std::filesystem::path());
}

void CaptureRun::State::set_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::string CaptureRun::State::now_text() const { return local_time_text(clock->wall(), ISO_FORMAT); }

void CaptureRun::State::run() {
  std::string text;
  // Making the text can itself throw; a fixed text then stands in, so that run_done is still sent
  // and ended is still set.
  const auto ended_by = [this](const std::exception_ptr& error) {
    try {
      return run_done_text(error, cancelled());
    } catch (...) {
      return std::string("RuntimeError: unknown error");
    }
  };
  try {
    sequence();
  } catch (...) {
    text = ended_by(std::current_exception());
    // The state names a folder that is gone, or another one now: nothing to
    // carry on there, and a RESUME would make it again under the old name.
    if (session && !session->here()) edit([](ResumeState& s) { s = ResumeState{}; });
  }
  // Cleared before run_done, so whoever handles that report does not find the run still paused.
  paused_ = false;
  try {
    bridge->run_done(text);
  } catch (...) {
    // a hub that fails cannot be told either
  }
  // Set last: done() must not turn true before run_done has been tried.
  ended.set();
}

Json CaptureRun::State::wait(const JobFuture& future) {
  return wait_run_job(future, [this] { return cancelled(); }, run_links(axes));
}

void CaptureRun::State::sleep(double seconds) {
  pause_run(*clock, seconds, [this] { return cancelled(); });
}

void CaptureRun::State::pause(const std::string& text) {
  // Drops a CONTINUE pressed before this pause. A STOP whose wake-up is cleared here is not lost,
  // as the wait tests cancelled() too.
  resume_.clear();
  // Set before the report, so a CONTINUE button driven by run_pause finds paused() already true.
  paused_ = true;
  bridge->run_pause(text);
  try {
    await_continue(*clock, resume_, [this] { return cancelled(); });
  } catch (...) {
    paused_ = false;
    throw;
  }
  paused_ = false;
}

void CaptureRun::State::progress(Json fields) { bridge->run_progress(fields.is_null() ? Json::object() : fields); }

// ---------------------------------------------------------------- positioning

bool CaptureRun::State::has_axis(const std::string& logical) const {
  for (const auto& [name, a] : axes) {
    if (name == logical && a.link) return true;
  }
  return false;
}

const RunAxis& CaptureRun::State::axis(const std::string& logical) const {
  for (const auto& [name, a] : axes) {
    if (name == logical && a.link) return a;
  }
  throw KeyError("The turntable capture has no " + logical + " axis");
}

std::optional<double> CaptureRun::State::where(const std::string& logical) {
  const RunAxis& a = axis(logical);
  const std::string sdk = a.sdk;
  // The job gets its own copy of the axis name, so it does not depend on this call's locals if the
  // wait ends early.
  const Json result =
      wait(a.link->submit("where", [sdk](ILink& link, UnitDevice& dev) { return job_where(link, dev, sdk); }));
  const auto it = result.find("pos");
  if (it == result.end() || !it->is_number()) return std::nullopt;
  const double pos = it->get<double>();
  // The angle is kept with the epoch it was read in; rebase_turn needs the pair to judge whether
  // the two frames are the same.
  if (logical == "TURN") turn_seen = std::pair(pos, a.link->epoch());
  return pos;
}

void CaptureRun::State::note_turn() {
  // Without a reading in this run the state keeps the angle and epoch it has.
  if (!turn_seen) return;
  edit([this](ResumeState& s) {
    s.turn_last = turn_seen->first;
    s.turn_epoch = turn_seen->second;
  });
}

std::optional<double> CaptureRun::State::rebase_turn(const ResumeState& res) {
  if (!res.turn0) return std::nullopt;
  if (!res.turn_last || !has_axis("TURN")) return res.turn0;
  // The same epoch means the same angle frame, so the start angle holds as it is and no reading is
  // needed.
  if (res.turn_epoch && *res.turn_epoch == axis("TURN").link->epoch()) return res.turn0;
  const std::optional<double> now = where("TURN");
  if (!now) return res.turn0;
  // Less than half a turn since the last reading: the frames differ by whole
  // turns; an exact half goes to the even count (the default rounding mode).
  const double k = std::nearbyint((*now - *res.turn_last) / 360.0);
  // With turn0 10, a last reading of 350 and -8 now, k is nearbyint(-0.99) = -1 and the start
  // becomes -350. The way back is then 342 degrees, close to the 340 it was before, not 18 the
  // other way.
  return *res.turn0 + 360.0 * k;
}

Json CaptureRun::State::go_to(const std::string& logical, double target, bool precise, double approach) {
  const RunAxis& a = axis(logical);
  const std::string sdk = a.sdk;
  Json result = wait(a.link->submit("move " + logical, [sdk, target, precise, approach](ILink& link, UnitDevice& dev) {
    return job_goto(link, dev, sdk, target, precise, {.approach = approach});
  }));
  if (logical == "TURN") {
    // The target stands in when the job gives no numeric final angle, so the resume state still
    // follows the move.
    double seen = target;
    if (result.is_object()) {
      const auto f = result.find("final");
      if (f != result.end() && f->is_number()) seen = f->get<double>();
    }
    turn_seen = std::pair(seen, a.link->epoch());
  }
  return result;
}

// The link's model for the axis goes before the general axis table.
double CaptureRun::State::axis_eps(const std::string& logical) const {
  const RunAxis& a = axis(logical);
  if (const std::shared_ptr<Model> model = a.link->model_for(a.sdk)) return model->spec.eps;
  return sdk_axis(a.sdk).eps;
}

// Without a model this is 0, which leaves the sequence's tolerance at twice axis_eps.
double CaptureRun::State::axis_err_max(const std::string& logical) const {
  const RunAxis& a = axis(logical);
  if (const std::shared_ptr<Model> model = a.link->model_for(a.sdk)) return model->err_max;
  return 0.0;
}

Json CaptureRun::State::go_to_if_needed(const std::string& logical, double target, bool precise,
                                        std::optional<double> tol, double approach) {
  const std::optional<double> now = where(logical);
  const double within = tol ? *tol : 2.0 * axis_eps(logical);
  if (now && std::fabs(*now - target) <= within) {
    // Has the keys the sequence reads from a real move. "skipped" also spares a fast run the
    // second reading after settling. With an eps of 0.05 and a target of 30, a reading of 30.08
    // lies within 0.1 and is returned with error 0.08.
    return Json{{"final", r3(*now)}, {"error", r3(*now - target)}, {"seconds", 0.0}, {"skipped", true}};
  }
  return go_to(logical, target, precise, approach);
}

// The axes go back one after another, turntable first; an exception on one leaves those after it
// where they are. A tilt or slider without a start value or a link is passed over.
void CaptureRun::State::return_to_start(std::optional<double> turn0, std::optional<double> tilt0,
                                        std::optional<double> slide0) {
  const std::optional<double> now = where("TURN");
  // Angles are compared unwrapped: from a start of 0, a reading of 1080 means three whole turns
  // back, although the object faces the same way. Without a start angle or a reading the turntable
  // is not moved.
  if (turn0 && now && std::fabs(*now - *turn0) > RETURN_MIN_DEG) {
    const double back = std::fabs(*now - *turn0);
    bridge->log("Returning to the start: the turntable turns back " + pyfmt::fixed(back, 0) + "° the way it came.",
                "");
    progress(Json{{"phase", "return"}, {"text", "Returning to the start: turntable"}});
    const RunAxis& a = axis("TURN");
    const std::string sdk = a.sdk;
    const double target = *turn0;
    wait(a.link->submit("return TURN", [sdk, target](ILink& link, UnitDevice& dev) {
      return job_turn_back(link, dev, sdk, target);
    }));
    where("TURN");
  }
  if (tilt0 && has_axis("TILT")) {
    progress(Json{{"phase", "return"}, {"text", "Returning to the start: tilt"}});
    go_to_if_needed("TILT", *tilt0, true);
  }
  if (slide0 && has_axis("SLIDE")) {
    progress(Json{{"phase", "return"}, {"text", "Returning to the start: slider"}});
    go_to_if_needed("SLIDE", *slide0, true);
  }
}

}  // namespace pivotta
