/*
 * Runs one motion job on its own thread and gives the caller a handle to start, stop and watch it.
 * MotionRun only forwards to a MotionRunState that it shares with the thread. There run() sets the
 * position ranges on the links, run_body() picks the routine from the mode name and turns its
 * ending into one text for the hub, and then the ranges are removed and `ended` is set. The
 * routines report failure by throwing; the links are halted unless a cancel caused the ending.
 * Helpers such as wait() and say() serve the routines of all modes.
 */
#include "app/keyframes/motion_run.h"

#include <algorithm>
#include <cmath>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/run_waits.h"
#include "app/core/time_text.h"
#include "app/jobs/small_jobs.h"
#include "app/keyframes/motion_run_state.h"
#include "capture/errors.h"

namespace pivotta {

// ---------------------------------------------------------------- the object

struct MotionRun::Thread {
  // The cancel hook refers to the state without owning it, so the state has to outlive this
  // object.
  explicit Thread(MotionRunState& state) : thread(state.ended, [&state] { state.cancel(); }) {}
  RunThread thread;
};

// state_ has to be initialised before thread_, which dereferences it.
MotionRun::MotionRun(std::shared_ptr<BridgeSink> bridge, std::string mode, Json plan, MotionAxes axes, MotionKeys keys,
                     std::shared_ptr<capture::CameraEngine> engine, std::optional<AxisValues> pose,
                     std::optional<AxisValues> approach, ClockRef clock)
    : state_(std::make_shared<MotionRunState>(std::move(bridge), std::move(mode), std::move(plan), std::move(axes),
                                              std::move(keys), std::move(engine), std::move(pose),
                                              std::move(approach), std::move(clock))),
      thread_(std::make_unique<Thread>(*state_)) {}

// Defined here because the unique_ptr needs the complete Thread type to destroy it.
MotionRun::~MotionRun() = default;

void MotionRun::start() {
  // The lambda holds its own share of the state, so the state lives until run() has returned,
  // whatever becomes of the handle.
  thread_->thread.start("motion", [state = state_] { state->run(); });
}

void MotionRun::cancel() { state_->cancel(); }
void MotionRun::resume() { state_->resume(); }
bool MotionRun::cancelled() const { return state_->cancelled(); }
bool MotionRun::paused() const { return state_->paused_.load(); }
bool MotionRun::join_for(double seconds) { return thread_->thread.join_for(*state_->clock, seconds); }
bool MotionRun::done() const { return state_->ended.is_set(); }
const std::string& MotionRun::mode() const { return state_->mode; }
std::optional<std::filesystem::path> MotionRun::folder() const { return state_->folder(); }

std::optional<RunFolder> MotionRun::session() const { return state_->noted_session(); }

// ---------------------------------------------------------------- the state

bool json_true(const Json& record, const char* key) {
  // Strict on purpose of the callers' checks: a missing key, a 1 or the text "true" all count as
  // false, so an incomplete answer from a job is never taken as success.
  if (!record.is_object()) return false;
  const auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::string json_text(const Json& record, const char* key) {
  // Missing, null and non-text values all become an empty string, so callers need only test
  // empty().
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

MotionRunState::MotionRunState(std::shared_ptr<BridgeSink> bridge_, std::string mode_, Json plan_, MotionAxes axes_,
                               MotionKeys keys_, std::shared_ptr<capture::CameraEngine> engine_,
                               std::optional<AxisValues> pose_, std::optional<AxisValues> approach_, ClockRef clock_)
    : bridge(std::move(bridge_)),
      mode(std::move(mode_)),
      plan(plan_.is_object() ? std::move(plan_) : Json::object()),
      axes(std::move(axes_)),
      keys(std::move(keys_)),
      engine(std::move(engine_)),
      pose(std::move(pose_)),
      approach(approach_.value_or(AxisValues{})),
      clock(std::move(clock_)) {
  // The routines use the hub, the clock and every link without testing them, so a null one is
  // refused here, before a thread exists. The engine may be null, and a plan that is not an object
  // has already become an empty one.
  if (!bridge) throw ValueError("A motion run needs a signal hub");
  if (!clock) throw ValueError("A motion run needs a clock");
  for (const auto& [name, a] : axes) {
    if (!a.link) throw ValueError("A motion run needs the unit link of " + name);
  }
}

void MotionRunState::say(Json fields) const {
  try {
    bridge->motion_progress(fields);
  } catch (...) {
    // a hub that fails cannot be told either; the run goes on
  }
}

std::vector<std::shared_ptr<ILink>> MotionRunState::links() const {
  // One entry per axis, so a unit with several axes can appear more than once.
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [name, a] : axes) out.push_back(a.link);
  return out;
}

const MotionAxis* MotionRunState::axis(std::string_view name) const {
  for (const auto& [n, a] : axes) {
    if (n == name) return &a;
  }
  return nullptr;
}

RunResults MotionRunState::wait(const RunFutures& futs) const {
  RunResults out;
  const std::vector<std::shared_ptr<ILink>> halt = links();
  // Results come back in the order of submission under the same names. Each wait is handed the
  // links of the whole run, not just that of its own job. If one wait throws, the remaining
  // futures are not waited for here.
  for (const auto& [key, future] : futs) {
    out.emplace_back(key, wait_run_job(future, [this] { return cancelled(); }, halt));
  }
  return out;
}

void MotionRunState::sleep(double seconds) const {
  pause_run(*clock, seconds, [this] { return cancelled(); });
}

std::string MotionRunState::now_iso() const { return local_time_text(clock->wall(), ISO_FORMAT); }

// Gives each axis the lowest and highest value it has in the keys and in the single target pose.
// Keys at -10 and 35 with a pose of 50 give the range -10 to 50. Values that are not finite are
// dropped, and an axis left with none gets no entry.
std::vector<EnvelopeEntry> MotionRunState::key_envelope() const {
  std::vector<EnvelopeEntry> out;
  for (const auto& [name, a] : axes) {
    std::vector<double> values;
    for (const MotionKey& k : keys) {
      if (const std::optional<double> v = k.value(name); v && std::isfinite(*v)) values.push_back(*v);
    }
    if (pose) {
      if (const double* p = pose->find(name); p && std::isfinite(*p)) values.push_back(*p);
    }
    if (values.empty()) continue;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    out.push_back({a.link, a.sdk, Limits{*lo, *hi}});
  }
  return out;
}

// ---------------------------------------------------------------- the thread

void MotionRunState::run() {
  // Declared outside the try block because the same list is needed after the run to take the
  // ranges off again.
  std::vector<EnvelopeEntry> envelope;
  try {
    envelope = key_envelope();
    for (const EnvelopeEntry& e : envelope) e.link->set_motion_env(e.sdk, e.range);
  } catch (...) {
    // a link that cannot take the envelope leaves its precise moves at its own limits
  }
  run_body();
  // Each link has its own try block, so one that fails does not keep the others from being
  // cleared.
  for (const EnvelopeEntry& e : envelope) {
    try {
      e.link->set_motion_env(e.sdk, std::nullopt);
    } catch (...) {
      // removing the entry from a link that failed leaves nothing to undo
    }
  }
  // Set last, so whoever sees done() return true finds the final text already sent and the ranges
  // already dealt with.
  ended.set();
}

namespace {

using ModeEntry = void (MotionRunState::*)();

struct ModeRow {
  std::string_view mode;
  ModeEntry entry;
};

// Names are compared exactly with the mode given to the constructor; a new mode needs a row here
// and a member function without arguments.
constexpr ModeRow MODES[] = {
    {"goto", &MotionRunState::run_goto},
    {"timelapse", &MotionRunState::run_timelapse},
    {"stopmotion", &MotionRunState::run_stopmotion},
    {"realtime", &MotionRunState::run_realtime},
    {"preview", &MotionRunState::run_preview},
    {"ctimelapse", &MotionRunState::run_ctimelapse},
};

// Whether the ending of `error` leaves the links to the STOP that ended it.
bool stopped_by_cancel(const std::exception_ptr& error, bool cancelled) {
  // Both conditions count: a cancel must have been asked for and the error must be one of the two
  // stopping kinds. A different failure that arrives during a cancel still gets the links halted.
  if (!cancelled) return false;
  try {
    std::rethrow_exception(error);
  } catch (const capture::CaptureCancelled&) {
    return true;
  } catch (const Abort&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void MotionRunState::run_body() {
  // Stays empty when the routine returns normally, so an empty text is how the hub learns of
  // success.
  std::string text;
  try {
    // Inside the try block, so a failure here is reported and halts the links just like one in the
    // routine itself.
    align_turns();
    const ModeRow* row = nullptr;
    for (const ModeRow& m : MODES) {
      if (m.mode == mode) row = &m;
    }
    // An unknown mode takes the same path as any other failure and ends in motion_done with its
    // message.
    if (!row) throw ValueError("A motion run has no mode \"" + mode + "\"");
    (this->*(row->entry))();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Read once, so the text and the decision to halt rest on the same answer even if a cancel
    // arrives in between.
    const bool was_cancelled = cancelled();
    try {
      text = run_done_text(error, was_cancelled);
    } catch (...) {
      text = "RuntimeError: unknown error";
    }
    if (!stopped_by_cancel(error, was_cancelled)) halt_links(links());
  }
  try {
    bridge->motion_done(text);
  } catch (...) {
    // a hub that fails cannot be told either
  }
}

void MotionRunState::run_goto() {
  say(Json{{"text", "Moving to the key"}});
  // Without a pose an empty set of values is passed, which names no axis to move.
  pose_goto(pose.value_or(AxisValues{}), approach);
}

}  // namespace pivotta
