// Status and position polling, the one-shot reads, and manual drive.

#include <utility>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

void log_debug(const std::string& what, const std::string& message) {
  DaderuvidLog::debug([&] { return what + ": " + message; });
}

void log_drive_unanswered(std::int64_t misses) {
  DaderuvidLog::info([&] {
    return std::to_string(misses) + " drive packets in a row went unanswered; they are sent without waiting from now on";
  });
}

// A tick that holds the session only while it runs.
template <class F>
std::function<void()> weak_tick(std::weak_ptr<DaderuvidSession> weak, F&& body) {
  // The tick keeps only a weak pointer because the session owns the worker that owns the tick; a
  // strong one would form a cycle and keep the session alive. Once the session is gone the tick
  // does nothing.
  return [weak = std::move(weak), body = std::forward<F>(body)] {
    if (auto session = weak.lock()) body(*session);
  };
}

}  // namespace

// ---------------------------------------------------------------- workers

void DaderuvidSession::stop_worker(std::shared_ptr<PeriodicWorker> DaderuvidSession::*field) {
  std::lock_guard lock(workers_mutex_);
  // Workers retired earlier whose thread has ended can go now without waiting.
  std::erase_if(retired_, [](const std::shared_ptr<PeriodicWorker>& w) { return w->stop(0.0); });
  // The field is emptied under the mutex, so the polling queries report false from here on, even
  // if the old thread is still finishing a tick.
  std::shared_ptr<PeriodicWorker> worker = std::exchange(this->*field, nullptr);
  if (!worker) return;
  // The stop does not wait, since poll and poll_position call this from their own worker's tick
  // and would be waiting for themselves. A worker not yet finished is kept in retired_ until a
  // later call finds it ended.
  if (!worker->stop(0.0)) retired_.push_back(std::move(worker));
}

void DaderuvidSession::stop_status_polling() { stop_worker(&DaderuvidSession::status_worker_); }
void DaderuvidSession::stop_position_polling() { stop_worker(&DaderuvidSession::position_worker_); }

bool DaderuvidSession::position_polling() const {
  std::lock_guard lock(workers_mutex_);
  return position_worker_ != nullptr && position_worker_->is_running();
}

bool DaderuvidSession::status_polling() const {
  std::lock_guard lock(workers_mutex_);
  return status_worker_ != nullptr && status_worker_->is_running();
}

void DaderuvidSession::start_status_polling() {
  assert_usable();
  // This replaces a running poller. stop_worker locks workers_mutex_ itself, so it runs before the
  // lock below is taken.
  stop_status_polling();
  {
    std::lock_guard lock(workers_mutex_);
    assert_usable();  // close() may have taken the workers meanwhile
    status_worker_ = std::make_shared<PeriodicWorker>(
        "status:" + device_->short_id(), config_.status_interval,
        weak_tick(weak_from_this(), [](DaderuvidSession& s) { s.poll(); }));
    // Creating and starting happen under one lock, so a concurrent stop cannot find a worker that
    // exists but has not been started.
    status_worker_->start();
  }
  DaderuvidLog::debug(
      [&] { return "status polling every " + pyfmt::fixed(config_.status_interval * 1000.0, 0) + " ms"; });
}

// The interval is in seconds: 0.25 is logged as 250 ms. Otherwise this follows the same steps as
// status polling.
void DaderuvidSession::start_position_polling(double interval) {
  assert_usable();
  stop_position_polling();
  {
    std::lock_guard lock(workers_mutex_);
    assert_usable();
    position_worker_ = std::make_shared<PeriodicWorker>(
        "position:" + device_->short_id(), interval,
        weak_tick(weak_from_this(), [](DaderuvidSession& s) { s.poll_position(); }));
    position_worker_->start();
  }
  DaderuvidLog::debug([&] { return "position polling every " + pyfmt::fixed(interval * 1000.0, 0) + " ms"; });
}

// ---------------------------------------------------------------- ticks

