/*
 * Acts as a unit link in memory: it records calls, answers readers from a script and keeps
 * accepted jobs in a list that only grows. A job's future is settled by the test, through settle,
 * fail or run, or by the serving thread, which walks the list with next_ as far as catch_up() has
 * released it. The emit functions that change the link's state do so before they call the hub from
 * a short-lived thread. One mutex guards the script, the jobs and the flags; it is not recursive,
 * so jobs, hub calls and the worker's start run with it released.
 */
#include "tests/support/app/scripted_link.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/abort.h"
#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/text_case.h"
#include "app/core/unit_device.h"
#include "app/core/worker_set.h"
#include "app/link/travel.h"
#include "app/motion/axis_model.h"
#include "daderuvid/concurrency.h"

namespace pivotta::testing {

namespace {

// Set on every serving thread: a job that moves the clock runs the clock's
// hook there, and a catch_up from it must not wait for any link's thread.
thread_local bool on_serving_thread = false;

// Returns a copy, so a reader can use the value after it has released mutex_. An empty optional
// means no entry; an entry that holds an empty string or a null pointer still counts as found.
template <class K, class V>
std::optional<V> find(const std::map<K, V>& map, const K& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// An absent value is recorded as null, so the arguments after it keep their places in the array.
Json optional_json(std::optional<double> value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The thread a held link keeps running in the worker set until it ends.
struct HeldThread {
  // Shared by the link and its worker: the worker's closure owns a reference, so the signal
  // outlives a link destroyed before the worker has woken.
  daderuvid::Signal end;
};

ScriptedLink::ScriptedLink(ClockRef clock) : clock_(std::move(clock)) {
  if (!clock_) throw ValueError("a scripted link needs a clock");
}

// ending_ is set under the lock so that the serving thread cannot miss it between testing its
// condition and going to sleep. The join waits for a job already running; jobs not yet taken keep
// their futures as they are.
ScriptedLink::~ScriptedLink() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  idle_.notify_all();
  if (thread_.joinable()) thread_.join();
  // A held worker thread is let go with its link.
  if (held_) held_->end.set();
}

// Const, with a mutable log_, so that const readers can record themselves too. The methods here
// call it before they take mutex_.
void ScriptedLink::note(std::string method, Json args) const {
  log_.note(std::move(method), std::move(args));
}

std::vector<LinkCall> ScriptedLink::calls() const {
  return log_.calls();
}

std::vector<LinkCall> ScriptedLink::calls(const std::string& method) const {
  return log_.calls(method);
}

std::size_t ScriptedLink::count(const std::string& method) const {
  return log_.count(method);
}

std::vector<SubmittedJob> ScriptedLink::jobs() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

std::vector<std::string> ScriptedLink::job_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(jobs_.size());
  for (const SubmittedJob& j : jobs_) out.push_back(j.name);
  return out;
}

std::size_t ScriptedLink::job_count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(jobs_.begin(), jobs_.end(), [&](const SubmittedJob& j) { return j.name == name; }));
}

// Hands out a copy, because a later submit may reallocate jobs_. Settling the copy's future is
// meant to reach the one the submitter holds.
std::optional<SubmittedJob> ScriptedLink::job_at(std::size_t i) const {
  std::lock_guard lock(mutex_);
  if (i >= jobs_.size()) return std::nullopt;
  return jobs_[i];
}

// False when there is no job `i`; otherwise the answer is the future's own.
bool ScriptedLink::settle(std::size_t i, Json result) {
  const auto job = job_at(i);
  return job && job->future.set_result(std::move(result));
}

bool ScriptedLink::fail(std::size_t i, std::exception_ptr error) {
  const auto job = job_at(i);
  return job && job->future.set_exception(std::move(error));
}

