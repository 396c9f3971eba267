#pragma once
// The device layer's one error: what kind of failure, a message, and optionally
// the command it belongs to and the failure that caused it.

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

}  // namespace daderuvid
