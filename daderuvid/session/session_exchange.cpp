// The command exchange: the gate, one command on the link at a time, the waiter
// that frame intake completes, the adaptive reply budget and the mapping of the
// link's failures to session failures.

#include <utility>

#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

// Only a time-out keeps its kind; every other transport failure is reported as NOT_CONNECTED.
SessionFailure session_failure_of(TransportFailure failure) {
  return failure == TransportFailure::TIMEOUT ? SessionFailure::TIMEOUT : SessionFailure::NOT_CONNECTED;
}

std::string milliseconds(double seconds) { return pyfmt::fixed(seconds * 1000.0, 0); }

}  // namespace

std::optional<ResponseFrame> DaderuvidSession::send(const DaderuvidCommand& command, Timeout timeout) {
  return send_internal(command, timeout);
}

// Both checks come before the command is counted or queued, so a refused one never holds up the
// gate. A callback thread must not even queue here, because it would block the thread that
// delivers the replies.
std::optional<ResponseFrame> DaderuvidSession::send_internal(const DaderuvidCommand& command, Timeout timeout,
                                                             bool first, bool poll) {
  assert_usable();
  refuse_from_a_callback(command.name);
  return serialised([&] { return exchange(command, timeout); }, first, poll);
}

// Counts the command before it waits at the gate, so queued commands count as busy too. The guards
// unwind in reverse order: the gate is released first, then the counters drop, also when the body
// throws.
std::optional<ResponseFrame> DaderuvidSession::serialised(const std::function<std::optional<ResponseFrame>()>& body,
                                                          bool first, bool poll) {
  {
    std::lock_guard lock(lock_);
    in_flight_.fetch_add(1);
    if (poll) polls_in_flight_.fetch_add(1);
  }
  const detail::AtScopeExit uncount([&] {
    std::lock_guard lock(lock_);
    in_flight_.fetch_sub(1);
    if (poll) polls_in_flight_.fetch_sub(1);
  });
  gate_.acquire(std::nullopt, first);
  const detail::AtScopeExit release([&] { gate_.release(); });
  return body();
}

// Both counters change under lock_, so reading them under it gives a matching pair: 3 in flight
// with 2 polls means one real command, while 2 and 2 means only polls.
bool DaderuvidSession::busy_with_others() const {
  std::lock_guard lock(lock_);
  return in_flight_.load() > polls_in_flight_.load();
}

// A link idle for longer than cold_after asks for the cold budget. Call it with the gate held, as
// round_trips_ has no lock of its own.
double DaderuvidSession::timeout_for() const {
  const double idle = now() - last_exchange_.load();
  return round_trips_.budget(idle > config_.cold_after);
}

std::optional<ResponseFrame> DaderuvidSession::exchange(const DaderuvidCommand& command, Timeout override_timeout) {
  // Checked only after the gate was won, because the link can drop while the command is queued.
  if (!is_connected()) {
    throw SessionError(SessionFailure::NOT_CONNECTED, device_->display_name() + " is not connected", command.name);
  }
  // Encoded before the waiter is registered, so a throw here leaves no waiter behind.
  const Bytes packet = command.encode();

  std::shared_ptr<const Waiter> waiter;
  if (command.expects) {
    std::lock_guard lock(lock_);
    ++sequence_;
    waiter = std::make_shared<const Waiter>(
        Waiter{command.channel, *command.expects, std::make_shared<ReplySlot<ResponseFrame>>(sequence_)});
    // Registered before the write, so that a reply arriving while write() is still returning finds
    // its waiter.
    waiter_ = waiter;
  }
  const double timeout = override_timeout ? *override_timeout : timeout_for();
  const double started = now();
  // A waiter that closing has already taken is left alone.
  const detail::AtScopeExit forget([&] {
    if (!waiter) return;
    std::lock_guard lock(lock_);
    if (waiter_ == waiter) waiter_.reset();
  });

  try {
    DaderuvidLog::trace([&] {
      return "-> " + std::string(channel_value(command.channel)) + " " + command.name + ": " + detail::hex(packet);
    });
    link_->write(command.channel, packet);
    // Without a waiter there is no round trip to measure; only the idle time starts anew.
    if (!waiter) {
      last_exchange_.store(now());
      return std::nullopt;
    }
    std::optional<ResponseFrame> reply;
    try {
      // The wait is the clock's: by default `timeout` seconds of real time.
      const auto settled = [&slot = *waiter->slot](double seconds) { return slot.wait(seconds); };
      if (!clock_->wait(timeout, settled)) detail::throw_no_answer(timeout);
      // The slot has settled, so this does not wait. An error put there by frame intake or by a
      // drop is a SessionError, which neither handler below catches: it reaches the caller
      // unchanged, and no round trip is recorded.
      reply.emplace(waiter->slot->result(0.0));
    } catch (const TimeoutError&) {
      last_exchange_.store(now());
      throw SessionError(SessionFailure::TIMEOUT,
                         std::string(channel_value(command.channel)) + ": no reply within " + milliseconds(timeout) +
                             " ms to type-" + std::to_string(waiter->type),
                         command.name);
    }
    // Measured from before the write, so the recorded round trip includes the time the write took.
    const double elapsed = now() - started;
    last_exchange_.store(now());
    round_trips_.record(elapsed);
    DaderuvidLog::trace([&] { return "<- " + command.name + " " + milliseconds(elapsed) + " ms"; });
    return reply;
  } catch (const TransportError& error) {
    // The transport's error is kept as the cause, and the command's name is added.
    throw SessionError(session_failure_of(error.failure), error.message, command.name, std::current_exception());
  }
}

void DaderuvidSession::refuse_from_a_callback(const std::string& command) const {
  if (!detail::inside_a_callback()) return;
  throw SessionError(SessionFailure::FROM_CALLBACK,
                     command +
                         " was sent from inside a notification callback, where its reply could never arrive. Hand "
                         "the work to a thread of your own, or read `device.status` instead of asking the device "
                         "again.",
                     command);
}

}  // namespace daderuvid