// The job runs on the calling thread with mutex_ free, since it may call back into this link. What
// it throws goes to the future, not to the caller.
bool ScriptedLink::run(std::size_t i, UnitDevice& dev) {
  const auto job = job_at(i);
  if (!job) return false;
  try {
    return job->future.set_result(job->job(*this, dev));
  } catch (...) {
    return job->future.set_exception(std::current_exception());
  }
}

// Jobs accepted earlier stay in the list and can still be settled or served. A second call
// replaces the reason.
void ScriptedLink::die(const std::string& reason) {
  std::lock_guard lock(mutex_);
  dead_ = reason;
}

void ScriptedLink::set_stop_requested(bool requested) {
  std::lock_guard lock(mutex_);
  stop_requested_ = requested;
}

// ---------------------------------------------------------------- serving

void ScriptedLink::serve(std::shared_ptr<UnitDevice> dev, ServeOptions options) {
  if (!dev) throw ValueError("a serving link needs a unit device");
  std::lock_guard lock(mutex_);
  if (serving_) throw RuntimeError("the scripted link is serving already");
  serving_ = options;
  thread_ = std::thread([this, dev = std::move(dev)]() mutable { serve_jobs(std::move(dev)); });
}

// Looks at the next job alone, so one that is not due yet holds back those behind it. With a delay
// of 0.5, a job submitted at 10.0 is due at 10.5: released_ at 10.4 leaves it waiting, 10.5 lets
// it run.
bool ScriptedLink::job_ready() const {
  return next_ < jobs_.size() && jobs_[next_].due <= released_;
}

void ScriptedLink::catch_up() {
  const double now = clock_->now();
  std::unique_lock lock(mutex_);
  if (!serving_ || on_serving_thread) return;
  // Does not move back: a caller that read an earlier time but got the lock later must not
  // withdraw what is already released.
  released_ = std::max(released_, now);
  wake_.notify_all();
  // Both tests are needed: between two released jobs running_ is false for a moment while the next
  // one is still to be taken.
  idle_.wait(lock, [&] { return ending_ || (!running_ && !job_ready()); });
}

void ScriptedLink::serve_jobs(std::shared_ptr<UnitDevice> dev) {
  on_serving_thread = true;
  for (;;) {
    std::optional<SubmittedJob> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || job_ready(); });
      if (ending_) return;
      // As a unit link's loop does before its next command: a STOP ends the
      // job it caught, not the jobs that come after it.
      if (!quitting_) stop_requested_ = false;
      // Copied, since submit may grow jobs_ while the job runs unlocked. next_ and running_ change
      // under the same lock, so catch_up cannot find the job neither waiting nor running.
      job = jobs_[next_++];
      running_ = true;
    }
    if (!job->future.done()) {
      try {
        job->future.set_result(job->job(*this, *dev));
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
          // The stop comes before the future fails, so whoever waits on the future resumes after
          // the attempt to stop the unit.
          dev->stop(1.0);
        } catch (...) {
          // the job's own failure is what the submitter hears of
        }
        job->future.set_exception(error);
      }
    }
    {
      std::lock_guard lock(mutex_);
      // Cleared after the future is settled, so the results are in place when catch_up returns.
      running_ = false;
    }
    idle_.notify_all();
  }
}

// ---------------------------------------------------------------- MoverLink

std::optional<double> ScriptedLink::unwrapped(const std::string& sdk, std::optional<double> raw) {
  note("unwrapped", Json::array({sdk, optional_json(raw)}));
  std::lock_guard lock(mutex_);
  // NaN or infinity must not enter the stored record, from which the next step continues; such a
  // reading is returned as it came.
  if (raw && serving_ && std::isfinite(*raw)) {
    const bool angular = is_sdk_axis(sdk) && sdk_axis(sdk).angular;
    const auto it = served_unwrap_.find(sdk);
    // The first reading of an axis starts without a record and each later one continues from the
    // last, so the result depends on the order of calls. These records are separate from
    // script_.unwrap, which unwrap_record() answers from.
    const UnwrapRecord next = unwrap_step(
        it == served_unwrap_.end() ? std::nullopt : std::optional<UnwrapRecord>(it->second), *raw, angular);
    served_unwrap_.insert_or_assign(sdk, next);
    return next.value;
  }
  if (raw) return raw;
  return find(script_.positions, sdk);
}