void DaderuvidSession::poll() {
  // A tick on a closed or disconnected session retires its own worker, so polling does not resume
  // by itself after a reconnect; it has to be started again.
  if (disposed_.load() || !is_connected()) {
    stop_status_polling();
    return;
  }
  // The tick is skipped, not postponed, when other work has the session or drive traffic makes a
  // status read needless. The next tick looks again.
  if (busy_with_others() || stick_brings_status()) return;
  try {
    send_internal(commands_->status_get(), std::nullopt, false, true);
  } catch (const SessionError& error) {
    // Other session errors are dropped here, because the next tick repeats the read anyway.
    if (error.failure() == SessionFailure::NOT_CONNECTED) stop_status_polling();
  }
}

void DaderuvidSession::poll_position() {
  if (disposed_.load() || !is_connected()) {
    stop_position_polling();
    return;
  }
  if (busy_with_others() || reads_held_.load() > 0) return;
  // The time stamp is shared with read_position_while_driving, so the two do not read back to
  // back. With a drive interval of 0.2 s, a tick less than 0.1 s after the last read is skipped.
  if (now() - last_position_read_.load() < config_.drive_position_interval / 2.0) return;
  // Stamping before the send makes a failed read count too, which keeps the spacing when the unit
  // does not answer.
  last_position_read_.store(now());
  try {
    send_internal(commands_->numeric_position_read(CommandSet::CURRENT_POSITION_INDEX), std::nullopt, false, true);
  } catch (const SessionError& error) {
    if (error.failure() == SessionFailure::NOT_CONNECTED) stop_position_polling();
  }
}

// ---------------------------------------------------------------- one-shot reads

void DaderuvidSession::refresh_status() { send(commands_->status_get()); }

void DaderuvidSession::read_position() { read_position_now(); }

void DaderuvidSession::read_position_now() {
  if (!position_readable_.load() || disposed_.load() || reads_held_.load() > 0) return;
  try {
    send(commands_->numeric_position_read(CommandSet::CURRENT_POSITION_INDEX));
  } catch (const SessionError& error) {
    switch (error.failure()) {
      case SessionFailure::UNSUPPORTED:
        // A refusal as unsupported is remembered, so later calls here and in
        // read_position_while_driving return before sending anything.
        position_readable_.store(false);
        return;
      case SessionFailure::TIMEOUT:
      case SessionFailure::NOT_CONNECTED:
      case SessionFailure::DISPOSED:
        // These failures say nothing lasting about the unit, so the old position simply stays
        // until another read succeeds.
        return;
      default:
        throw;
    }
  }
}

// Holds are counted and may overlap: with two alive the count is 2, and position reads resume only
// after both have ended. The shared pointer keeps the session alive as long as the hold.
DaderuvidSession::ReadHold::ReadHold(std::shared_ptr<DaderuvidSession> session) : session_(std::move(session)) {
  std::lock_guard lock(session_->lock_);
  session_->reads_held_.fetch_add(1);
}

DaderuvidSession::ReadHold::~ReadHold() {
  if (!session_) return;  // moved from
  // session_ is released only after this body has ended, so the lock still exists when the guard
  // unlocks it, even if this was the last owner.
  std::lock_guard lock(session_->lock_);
  session_->reads_held_.fetch_sub(1);
}

// The session must be owned by a shared_ptr; otherwise shared_from_this throws.
DaderuvidSession::ReadHold DaderuvidSession::position_reads_held() { return ReadHold(shared_from_this()); }

void DaderuvidSession::refresh_identity() {
  send(commands_->version_get());
  send(commands_->settings_get());
  if (libs_.family() == DeviceFamily::HEAD_MODULE || libs_.family() == DeviceFamily::JIB) {
    // The version and settings reads above pass their failures on, but the remote's version is
    // optional: a session error is only logged.
    try {
      send(commands_->remote_version_get());
    } catch (const SessionError& error) {
      log_debug("remoteVersionGet", error.message());
    }
  }
}

// ---------------------------------------------------------------- manual drive

bool DaderuvidSession::is_manual_control_active() const {
  if (!manual_active_.load()) return false;
  // Manual control lapses by itself: the flag may still be set, but this turns false once
  // manual_hold seconds have passed since the last drive stamp.
  return now() - last_drive_.load() < config_.manual_hold;
}

void DaderuvidSession::set_manual_control_active(bool active) {
  manual_active_.store(active);
  if (active) last_drive_.store(now());
}

