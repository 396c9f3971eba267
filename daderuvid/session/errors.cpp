#include "daderuvid/session/errors.h"

#include <utility>

namespace daderuvid {

namespace {

struct FailureText {
  std::string_view name;
  std::string_view value;
};

constexpr std::array<FailureText, 9> FAILURE_TEXTS{{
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

const FailureText& text_of(SessionFailure failure) {
  return FAILURE_TEXTS.at(static_cast<std::size_t>(failure));
}

}  // namespace

std::string_view session_failure_name(SessionFailure failure) { return text_of(failure).name; }
std::string_view session_failure_value(SessionFailure failure) { return text_of(failure).value; }

std::string exception_text(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

SessionError::SessionError(SessionFailure failure, std::string message, std::optional<std::string> command,
                           std::exception_ptr cause)
    : failure_(failure), message_(std::move(message)), command_(std::move(command)), cause_(std::move(cause)) {
  text_ = "SessionError(";
  text_ += session_failure_name(failure_);
  text_ += ")";
  if (command_) {
    text_ += " [";
    text_ += *command_;
    text_ += "]";
  }
  text_ += ": ";
  text_ += message_;
  if (cause_) {
    text_ += " -- ";
    text_ += exception_text(cause_);
  }
}

SessionError bad_argument(std::string_view command, std::string message) {
  return SessionError(SessionFailure::INVALID_ARGUMENT, std::move(message), std::string(command));
}

}  // namespace daderuvid