bool ScriptedLink::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stop_requested_;
}

void ScriptedLink::report_maybe(UnitDevice&) {
  note("report_maybe", Json::array());
}

void ScriptedLink::learn_carry(const std::string& sdk, double side, double speed,
                               std::optional<double> carried, Model&) {
  note("learn_carry", Json::array({sdk, side, speed, optional_json(carried)}));
}

void ScriptedLink::note_push(const std::string& sdk, double moved) {
  note("note_push", Json::array({sdk, moved}));
}

// ---------------------------------------------------------------- identity

#define PIVOTTA_SCRIPTED_FIELD(type, name) \
  type ScriptedLink::name() const {        \
    std::lock_guard lock(mutex_);          \
    return script_.name;                   \
  }
// Each use defines one reader that returns a copy made under the lock, so the caller's value does
// not change when the test edits the script.
PIVOTTA_SCRIPTED_FIELD(std::string, mac)
PIVOTTA_SCRIPTED_FIELD(std::string, display)
PIVOTTA_SCRIPTED_FIELD(std::string, epoch)
PIVOTTA_SCRIPTED_FIELD(std::string, session)
PIVOTTA_SCRIPTED_FIELD(Json, info)
PIVOTTA_SCRIPTED_FIELD(bool, rig)
PIVOTTA_SCRIPTED_FIELD(bool, rig_tilt)
PIVOTTA_SCRIPTED_FIELD(std::string, busy)
PIVOTTA_SCRIPTED_FIELD(bool, mute)
#undef PIVOTTA_SCRIPTED_FIELD

std::map<std::string, std::string> ScriptedLink::axes() const {
  // Written out because the comma in the map type would split it into two macro arguments.
  std::lock_guard lock(mutex_);
  return script_.axes;
}

// ---------------------------------------------------------------- jog, roles, commands

void ScriptedLink::set_jog(const AxisSpeeds& speeds) {
  Json map = Json::object();
  for (const auto& [axis, speed] : speeds) map[axis] = speed;
  note("set_jog", Json::array({map}));
}

void ScriptedLink::release() {
  note("release", Json::array());
}

// Recorded only: display() and label_for() go on answering from the script. A missing `taught`
// becomes null, so the record has four arguments either way.
void ScriptedLink::set_roles(const std::map<std::string, std::string>& labels, const Json& profiles,
                             const std::string& display, const std::optional<Json>& taught) {
  Json names = Json::object();
  for (const auto& [axis, label] : labels) names[axis] = label;
  note("set_roles", Json::array({names, profiles, display, taught ? *taught : Json(nullptr)}));
}

// Applied to the script as well as recorded, so mute() answers the new value.
void ScriptedLink::set_mute(bool muted) {
  note("set_mute", Json::array({muted}));
  std::lock_guard lock(mutex_);
  script_.mute = muted;
}
void ScriptedLink::clear(std::int64_t slot) {
  note("clear", Json::array({slot}));
}
void ScriptedLink::clear_all() {
  note("clear_all", Json::array());
}
void ScriptedLink::store(std::int64_t slot) {
  note("store", Json::array({slot}));
}
void ScriptedLink::go(std::int64_t slot, double speed, double accel) {
  note("go", Json::array({slot, speed, accel}));
}

