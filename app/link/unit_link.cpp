// UnitLink: construction, identity, the jog input, roles, the queued commands,
// STOP, quit and the end.

#include "app/link/unit_link.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/identity.h"
#include "app/core/palette.h"
#include "app/core/text_case.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// Links made so far in this run of the program; each constructor adds one.
std::atomic<std::int64_t> epochs{0};

// Called from the initialiser list, because session_ reads the clock there; a test in the
// constructor's body would come too late.
const ClockRef& checked(const ClockRef& clock) {
  if (!clock) throw ValueError("a unit link needs a clock");
  return clock;
}

std::string thread_name_of(const ScanRow& unit) {
  return "link-" + (unit.id.empty() ? std::string("?") : unit.id);
}

// Answers a shared null for a missing key, so callers need no branch of their own. Otherwise the
// reference points into map and is good only as long as map is.
const Json& entry_of(const Json& map, const std::string& key) {
  static const Json none;
  if (!map.is_object()) return none;
  const auto it = map.find(key);
  return it == map.end() ? none : *it;
}

}  // namespace

// Members are initialised in the order the class declares them. unit_ and clock_ must stay ahead
// of mac_, session_ and thread_name_, which read the members because the unit parameter has
// already been moved from.
UnitLink::UnitLink(std::shared_ptr<UnitBackend> sdk, ScanRow unit, BridgeSink& bridge, std::string display,
                   ClockRef clock)
    : sdk_(std::move(sdk)),
      unit_(std::move(unit)),
      bridge_(bridge),
      clock_(checked(clock)),
      mac_(unit_.mac),
      epoch_(run_tag() + "." + std::to_string(++epochs)),
      session_(unit_.mac + "@" + daderuvid::pyfmt::fixed(clock_->wall(), 3)),
      thread_name_(thread_name_of(unit_)),
      display_(std::move(display)) {
  if (!sdk_) throw ValueError("a unit link needs a unit backend");
}

// ---------------------------------------------------------------- identity

std::string UnitLink::mac() const {
  return mac_;
}

std::string UnitLink::display() const {
  std::lock_guard lock(mutex_);
  return display_;
}

// Needs no lock, since the text is const from construction on.
std::string UnitLink::epoch() const {
  return epoch_;
}

std::string UnitLink::session() const {
  return session_;
}

// Returns a copy; a reference would be read after the lock is released, while set_connected may be
// replacing the record.
Json UnitLink::info() const {
  std::lock_guard lock(mutex_);
  return info_;
}

std::map<std::string, std::string> UnitLink::axes() const {
  std::lock_guard lock(mutex_);
  return axes_;
}

bool UnitLink::rig() const {
  std::lock_guard lock(mutex_);
  return rig_;
}

bool UnitLink::rig_tilt() const {
  std::lock_guard lock(mutex_);
  return rig_tilt_;
}

std::string UnitLink::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

bool UnitLink::mute() const {
  return mute_.load();
}

std::filesystem::path UnitLink::trace_dir() const {
  std::lock_guard lock(mutex_);
  return trace_dir_;
}

void UnitLink::set_trace_dir(std::filesystem::path folder) {
  std::lock_guard lock(mutex_);
  trace_dir_ = std::move(folder);
}

void UnitLink::set_connected(Json info, std::map<std::string, std::string> axes, bool rig, bool rig_tilt) {
  std::lock_guard lock(mutex_);
  info_ = std::move(info);
  axes_ = std::move(axes);
  rig_ = rig;
  rig_tilt_ = rig_tilt;
}

// ---------------------------------------------------------------- jog

void UnitLink::set_jog(const AxisSpeeds& speeds) {
  for (const auto& [sdk, speed] : speeds) {
    if (!std::isfinite(speed))
      throw std::invalid_argument("the jog speed of " + sdk + " is not a finite number");
  }
  // The copy is made before the lock and swapped in. Being declared first, it is destroyed after
  // the lock is released, so the old speeds are freed outside it too.
  AxisSpeeds copy = speeds;
  const double now = clock_->now();
  std::lock_guard lock(mutex_);
  jog_.swap(copy);
  jog_at_ = now;
}

void UnitLink::release() {
  AxisSpeeds none;
  const double now = clock_->now();
  std::lock_guard lock(mutex_);
  jog_.swap(none);
  jog_at_ = now;
}

JogReading UnitLink::jog_reading() const {
  // The clock is read before the lock, so a set_jog slipping in between can give a slightly
  // negative age: a reading at 10.00 against a stamp of 10.01 gives -0.01, which counts as fresh.
  const double now = clock_->now();
  std::lock_guard lock(mutex_);
  return {jog_, now - jog_at_};
}

// ---------------------------------------------------------------- roles

void UnitLink::set_roles(const std::map<std::string, std::string>& labels, const Json& profiles,
                         const std::string& display, const std::optional<Json>& taught) {
  std::vector<std::string> problems;
  {
    std::lock_guard lock(mutex_);
    // Everything is built first and put in place at the end, so a failure
    // leaves the roles as they were.
    std::map<std::string, ModelRef> models;
    for (const auto& [sdk, natural] : axes_) {
      auto model = std::make_shared<Model>(sdk, entry_of(profiles, sdk));
      const auto learned = carry_.find(sdk);
      // The new models start from the profile alone, so run-on learned on this connection has to
      // be put back or a change of roles would lose it. An empty side is skipped.
      if (learned != carry_.end()) {
        for (const double side : {1.0, -1.0}) {
          if (!learned->second[side].empty()) model->set_extra(side, learned->second[side]);
        }
      }
      models.emplace(sdk, std::move(model));
    }
    std::map<std::string, TaughtLimits> limits;
    if (taught && taught->is_object()) {
      for (const auto& [sdk, ref] : taught->items()) {
        const auto model = models.find(sdk);
        // A reference for an axis without a model is skipped, because its margin is computed from
        // that model.
        if (model == models.end()) continue;
        if (auto record = taught_limits(ref, *model->second)) limits.emplace(sdk, *record);
      }
    }
    labels_ = labels;
    models_ = std::move(models);
    display_ = display;
    guards_.clear();
    taught_ = std::move(limits);
    for (const auto& [sdk, model] : models_) {
      const std::string& problem = model->record_problem();
      // insert reports true only for a new pair of axis and text, so repeating set_roles does not
      // log the same problem again.
      if (!problem.empty() && problems_logged_.insert(sdk + "\n" + problem).second)
        problems.push_back(problem);
    }
  }
  // Logged after the lock is released: log() calls display(), which takes the same non-re-entrant
  // mutex and would deadlock inside the block above.
  for (const std::string& problem : problems) log(problem + ".", C_WARN);
}

