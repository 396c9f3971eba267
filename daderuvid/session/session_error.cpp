/*
 * Gives each failure kind its name and text value, and builds the whole text of a SessionError
 * once, in the constructor, so that what() only returns a stored string. The cause, if there is
 * one, is rethrown and caught locally to read its message.
 */
#include "daderuvid/session/session_error.h"

#include <array>
#include <utility>

namespace daderuvid {

namespace {

struct FailureEntry {
  std::string_view name;
  std::string_view value;
};

// Indexed by the enum's numeric value, so the rows must keep the declaration order of
// SessionFailure: UNSUPPORTED is 3 and reads the fourth row.
constexpr std::array<FailureEntry, 9> FAILURES{{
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

// The cause must not be null, since rethrowing a null pointer is undefined; the constructor tests
// it first.
std::string cause_text(const std::exception_ptr& cause) {
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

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
  if (cause_) text_ += " -- " + cause_text(cause_);
}

}  // namespace daderuvid
