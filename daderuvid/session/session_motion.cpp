// Settings writes with read-back, motion state, stored poses and waiting for idle.

#include <algorithm>
#include <utility>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

void log_setting_unanswered(const std::string& name) {
  DaderuvidLog::info(
      [&] { return name + " went unanswered; settings writes are read back instead from now on"; });
}

void log_never_started(double settle) {
  DaderuvidLog::debug(
      [&] { return "the move did not start within " + pyfmt::g(settle) + " s; the device is already idle"; });
}

bool contains(const std::vector<std::int64_t>& slots, std::int64_t index) {
  return std::find(slots.begin(), slots.end(), index) != slots.end();
}

// A state whose motion has not been reported counts as not moving, so waiting for a start keeps
// waiting on it, while the idle test passes.
bool moving(const DeviceState& state) {
  const auto motion = motion_state_of(state);
  return motion && is_moving(*motion);
}

}  // namespace

// ---------------------------------------------------------------- settings

bool DaderuvidSession::send_setting(const DaderuvidCommand& command,
                                    const std::function<bool(const DeviceState&)>& taken) {
  const std::optional<std::int64_t> reply_type = commands_->settings_get().expects;
  // One deadline covers the awaited write and the read-backs, so time spent waiting for an answer
  // is taken from the reading time.
  const double deadline = now() + SETTING_CONFIRM_TIMEOUT;
  bool answered = false;

  // Writes wait for a settings reply until one of them goes unanswered. The flag then drops, and
  // later writes are sent without that wait and confirmed by reading.
  if (settings_answered_.load()) {
    DaderuvidCommand awaited = command;
    awaited.expects = reply_type;
    try {
      send_internal(awaited, SETTING_REPLY_TIMEOUT);
      answered = true;
    } catch (const SessionError& error) {
      // Only a timeout with no underlying cause means the unit stayed silent; other failures go to
      // the caller and leave the flag alone.
      if (error.failure() != SessionFailure::TIMEOUT || error.cause()) throw;
      settings_answered_.store(false);
      log_setting_unanswered(command.name);
    }
  } else {
    send_internal(command, std::nullopt);
  }

  // Without an answer the state may still hold old settings, so one read is forced before taken is
  // asked. After an answer, taken judges the state first and a match needs no read.
  bool read_back = !answered;
  bool first_read = true;
  while (read_back || !taken(*state_)) {
    read_back = false;
    double remaining = deadline - now();
    if (remaining <= 0.0) return false;
    if (!first_read) {
      // A unit that answers at once with the old value is not asked again at once.
      clock_->sleep(std::min(SETTING_READ_PAUSE, remaining));
      // The pause used up time, so the rest is worked out again; a pause cut to the last of it
      // ends here instead of sending a read with no time left.
      remaining = deadline - now();
      if (remaining <= 0.0) return false;
    }
    first_read = false;
    try {
      send_internal(commands_->settings_get(), std::min(SETTING_READ_TIMEOUT, remaining));
    } catch (const SessionError& error) {
      // A link that is gone or a session that is closed will not answer before the deadline.
      if (error.failure() == SessionFailure::NOT_CONNECTED || error.failure() == SessionFailure::DISPOSED) {
        return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- motion and poses

std::optional<MotionState> DaderuvidSession::motion_state() const { return motion_state_of(*state_); }

bool DaderuvidSession::is_moving() const { return moving(*state_); }

std::vector<std::int64_t> DaderuvidSession::stored_poses(PoseKind kind) const { return stored_slots(*state_, kind); }

bool DaderuvidSession::store_pose(std::int64_t index, const StorePoseOptions& options) {
  assert_usable();
  const PoseKind kind = options.kind;
  if (kind == PoseKind::TARGET) {
    throw SessionError(SessionFailure::UNSUPPORTED, "a target cannot be stored as a pose", "storePose");
  }
  // The slot list decides below between overwriting, deleting and plain storing, so it is
  // refreshed first. On a timeout the last known list is used.
  try {
    refresh_status();
  } catch (const SessionError& error) {
    if (error.failure() != SessionFailure::TIMEOUT) throw;
  }
  const auto read_back_until = [&](const std::function<bool()>& done) {
    // Each round pauses before it reads, giving the unit time to act. A failed refresh here,
    // timeouts included, leaves store_pose as an error.
    for (int i = 0; i < POSE_READ_BACKS; ++i) {
      clock_->sleep(POSE_READ_BACK_SPACING);
      refresh_status();
      if (done()) return true;
    }
    return false;
  };

  if (family() == DeviceFamily::DOLLY && contains(stored_poses(kind), index)) {
    // A dolly overwrites a stored slot in place and then stands at it.
    send(commands_->keypose_store(index, options.unique_id));
    // The slot was already listed before the store, so finding it in the list would prove nothing;
    // standing at the pose does.
    return read_back_until([&] { return current_pose(*state_) == index; });
  }
  if (contains(stored_poses(kind), index)) {
    send(kind == PoseKind::KEYPOSE ? commands_->keypose_delete(index) : commands_->remote_position_delete(index));
    // Waiting for the slot to leave the list matters because the final check looks for its
    // presence, which the old entry would also satisfy.
    read_back_until([&] { return !contains(stored_poses(kind), index); });
  }
  send(kind == PoseKind::KEYPOSE ? commands_->keypose_store(index, options.unique_id)
                                 : commands_->remote_position_store(index, options.unique_id));
  return read_back_until([&] { return contains(stored_poses(kind), index); });
}

bool DaderuvidSession::wait_until_idle(const IdleWaitOptions& options) {
  const double deadline = now() + options.timeout;
  const auto refresh = [this] { refresh_status(); };
  // A move just commanded may not show yet, and an idle test made too early would succeed at once.
  // With settle above zero the start is therefore awaited first.
  if (options.settle > 0.0) {
    const bool started = wait_for_state(*state_, refresh, moving,
                                        WaitOptions{.timeout = std::min(options.settle, options.timeout),
                                                    .interval = 0.1,
                                                    .clock = clock_.get()});
    if (!started) {
      log_never_started(options.settle);
      return true;
    }
  }
  // Both waits share the timeout: with timeout 10 and a start seen after 1.5 s, 8.5 s remain. The
  // clamp keeps an overrun from giving a negative wait.
  return wait_for_state(*state_, refresh, [](const DeviceState& s) { return !moving(s); },
                        WaitOptions{.timeout = std::max(0.0, deadline - now()), .clock = clock_.get()});
}

}  // namespace daderuvid
