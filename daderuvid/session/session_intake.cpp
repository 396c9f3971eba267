// Frame intake: every notification of the link is checked, decoded into the state
// under the state lock, stamped and published, and only then handed to the
// exchange that waits for it. Runs on the transport's pump thread.

#include <chrono>
#include <utility>
#include <variant>

#include "daderuvid/devices/registry.h"
#include "daderuvid/logging.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

// One flag per thread: while the pump thread is inside a callback, commands sent from other
// threads are still accepted.
thread_local bool in_callback = false;

// Marks the thread as inside a callback for as long as it lives, then puts back
// what was there before (a callback inside a callback stays marked).
class CallbackScope {
 public:
  CallbackScope() : before_(in_callback) { in_callback = true; }
  ~CallbackScope() { in_callback = before_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  bool before_;
};

// Wall-clock seconds since the system clock's epoch, for received_at only; last_update is stamped
// from the session's clock instead.
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void log_parse_failure(const std::exception_ptr& error) {
  DaderuvidLog::error([&] { return "the parser threw on a frame with a valid checksum: " + cause_text(error); });
}

using Outcome = std::variant<ParseOutcome, std::exception_ptr>;

// Turns a throwing parser into a value, so the exception does not escape into the transport's
// thread and can still be handed to the waiting command.
template <class F>
Outcome safe_apply(F&& parse) {
  try {
    return parse();
  } catch (...) {
    log_parse_failure(std::current_exception());
    return std::current_exception();
  }
}

}  // namespace

namespace detail {

// The separator goes before every byte but the first, so the bytes 01 and ab give "01 ab", five
// characters of the six reserved.
std::string hex(const Bytes& data) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 3);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ' ';
    out += DIGITS[data[i] >> 4];
    out += DIGITS[data[i] & 0x0F];
  }
  return out;
}

bool inside_a_callback() { return in_callback; }

}  // namespace detail

// The taps hold the session weakly, so the link's streams do not keep it alive; a successful
// lock() keeps it for the length of one call. weak_from_this() needs a shared_ptr owner, so this
// cannot run from the constructor. Each untap closure holds its stream, which therefore still
// exists when the tap is taken off.
void DaderuvidSession::listen() {
  const std::weak_ptr<DaderuvidSession> weak = weak_from_this();
  for (const Channel channel : CHANNELS) {
    auto stream = link_->notifications(channel);
    const TapToken token = stream->tap([weak, channel](const Bytes& data) {
      if (auto session = weak.lock()) session->on_frame(channel, data);
    });
    frame_untaps_.emplace_back([stream, token] { stream->untap(token); });
  }
  auto changes = link_->connection_changes();
  const TapToken token = changes->tap([weak](const bool& up) {
    if (auto session = weak.lock()) session->on_connection_change(up);
  });
  connection_untap_ = [changes, token] { changes->untap(token); };
}

void DaderuvidSession::on_frame(Channel channel, const Bytes& data) {
  const CallbackScope scope;
  handle_frame(channel, data);
}

void DaderuvidSession::handle_frame(Channel channel, const Bytes& data) {
  const ResponseFrame frame{channel, data};
  // A damaged frame touches neither the state nor the waiter; a command waiting for it goes on
  // waiting until a good frame or its time-out.
  if (!frame.checksum_ok()) {
    DaderuvidLog::warning(
        [&] { return std::string(channel_value(channel)) + ": bad checksum: " + detail::hex(data); });
    return;
  }

  Outcome outcome;
  {
    const std::lock_guard state_lock(state_lock_);
    outcome = safe_apply([&] {
      // Frames on the DATA channel go to the unit family's codec, those on any other channel to
      // DoreCodec.
      return channel == Channel::DATA ? codec_.apply(frame.data, *state_, parse_context())
                                      : DoreCodec::apply(frame.data, *state_);
    });
    if (const auto* parsed = std::get_if<ParseOutcome>(&outcome)) {
      // Returns before the waiter is looked up, so an unrecognised frame never completes a
      // command, even when its type matches.
      if (!parsed->recognised()) {
        log_unrecognised(frame.data, channel_value(channel), libs_.family());
        return;
      }
      // A frame that was recognised but not applied is neither stamped nor published, yet it can
      // still complete the waiter below. The stamps are stored before publishing, so a tap sees
      // them already updated.
      if (parsed->applied) {
        state_->last_update.store(now());
        state_->received_at.store(wall_seconds());
        if (!state_updates_->is_closed()) state_updates_->add(state_);
      }
    }
  }

  std::shared_ptr<const Waiter> waiter;
  {
    // The state lock is released by now, and lock_ is held only to copy the pointer, so the slot
    // is completed with neither held. The caller wakes to a state that already contains its reply.
    std::lock_guard lock(lock_);
    waiter = waiter_;
  }
  // Channel and type must both match; any other frame has already done its work by updating the
  // state.
  if (!waiter || waiter->channel != channel || waiter->type != frame.type()) return;
  if (std::holds_alternative<ParseOutcome>(outcome)) {
    waiter->slot->set_result(frame);
    return;
  }
  const auto& error = std::get<std::exception_ptr>(outcome);
  // A reply the parser threw on fails the command at once, instead of letting it run into its
  // time-out.
  waiter->slot->set_exception(std::make_exception_ptr(SessionError(
      SessionFailure::UNEXPECTED_RESPONSE,
      device_->display_name() + " answered with a " + std::to_string(data.size()) + "-byte type-" +
          std::to_string(data.front()) + " frame this SDK cannot read (" + cause_text(error) +
          "): its firmware is likely one this release does not read. Update it with the daderuvid application and "
          "try again",
      std::nullopt, error)));
}

void DaderuvidSession::on_connection_change(bool up) {
  const CallbackScope scope;
  // Once disposed_ is set, a down report skips the drop handling but is still passed on to the
  // taps.
  if (!up && !disposed_.load()) handle_drop();
  // Passed on inside the scope: a tap on connection_changes is a callback of
  // the session like any other, and a command sent from it is refused.
  connection_changes_->try_add(up);
}

// The pollers are stopped first, then the waiting command is failed, so its caller learns of the
// drop without sitting out its reply budget. Commands still queued at the gate fail on the
// connection check in exchange().
void DaderuvidSession::handle_drop() {
  DaderuvidLog::info([&] { return device_->display_name() + " dropped"; });
  stop_status_polling();
  stop_position_polling();
  std::shared_ptr<const Waiter> waiter;
  {
    std::lock_guard lock(lock_);
    waiter = waiter_;
  }
  if (waiter) {
    waiter->slot->set_exception(std::make_exception_ptr(
        SessionError(SessionFailure::NOT_CONNECTED, "the connection dropped while waiting for a reply")));
  }
}

// The matched layout wins; without one, a layout is built from the advertised setup, so the codec
// gets a live-mode answer either way.
ParseContext DaderuvidSession::parse_context() const {
  const std::optional<DeviceSetup> matched = device_->setup();
  const DeviceSetup layout = matched ? *matched : DeviceSetup{device_, device_->adv_data().setup, {}};
  return ParseContext{libs_, has_live_mode(layout)};
}

// Goes through parse_context(), so callers get the same answer the codec is given.
bool DaderuvidSession::supports_live_mode() const { return parse_context().has_live_mode; }

}  // namespace daderuvid