JobFuture ScriptedLink::submit(const std::string& name, Job job) {
  // Recorded before the dead check, so count("submit") includes refused jobs while jobs() does
  // not.
  note("submit", Json::array({name}));
  JobFuture future(clock_);
  // Read before the lock is taken, so no call into the clock is made with mutex_ held.
  const double now = clock_->now();
  std::lock_guard lock(mutex_);
  if (dead_) {
    future.refuse(std::make_exception_ptr(Abort("the unit disconnected (" + *dead_ + ")")));
  } else {
    // A job submitted before serve() gets no delay: it is due from its submit time. Nothing wakes
    // the serving thread here; the next catch_up does.
    jobs_.push_back({name, std::move(job), future, now + (serving_ ? serving_->delay : 0.0)});
  }
  return future;
}

// ---------------------------------------------------------------- readers

std::optional<Limits> ScriptedLink::limits_for(const std::string& sdk, std::optional<double> margin) const {
  // The margin is recorded but not applied: the scripted limits come back unchanged.
  note("limits_for", Json::array({sdk, optional_json(margin)}));
  std::lock_guard lock(mutex_);
  return find(script_.limits, sdk);
}

std::optional<double> ScriptedLink::last_pos(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.positions, sdk);
}

std::optional<double> ScriptedLink::turned(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.turned, sdk);
}

std::optional<UnwindTarget> ScriptedLink::unwind_target(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.unwind, sdk);
}

std::optional<UnwrapRecord> ScriptedLink::unwrap_record(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.unwrap, sdk);
}

std::optional<TaughtLimits> ScriptedLink::taught_for(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.taught, sdk);
}

// An empty envelope removes the entry, so motion_env() then answers none; it is recorded as null.
void ScriptedLink::set_motion_env(const std::string& sdk, std::optional<Limits> envelope) {
  note("set_motion_env",
       Json::array({sdk, envelope ? Json::array({envelope->low, envelope->high}) : Json(nullptr)}));
  std::lock_guard lock(mutex_);
  if (envelope) {
    script_.motion_env.insert_or_assign(sdk, *envelope);
  } else {
    script_.motion_env.erase(sdk);
  }
}

std::optional<Limits> ScriptedLink::motion_env(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.motion_env, sdk);
}

std::string ScriptedLink::label_for(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  // A scripted label wins even when it is an empty string; the fallback is for an axis with no
  // entry.
  if (const auto label = find(script_.labels, sdk)) return *label;
  return ascii_upper(sdk);
}

std::shared_ptr<Model> ScriptedLink::model_for(const std::string& sdk) const {
  {
    std::lock_guard lock(mutex_);
    if (auto model = find(script_.models, sdk)) {
      // A null model in the script is treated like a missing entry, so callers always get a model
      // they can dereference.
      if (*model) return *model;
    }
  }
  // As a unit link: an untuned model, not kept, for an axis without one.
  return std::make_shared<Model>(sdk);
}

// ---------------------------------------------------------------- learned figures

void ScriptedLink::note_landing(const std::string& sdk, double error) {
  note("note_landing", Json::array({sdk, error}));
}
// Fixed at zero whatever learn_landing was told: the learning calls are recorded and change no
// answer of this link.
double ScriptedLink::lean(const std::string&, double) const {
  return 0.0;
}
void ScriptedLink::learn_landing(const std::string& sdk, double side, double error, Model&) {
  note("learn_landing", Json::array({sdk, side, error}));
}
double ScriptedLink::pushes(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.pushes, sdk).value_or(0.0);
}
// Both sides, 1 and -1, are present with empty maps, so a caller may look either up without a
// check.
std::map<int, std::map<double, double>> ScriptedLink::carry_extras(const std::string&) const {
  return {{1, {}}, {-1, {}}};
}
double ScriptedLink::pulse_gain(const std::string&, double) const {
  return 1.0;
}
void ScriptedLink::learn_pulse(const std::string& sdk, double side, double k_obs) {
  note("learn_pulse", Json::array({sdk, side, k_obs}));
}
std::map<int, double> ScriptedLink::pulse_gains(const std::string&) const {
  return {};
}
std::map<int, double> ScriptedLink::leans(const std::string&) const {
  return {};
}
void ScriptedLink::forget_lean(const std::optional<std::string>& sdk) {
  note("forget_lean", Json::array({sdk ? Json(*sdk) : Json(nullptr)}));
}
std::vector<double> ScriptedLink::landings(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return find(script_.landings, sdk).value_or(std::vector<double>{});
}

