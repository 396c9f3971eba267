#pragma once
// The device layer's one exception, SessionError, and its failure kinds, with the
// catalogue's refusal of an argument that cannot travel in its wire field.
//
// A SessionError keeps its kind, its message, the command it concerns (when
// there is one) and the failure that caused it (when there is one). Its what()
// is the text form: "SessionError(KIND) [command]: message -- cause text", the
// command and cause parts only when they are set.

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace daderuvid {

// Failure kinds, in declaration order.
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

inline constexpr std::array<SessionFailure, 9> SESSION_FAILURES{
    SessionFailure::NOT_CONNECTED,       SessionFailure::DISPOSED,       SessionFailure::TIMEOUT,
    SessionFailure::UNSUPPORTED,         SessionFailure::MALFORMED_PACKET, SessionFailure::UNEXPECTED_RESPONSE,
    SessionFailure::PAIRING_FAILED,      SessionFailure::INVALID_ARGUMENT, SessionFailure::FROM_CALLBACK,
};

// The member's name ("NOT_CONNECTED") and its text value ("notConnected").
std::string_view session_failure_name(SessionFailure failure);
std::string_view session_failure_value(SessionFailure failure);

class SessionError : public std::exception {
 public:
  SessionError(SessionFailure failure, std::string message, std::optional<std::string> command = std::nullopt,
               std::exception_ptr cause = nullptr);

  const char* what() const noexcept override { return text_.c_str(); }

  SessionFailure failure() const noexcept { return failure_; }
  const std::string& message() const noexcept { return message_; }
  const std::optional<std::string>& command() const noexcept { return command_; }
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  SessionFailure failure_;
  std::string message_;
  std::optional<std::string> command_;
  std::exception_ptr cause_;
  std::string text_;
};

// The refusal of an argument that cannot travel in its wire field: kind
// INVALID_ARGUMENT, the command's wire word as its command.
SessionError bad_argument(std::string_view command, std::string message);

// The what() text of a stored exception; "unknown failure" for one that is not
// a std::exception. Empty for a null pointer.
std::string exception_text(const std::exception_ptr& failure);

}  // namespace daderuvid
