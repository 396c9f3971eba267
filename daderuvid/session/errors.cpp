#include "daderuvid/session/errors.h"

#include <array>
#include <utility>

#include "daderuvid/pyfmt.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

namespace {

struct FailureEntry {
  std::string_view name;
  std::string_view value;
};

constexpr std::array<FailureEntry, SESSION_FAILURE_COUNT> FAILURES{{
    {"NOT_CONNECTED", "notConnected"},
    {"DISPOSED", "disposed"},
    {"TIMEOUT", "timeout"},
    {"UNSUPPORTED", "unsupported"},
    {"MALFORMED_PACKET", "malformedPacket"},
    {"UNEXPECTED_RESPONSE", "unexpectedResponse"},
    {"PAIRING_FAILED", "pairingFailed"},
    {"INVALID_ARGUMENT", "invalidArgument"},
    {"FROM_CALLBACK", "fromCallback"},
}};

}  // namespace

std::string_view session_failure_name(SessionFailure failure) {
  return FAILURES[static_cast<std::size_t>(failure)].name;
}

std::string_view session_failure_value(SessionFailure failure) {
  return FAILURES[static_cast<std::size_t>(failure)].value;
}

SessionError::SessionError(SessionFailure failure, std::string message, std::optional<std::string> command,
                           std::exception_ptr cause)
    : failure_(failure), message_(std::move(message)), command_(std::move(command)), cause_(std::move(cause)) {
  text_ = "SessionError(";
  text_ += session_failure_name(failure_);
  text_ += ")";
  if (command_) text_ += " [" + *command_ + "]";
  text_ += ": " + message_;
  // A transport error shows its kind as well as its message.
  if (cause_) text_ += " -- " + cause_text(cause_);
}

std::string SessionError::debug_text() const {
  return "SessionError(" + std::string(session_failure_name(failure_)) + ", " + pyfmt::repr(message_) + ")";
}

SessionError bad_argument(std::string_view command, std::string message) {
  return SessionError(SessionFailure::INVALID_ARGUMENT, std::move(message), std::string(command));
}

}  // namespace daderuvid
