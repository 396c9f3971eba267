/*
 * Turns channels, failures and caught exceptions into text, and ends scoped links and transports
 * without letting their errors escape. TransportError::text() appends its cause through
 * cause_text(), which calls text() again when that cause is a TransportError too, so a chain of
 * causes is written out to its end. Both Scope destructors report what they catch through one
 * warning built on the same cause_text().
 */
#include "daderuvid/transport/base.h"

#include <utility>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

std::string_view channel_name(Channel channel) {
  switch (channel) {
    case Channel::DATA:
      return "DATA";
    case Channel::IO_CTRL:
      return "IO_CTRL";
  }
  // Reached only by a value outside the enumeration, such as one cast from a number; without it
  // such a call would run off the end of the function.
  return "?";
}

std::string_view channel_value(Channel channel) {
  switch (channel) {
    case Channel::DATA:
      return "data";
    case Channel::IO_CTRL:
      return "ioCtrl";
  }
  return "?";
}

std::string_view failure_name(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::PERMISSION_DENIED:
      return "PERMISSION_DENIED";
    case TransportFailure::ADAPTER_UNAVAILABLE:
      return "ADAPTER_UNAVAILABLE";
    case TransportFailure::CONNECTION_FAILED:
      return "CONNECTION_FAILED";
    case TransportFailure::CHARACTERISTIC_NOT_FOUND:
      return "CHARACTERISTIC_NOT_FOUND";
    case TransportFailure::NOT_CONNECTED:
      return "NOT_CONNECTED";
    case TransportFailure::TIMEOUT:
      return "TIMEOUT";
  }
  return "?";
}

std::string_view failure_value(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::PERMISSION_DENIED:
      return "permissionDenied";
    case TransportFailure::ADAPTER_UNAVAILABLE:
      return "adapterUnavailable";
    case TransportFailure::CONNECTION_FAILED:
      return "connectionFailed";
    case TransportFailure::CHARACTERISTIC_NOT_FOUND:
      return "characteristicNotFound";
    case TransportFailure::NOT_CONNECTED:
      return "notConnected";
    case TransportFailure::TIMEOUT:
      return "timeout";
  }
  return "?";
}

TransportError::TransportError(TransportFailure failure_, std::string message_, std::exception_ptr cause_)
    : failure(failure_), message(std::move(message_)), cause(std::move(cause_)) {}

std::string TransportError::text() const {
  std::string out = "TransportError(";
  out += failure_name(failure);
  out += "): ";
  out += message;
  if (cause) {
    out += " -- ";
    out += cause_text(cause);
  }
  return out;
}

std::string TransportError::debug_text() const {
  std::string out = "TransportError(";
  out += failure_name(failure);
  out += ", ";
  out += pyfmt::repr(message);
  out += ")";
  return out;
}

std::string cause_text(const std::exception_ptr& failure) {
  if (!failure) return "unknown error";
  try {
    // An exception_ptr does not show its type, so it is thrown again and caught. TransportError
    // derives from std::exception and has to be caught first; otherwise only its message would be
    // returned, without the failure name and the cause.
    std::rethrow_exception(failure);
  } catch (const TransportError& error) {
    return error.text();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

namespace {

void log_scope_failure(const char* what, const std::exception_ptr& failure) {
  DaderuvidLog::warning([&] { return std::string(what) + " failed: " + cause_text(failure); });
}

}  // namespace

// A destructor is noexcept by default, so an exception that left this body would end the program
// through std::terminate.
DeviceLink::Scope::~Scope() {
  if (!link_) return;
  try {
    link_->disconnect();
  } catch (...) {
    log_scope_failure("disconnect at the end of a scoped link", std::current_exception());
  }
}

Transport::Scope::~Scope() {
  if (!transport_) return;
  try {
    transport_->dispose();
  } catch (...) {
    log_scope_failure("dispose at the end of a scoped transport", std::current_exception());
  }
}

}  // namespace daderuvid