// ---------------------------------------------------------------- STOP and quit

void ScriptedLink::stop_all() {
  note("stop_all", Json::array());
  set_stop_requested(true);
}

// quitting_ makes the stop last: the serving thread clears stop_requested_ before each job unless
// the link is quitting. Both flags change under one lock, so no job can start between them and
// lose the stop.
void ScriptedLink::quit() {
  note("quit", Json::array());
  std::lock_guard lock(mutex_);
  stop_requested_ = true;
  quitting_ = true;
}

bool ScriptedLink::quitting() const {
  std::lock_guard lock(mutex_);
  return quitting_;
}

void ScriptedLink::tune_step(const std::string& text) {
  note("tune_step", Json::array({text}));
}

void ScriptedLink::log(const std::string& msg, std::string_view colour) {
  note("log", Json::array({msg, std::string(colour)}));
}

std::optional<double> ScriptedLink::card_hold() const {
  std::lock_guard lock(mutex_);
  return script_.card_hold;
}

// Not recorded, unlike most setters here; a test sees the change through card_hold().
void ScriptedLink::set_card_hold(std::optional<double> seconds) {
  std::lock_guard lock(mutex_);
  script_.card_hold = seconds;
}

// Needs no lock: clock_ is const and set in the constructor.
const ClockRef& ScriptedLink::clock() const {
  return clock_;
}

std::filesystem::path ScriptedLink::trace_dir() const {
  std::lock_guard lock(mutex_);
  return script_.trace_dir;
}

void ScriptedLink::set_trace_dir(std::filesystem::path folder) {
  note("set_trace_dir", Json::array({folder.string()}));
  std::lock_guard lock(mutex_);
  script_.trace_dir = std::move(folder);
}

// ---------------------------------------------------------------- the link's outcomes

void ScriptedLink::attach(std::shared_ptr<BridgeSink> hub) {
  std::lock_guard lock(mutex_);
  hub_ = std::move(hub);
}

// Has to come before start(), which reads workers_ once; a set handed in later gets no thread.
void ScriptedLink::hold_thread_in(std::shared_ptr<WorkerSet> workers) {
  std::lock_guard lock(mutex_);
  workers_ = std::move(workers);
}

// Recorded even when repeated, so count("start") may exceed the one start that takes effect.
// Without a worker set it just marks the link started.
void ScriptedLink::start() {
  note("start", Json::array());
  std::shared_ptr<WorkerSet> workers;
  std::shared_ptr<HeldThread> held;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    if (started_) return;  // a second start does nothing, as a link's
    started_ = true;
    workers = workers_;
    if (workers) {
      held_ = std::make_shared<HeldThread>();
      held = held_;
    }
    name = "link-" + script_.mac;
  }
  // Called with mutex_ free, on copies taken under it. The closure holds the signal and not the
  // link, so the worker does not depend on the link's lifetime.
  if (workers) workers->start(name, [held] { held->end.wait(std::nullopt); });
}

// Does nothing when no worker is held. It signals the worker and returns without waiting for it to
// finish.
void ScriptedLink::end_thread() {
  std::shared_ptr<HeldThread> held;
  {
    std::lock_guard lock(mutex_);
    held = held_;
  }
  if (held) held->end.set();
}

bool ScriptedLink::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

// The hub and mac are copied out first, so the hub's code may call this link's readers without a
// deadlock. `send` must not throw: an exception that leaves a std::thread's function ends the
// process.
void ScriptedLink::from_helper(const std::function<void(BridgeSink&, const std::string& mac)>& send) {
  std::shared_ptr<BridgeSink> hub;
  std::string mac;
  {
    std::lock_guard lock(mutex_);
    hub = hub_;
    mac = script_.mac;
  }
  if (!hub) throw RuntimeError("a scripted link emits only once attached to a hub");
  // Capturing by reference is sound because the join keeps this frame alive until the helper is
  // done.
  std::thread helper([&] { send(*hub, mac); });
  helper.join();
}