// With drive_reply_misses at 3, the third timeout in a row turns this false. send_drive then stops
// waiting for answers, and so no longer reaches its own reset of the count.
bool DaderuvidSession::drive_answers_expected() const { return drive_misses_.load() < config_.drive_reply_misses; }

std::optional<std::int64_t> DaderuvidSession::drive_reply_type() const {
  try {
    // Drive packets are answered with a status reply, so its type is borrowed from the status
    // command. If that command cannot be built, the empty result makes send_drive send without
    // waiting.
    return commands_->status_get().expects;
  } catch (const SessionError&) {
    return std::nullopt;
  }
}

bool DaderuvidSession::stick_brings_status() const {
  // A drive answer within the last status interval already brought the status, so polling again
  // would add nothing.
  if (now() - last_drive_answer_.load() < config_.status_interval) return true;
  // When drive packets are sent without waiting, no answer can renew that stamp, so active manual
  // control alone keeps status polls away.
  return !drive_answers_expected() && is_manual_control_active();
}

void DaderuvidSession::send_drive(const DaderuvidCommand& command, bool first) {
  const std::optional<std::int64_t> reply_type = drive_reply_type();
  // A command that already names its reply is sent unchanged. The others are given the status
  // reply type only while answers are still expected.
  if (command.expects || !reply_type || !drive_answers_expected()) {
    send_internal(command, std::nullopt, first);
    return;
  }
  DaderuvidCommand awaited = command;
  awaited.expects = reply_type;
  try {
    send_internal(awaited, config_.drive_reply_timeout, first);
    drive_misses_.store(0);
    last_drive_answer_.store(now());
  } catch (const SessionError& error) {
    // A plain timeout is counted and not raised, so a lost answer does not interrupt driving.
    // Timeouts with a cause and all other errors go to the caller.
    if (error.failure() != SessionFailure::TIMEOUT || error.cause()) throw;
    // fetch_add returns the count before the increment: with a limit of 3, an earlier 2 gives 3
    // misses, and the change to sending without waiting is logged.
    const std::int64_t misses = drive_misses_.fetch_add(1) + 1;
    if (!drive_answers_expected()) log_drive_unanswered(misses);
  }
}

void DaderuvidSession::send_immediate(const DaderuvidCommand& command) {
  DaderuvidLog::info([&] { return command.name + ": to the front of the queue"; });
  // The packet takes the drive path, only placed first, so a plain reply timeout is counted here
  // as well and not raised.
  send_drive(command, true);
}

void DaderuvidSession::motion_abort() { send_immediate(commands_->motion_abort()); }

void DaderuvidSession::read_position_while_driving() {
  if (!position_readable_.load() || disposed_.load()) return;
  const double at = now();
  if (at - last_position_read_.load() < config_.drive_position_interval) return;
  // The stamp is set before the reader is woken, so the drive calls that follow within the
  // interval return above without taking the mutex.
  last_position_read_.store(at);
  std::lock_guard lock(workers_mutex_);
  if (disposed_.load()) return;  // close() has taken the workers already
  // One reader is made on first use and woken again afterwards. The read runs in its tick, so the
  // driving caller does not wait for the reply.
  if (!drive_reader_) {
    drive_reader_ = std::make_shared<NudgedWorker>(
        "drive-position:" + device_->short_id(),
        weak_tick(weak_from_this(), [](DaderuvidSession& s) { s.read_position_now(); }));
  }
  drive_reader_->start();
  drive_reader_->nudge();
}

void DaderuvidSession::drive_pan_tilt(double pan, double tilt) { send_drive(commands_->manual_pan_tilt(pan, tilt)); }
void DaderuvidSession::drive_slide(double speed) { send_drive(commands_->manual_slide(speed)); }
void DaderuvidSession::drive_jib_pan_tilt(double pan, double tilt) {
  send_drive(commands_->manual_jib_pan_tilt(pan, tilt));
}
void DaderuvidSession::drive_free(double linear, double angular) {
  send_drive(commands_->manual_free_move(FreeMoveSpeeds{.linear = linear, .angular = angular}));
}

}  // namespace daderuvid