std::string UnitLink::label_for(const std::string& sdk) const {
  {
    std::lock_guard lock(mutex_);
    const auto it = labels_.find(sdk);
    if (it != labels_.end()) return it->second;
  }
  return ascii_upper(sdk);
}

std::shared_ptr<Model> UnitLink::model_for(const std::string& sdk) const {
  {
    std::lock_guard lock(mutex_);
    const auto it = models_.find(sdk);
    if (it != models_.end()) return it->second;
  }
  // An unknown axis gets a fresh model that is not stored in models_, so anything learned into it
  // is lost to later calls.
  return std::make_shared<Model>(sdk);
}

std::optional<TaughtLimits> UnitLink::taught_for(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = taught_.find(sdk);
  if (it == taught_.end()) return std::nullopt;
  return it->second;
}

// ---------------------------------------------------------------- queued commands

void UnitLink::set_mute(bool muted) {
  // The flag changes at once, so mute() answers with the new wish while the buzzer command still
  // waits in the queue.
  mute_.store(muted);
  cmds_.push(BuzzerCommand{muted});
}

void UnitLink::clear(std::int64_t slot) {
  cmds_.push(ClearCommand{slot});
}

void UnitLink::clear_all() {
  cmds_.push(ClearAllCommand{});
}

void UnitLink::store(std::int64_t slot) {
  cmds_.push(StoreCommand{slot});
}

void UnitLink::go(std::int64_t slot, double speed, double accel) {
  cmds_.push(GoCommand{slot, speed, accel});
}

JobFuture UnitLink::submit(const std::string& name, Job job) {
  JobFuture future(clock_);
  std::string reason;
  {
    // The ended flag and the queue in one step: end() sets the flag under this
    // lock before it drains, so every job is either refused here or drained.
    std::lock_guard lock(mutex_);
    if (dead_.empty()) {
      cmds_.push(JobCommand{name, std::move(job), future});
      return future;
    }
    reason = dead_;
  }
  // For example, after end("radio lost") the job fails with "the unit disconnected (radio lost)".
  // The job is never queued, so the link's thread does not see it.
  future.refuse(std::make_exception_ptr(Abort("the unit disconnected (" + reason + ")")));
  return future;
}

// ---------------------------------------------------------------- STOP, quit, the end

void UnitLink::stop_all() {
  {
    std::lock_guard lock(mutex_);
    // jog_at_ can stay as it is, because empty speeds read as Inactive at any age.
    jog_.clear();
  }
  // Failed and reported with no lock held: on STOP this runs on the GUI thread,
  // where the hub calls its slots at once and a slot may call back into the link.
  for (Command& command : cmds_.drain()) {
    auto* job = std::get_if<JobCommand>(&command);
    if (job == nullptr) continue;
    // The hub is told only when set_exception answers true, which keeps the report in step with
    // the outcome the future took.
    if (job->future.set_exception(std::make_exception_ptr(Abort("stopped")))) {
      bridge_.job_done(mac_, job->name, Json{{"error", "stopped"}});
    }
  }
  // Raised after the drain, so whoever wakes on it finds the records queued before STOP already
  // gone.
  stop_evt_.set();
}

void UnitLink::quit() {
  stop_all();
  quit_evt_.set();
}

bool UnitLink::quitting() const {
  return quit_evt_.is_set();
}

bool UnitLink::stop_requested() const {
  // Asking both signals means that a link told to quit keeps answering yes, whatever happens to
  // the stop signal.
  return stop_evt_.is_set() || quit_evt_.is_set();
}

void UnitLink::end(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    // An empty dead_ means the link is alive, so an empty reason must be replaced by some text or
    // submit would go on accepting jobs.
    if (dead_.empty()) dead_ = reason.empty() ? std::string("disconnected") : reason;
  }
  // Called outside the block above because stop_all takes the same mutex.
  stop_all();
}

// ---------------------------------------------------------------- reports

void UnitLink::tune_step(const std::string& text) {
  bridge_.tune_step(mac_, text);
}

// Takes the link's mutex through display(), so it must not be called with that mutex held.
void UnitLink::log(const std::string& msg, std::string_view colour) {
  bridge_.log(display() + ": " + msg, std::string(colour));
}

bool UnitLink::status_paused() const {
  return status_paused_;
}

void UnitLink::set_status_paused(bool paused) {
  status_paused_ = paused;
}

// Read and written without a lock, so it belongs to the link's own thread and the jobs running
// there; a call from another thread would be a data race.
std::optional<PoseEstimate> UnitLink::last_estimate() const {
  return last_estimate_;
}

void UnitLink::set_last_estimate(const PoseEstimate& estimate) {
  last_estimate_ = estimate;
}

}  // namespace pivotta