// The script is updated before the hub hears of it, so a receiver that asks the link at once gets
// the new values.
void ScriptedLink::emit_linked(const Json& info) {
  {
    std::lock_guard lock(mutex_);
    script_.info = info;
    // The axes are replaced, not merged: without an "axes" object in `info` the link ends up with
    // none. Entries that are not strings are skipped, so {"a": "pan", "b": 3} leaves just a.
    script_.axes.clear();
    if (const auto axes = info.find("axes"); axes != info.end() && axes->is_object()) {
      for (const auto& [sdk, natural] : axes->items()) {
        if (natural.is_string()) script_.axes[sdk] = natural.get<std::string>();
      }
    }
    script_.rig = info.value("rig", false);
    script_.rig_tilt = info.value("rig_tilt", false);
  }
  from_helper([&info](BridgeSink& hub, const std::string& mac) { hub.linked(mac, info); });
}

// The link is already dead, no longer quitting and its worker signalled when the hub is told, so a
// receiver that submits at once is refused. With no hub attached the RuntimeError comes after
// these changes.
void ScriptedLink::emit_link_failed(const std::string& error) {
  die(error);
  {
    std::lock_guard lock(mutex_);
    quitting_ = false;
  }
  end_thread();
  from_helper([&error](BridgeSink& hub, const std::string& mac) { hub.link_failed(mac, error); });
}

// Same order as emit_link_failed: the link's state first, then the hub.
void ScriptedLink::emit_unlinked(const std::string& reason) {
  die(reason);
  {
    std::lock_guard lock(mutex_);
    quitting_ = false;
  }
  end_thread();
  from_helper([&reason](BridgeSink& hub, const std::string& mac) { hub.unlinked(mac, reason); });
}

void ScriptedLink::emit_status(const Json& status) {
  from_helper([&status](BridgeSink& hub, const std::string& mac) { hub.status(mac, status); });
}

// Tells the hub alone; the future of a submitted job with this name is left as it is.
void ScriptedLink::emit_job_done(const std::string& name, const Json& result) {
  from_helper([&](BridgeSink& hub, const std::string& mac) { hub.job_done(mac, name, result); });
}

void ScriptedLink::emit_stored(std::int64_t slot, bool ok) {
  from_helper([&](BridgeSink& hub, const std::string& mac) { hub.stored(mac, slot, ok); });
}

void ScriptedLink::emit_move_done(std::int64_t slot, const std::string& error) {
  from_helper([&](BridgeSink& hub, const std::string& mac) { hub.move_done(mac, slot, error); });
}

bool ScriptedLink::status_paused() const {
  std::lock_guard lock(mutex_);
  return status_paused_;
}

// Sets and records the flag but holds nothing back: emit_status still sends while paused.
void ScriptedLink::set_status_paused(bool paused) {
  note("set_status_paused", Json::array({paused}));
  std::lock_guard lock(mutex_);
  status_paused_ = paused;
}

std::optional<PoseEstimate> ScriptedLink::last_estimate() const {
  std::lock_guard lock(mutex_);
  return last_estimate_;
}

void ScriptedLink::set_last_estimate(const PoseEstimate& estimate) {
  // Recorded as a nested array: 1.5 seconds for slot 3 at speed 20 and accel 40 gives [1.5, [3,
  // 20, 40]].
  note("set_last_estimate",
       Json::array({estimate.seconds, Json::array({estimate.slot, estimate.speed, estimate.accel})}));
  std::lock_guard lock(mutex_);
  last_estimate_ = estimate;
}

}  // namespace pivotta::testing
