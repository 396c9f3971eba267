#pragma once
// Public error kinds of the device library. discover(), connect(), open_radio(),
// every call of a Device and of its groups, MoveStyle::request() and a bad
// subscription capacity fail with one of these, all under Error; each carries a
// short snake_case reason code, a full-sentence message and, when another failure
// caused it, that failure.
//
// Two places fail with other types as well, each named in its own header:
// - reading a subscription, Subscription::next_event (daderuvid/events.h):
//   TimeoutError when no event came within the time-out given, StateError when a
//   second thread reads while another is reading (both daderuvid/failures.h);
// - the Vision Module's network calls (daderuvid/api/vision_network.h): socket,
//   picture-decoder and radio failures reach the caller as they are.
// TimeoutError derives from std::runtime_error, StateError from
// std::logic_error, Error from std::exception, each once and none from another:
// catch (const std::exception&) catches every failure of the library, and a
// failure is an Error or a TimeoutError or a StateError, never two of them.
//
// Below the public layer the transport raises TransportError and the device
// session SessionError. A public operation runs its body inside surfaced(), which
// turns whichever of those escapes into exactly one public error by the fixed
// tables of translate(); everything else, the public errors included, passes
// through unchanged:
//
//   std::vector<std::int64_t> PoseController::stored() const {
//     return surfaced([&] { return session_->stored_poses(kind_); });
//   }
//   bool PoseController::store(std::int64_t slot) {
//     return surfaced([&] {
//       return after_focus_setup(focus_gate_, "poses.store", [&] { ... });
//     });
//   }
//
// surfaced is the outer frame and the focus gate the inner one, so a session
// failure of the gate is translated too while its own CommandError passes.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "daderuvid/session/errors.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

class Error : public std::exception {
 public:
  Error(std::string reason, std::string message, std::exception_ptr cause = nullptr);

  // "reason: message"
  const char* what() const noexcept override { return text_.c_str(); }
  // Class name of the kind, for the debug form.
  virtual const char* kind_name() const noexcept { return "Error"; }
  // Kind(reason-literal, message-literal)
  std::string debug_text() const;

  const std::string reason;
  const std::string message;
  // The failure this error reports (the transport or session error itself, not
  // the cause that one carries in turn); empty when there is none.
  const std::exception_ptr cause;

 private:
  std::string text_;
};

// Connecting failed or the connection was lost.
class ConnectionError : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "ConnectionError"; }
};

// A command failed: the device refused it, did not respond, or the connection was lost.
class CommandError : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "CommandError"; }
};

// The model or layout does not provide the requested function.
class NotSupported : public Error {
 public:
  using Error::Error;
  const char* kind_name() const noexcept override { return "NotSupported"; }
};

// The three kinds, for code that picks one by table.
enum class ErrorKind : std::uint8_t { CONNECTION, COMMAND, NOT_SUPPORTED };

// A new public error of the kind, held as an exception so that the kind is kept.
std::exception_ptr make_error(ErrorKind kind, std::string reason, std::string message,
                              std::exception_ptr cause = nullptr);
[[noreturn]] void throw_error(ErrorKind kind, std::string reason, std::string message,
                              std::exception_ptr cause = nullptr);

