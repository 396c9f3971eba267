#pragma once
// The device session's one error type. Every failure of a session, of the command
// catalogue and of the unit-model lookup reaches its caller as a SessionError whose
// kind (SessionFailure) callers branch on; the message, the command concerned and
// the lower-level cause are separate fields, so nobody needs to parse the text.
//
// A TIMEOUT without a cause means the awaited reply did not come in time; with a
// cause it means the link itself timed out. Callers that fall back on a missing
// reply rely on that difference.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace daderuvid {

// Failure kinds of the device layer, in declaration order.
enum class SessionFailure : std::uint8_t {
  NOT_CONNECTED,
  DISPOSED,
  TIMEOUT,
  UNSUPPORTED,
  MALFORMED_PACKET,
  UNEXPECTED_RESPONSE,
  PAIRING_FAILED,
  INVALID_ARGUMENT,
  FROM_CALLBACK,
};

inline constexpr std::size_t SESSION_FAILURE_COUNT = 9;

// The member's name ("UNSUPPORTED") and its text value ("unsupported").
std::string_view session_failure_name(SessionFailure failure);
std::string_view session_failure_value(SessionFailure failure);

class SessionError : public std::exception {
 public:
  SessionError(SessionFailure failure, std::string message, std::optional<std::string> command = std::nullopt,
               std::exception_ptr cause = nullptr);

  // The text form: SessionError(UNSUPPORTED) [cmd]: message -- cause text
  // (the command part only with a command, the cause part only with a cause).
  const char* what() const noexcept override { return text_.c_str(); }

  // The diagnostic form: SessionError(NOT_CONNECTED, 'message'), the message
  // quoted as a literal; never shows the command or the cause.
  std::string debug_text() const;

  SessionFailure failure() const noexcept { return failure_; }
  const std::string& message() const noexcept { return message_; }
  const std::optional<std::string>& command() const noexcept { return command_; }
  // The lower-level error that led to this one; empty when there is none.
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  SessionFailure failure_;
  std::string message_;
  std::optional<std::string> command_;
  std::exception_ptr cause_;
  std::string text_;
};

// Kind INVALID_ARGUMENT, with the command's wire word as its command: the refusal
// of an argument that cannot travel in its wire field.
SessionError bad_argument(std::string_view command, std::string message);

}  // namespace daderuvid