// The reason codes of the whole library, with the kind each goes with.
namespace reasons {
// ConnectionError
inline constexpr std::string_view NO_RADIO = "no_radio";
inline constexpr std::string_view NO_PERMISSION = "no_permission";
inline constexpr std::string_view NOT_FOUND = "not_found";
inline constexpr std::string_view TIMED_OUT = "timed_out";
inline constexpr std::string_view DROPPED = "dropped";
inline constexpr std::string_view WRONG_DEVICE = "wrong_device";
inline constexpr std::string_view LAYOUT_REFUSED = "layout_refused";
inline constexpr std::string_view ALREADY_CONNECTED = "already_connected";
inline constexpr std::string_view AMBIGUOUS = "ambiguous";
// CommandError
inline constexpr std::string_view NOT_CONNECTED = "not_connected";
inline constexpr std::string_view CLOSED = "closed";
inline constexpr std::string_view NO_REPLY = "no_reply";
inline constexpr std::string_view BAD_REPLY = "bad_reply";
inline constexpr std::string_view BAD_ARGUMENT = "bad_argument";
inline constexpr std::string_view FROM_CALLBACK = "from_callback";
inline constexpr std::string_view NEEDS_FOCUS_SETUP = "needs_focus_setup";
inline constexpr std::string_view FOCUS_BUSY = "focus_busy";
inline constexpr std::string_view FOCUS_MOTOR_NOT_REFERENCED = "focus_motor_not_referenced";
inline constexpr std::string_view FOCUS_ENDS_NOT_FOUND = "focus_ends_not_found";
inline constexpr std::string_view POINT_MODE_OPEN = "point_mode_open";
inline constexpr std::string_view POINT_NOT_OPEN = "point_not_open";
inline constexpr std::string_view NOT_CALIBRATED = "not_calibrated";
inline constexpr std::string_view BASELINE_TOO_SHORT = "baseline_too_short";
inline constexpr std::string_view OUT_OF_SEQUENCE = "out_of_sequence";
inline constexpr std::string_view PATH_EXISTS = "path_exists";
inline constexpr std::string_view PATH_NOT_MADE = "path_not_made";
inline constexpr std::string_view PATH_POSITIONING = "path_positioning";
inline constexpr std::string_view NO_PATH = "no_path";
inline constexpr std::string_view GIMBAL_NOT_CONNECTED = "gimbal_not_connected";
inline constexpr std::string_view GIMBAL_LOCKED = "gimbal_locked";
inline constexpr std::string_view VISION_NOT_CONNECTED = "vision_not_connected";
inline constexpr std::string_view VISION_NOT_FOUND = "vision_not_found";
inline constexpr std::string_view WIFI_WRONG_PASSWORD = "wifi_wrong_password";
inline constexpr std::string_view WIFI_SSID_NOT_FOUND = "wifi_ssid_not_found";
inline constexpr std::string_view WIFI_TIMED_OUT = "wifi_timed_out";
// NotSupported
inline constexpr std::string_view UNSUPPORTED = "unsupported";
}  // namespace reasons

// One row of the translation tables: the public kind and reason of a failure.
struct FailureRoute {
  ErrorKind kind;
  std::string_view reason;

  friend bool operator==(const FailureRoute&, const FailureRoute&) = default;
};

// The fixed rows: every transport failure is a ConnectionError; session
// failures as the session's table says (connecting plays no part here).
FailureRoute route_of(TransportFailure failure);
FailureRoute route_of(SessionFailure failure);

struct TranslateOptions {
  // Connecting: a session TIMEOUT becomes ConnectionError timed_out and a
  // session NOT_CONNECTED ConnectionError dropped.
  bool connecting = false;
};

// The public error for a failure, returned, not thrown:
// - a public Error: that very exception, unchanged;
// - a TransportError: its row's kind and reason, its message, the error as cause;
// - a SessionError: its row (see connecting), its message followed by
//   " (<command>)" when it names a non-empty command, the error as cause.
// Anything else (an empty pointer included) is a misuse: ArgumentError
// "not a device or link failure: <type name>('<what>')".
std::exception_ptr translate(const std::exception_ptr& failure, TranslateOptions options = {});

// Runs a public operation's body and returns its result unchanged. A
// SessionError or TransportError escaping it is replaced by translate() of it;
// every other exception passes through unchanged.
template <class Body>
decltype(auto) surfaced(Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const SessionError&) {
    std::rethrow_exception(translate(std::current_exception()));
  } catch (const TransportError&) {
    std::rethrow_exception(translate(std::current_exception()));
  }
}

// A gated group's focus gate: takes the command name and refuses the command by
// throwing (a SessionError DISPOSED for a closed session, a CommandError
// needs_focus_setup while a fitted focus motor is not set up); returns nothing.
using FocusGate = std::function<void(std::string_view command)>;

// Runs the gate with the command name first; when it throws, the body does not
// run and the gate's exception goes on unchanged. Otherwise returns the body's
// result.
template <class Body>
decltype(auto) after_focus_setup(const FocusGate& gate, std::string_view command, Body&& body) {
  gate(command);
  return std::forward<Body>(body)();
}

}  // namespace daderuvid
