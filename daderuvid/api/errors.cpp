/*
 * Turns failures of the transport and session layers into public errors by means of two constant
 * tables. translate() rethrows the captured failure to learn its type, picks a kind and a reason
 * with route_of(), and has make_error() build the matching public class with the original failure
 * kept as its cause. Rows are found by enum value, so the order of a table is part of its meaning.
 * No state is kept between calls, and none of them depends on an earlier one.
 */
#include "daderuvid/api/errors.h"

#include <array>
#include <typeinfo>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// Indexed by TransportFailure (declaration order).
constexpr std::array<FailureRoute, 6> TRANSPORT_ROUTES{{
    {ErrorKind::CONNECTION, reasons::NO_PERMISSION},  // PERMISSION_DENIED
    {ErrorKind::CONNECTION, reasons::NO_RADIO},       // ADAPTER_UNAVAILABLE
    {ErrorKind::CONNECTION, reasons::NOT_FOUND},      // CONNECTION_FAILED
    {ErrorKind::CONNECTION, reasons::WRONG_DEVICE},   // CHARACTERISTIC_NOT_FOUND
    {ErrorKind::CONNECTION, reasons::DROPPED},        // NOT_CONNECTED
    {ErrorKind::CONNECTION, reasons::TIMED_OUT},      // TIMEOUT
}};

// Indexed by SessionFailure (declaration order).
constexpr std::array<FailureRoute, 9> SESSION_ROUTES{{
    {ErrorKind::COMMAND, reasons::NOT_CONNECTED},     // NOT_CONNECTED
    {ErrorKind::COMMAND, reasons::CLOSED},            // DISPOSED
    {ErrorKind::COMMAND, reasons::NO_REPLY},          // TIMEOUT
    {ErrorKind::NOT_SUPPORTED, reasons::UNSUPPORTED}, // UNSUPPORTED
    {ErrorKind::COMMAND, reasons::BAD_REPLY},         // MALFORMED_PACKET
    {ErrorKind::COMMAND, reasons::BAD_REPLY},         // UNEXPECTED_RESPONSE
    {ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED}, // PAIRING_FAILED
    {ErrorKind::COMMAND, reasons::BAD_ARGUMENT},      // INVALID_ARGUMENT
    {ErrorKind::COMMAND, reasons::FROM_CALLBACK},     // FROM_CALLBACK
}};

// The checks compare counts, not order, so rows have to be moved by hand together with the
// enumerators. The second one takes FROM_CALLBACK as the last session failure (8 + 1 == 9 rows),
// so it must stay last.
static_assert(TRANSPORT_ROUTES.size() == TRANSPORT_FAILURES.size());
static_assert(static_cast<std::size_t>(SessionFailure::FROM_CALLBACK) + 1 == SESSION_ROUTES.size());

std::string type_name(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  // __cxa_demangle allocates the name with malloc and hands it to the caller, hence std::free as
  // the deleter. The return below copies the text before the buffer goes.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

// The debug form of whatever was thrown: its type name and its message.
std::string debug_form(const std::exception_ptr& failure) {
  // Rethrowing an empty exception_ptr is undefined behaviour, so it is answered first.
  if (!failure) return pyfmt::NONE;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    // The catch by reference keeps the object whole, so typeid gives the class actually thrown and
    // not std::exception.
    return type_name(typeid(e)) + "(" + pyfmt::repr(e.what()) + ")";
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

Error::Error(std::string reason_, std::string message_, std::exception_ptr cause_)
    : reason(std::move(reason_)), message(std::move(message_)), cause(std::move(cause_)) {
  // The parameters are moved from by now, so the text is joined from the members. what() hands out
  // a pointer into it, which stays valid as long as the error lives.
  text_ = reason + ": " + message;
}

std::string Error::debug_text() const {
  return std::string(kind_name()) + "(" + pyfmt::repr(reason) + ", " + pyfmt::repr(message) + ")";
}

// make_exception_ptr stores its argument by static type, so each kind needs its own case for a
// later catch to match the right class.
std::exception_ptr make_error(ErrorKind kind, std::string reason, std::string message, std::exception_ptr cause) {
  switch (kind) {
    case ErrorKind::CONNECTION:
      return std::make_exception_ptr(ConnectionError(std::move(reason), std::move(message), std::move(cause)));
    case ErrorKind::COMMAND:
      return std::make_exception_ptr(CommandError(std::move(reason), std::move(message), std::move(cause)));
    case ErrorKind::NOT_SUPPORTED:
      return std::make_exception_ptr(NotSupported(std::move(reason), std::move(message), std::move(cause)));
  }
  // Reached for a kind value outside the enumerators, which yields a plain Error.
  return std::make_exception_ptr(Error(std::move(reason), std::move(message), std::move(cause)));
}

void throw_error(ErrorKind kind, std::string reason, std::string message, std::exception_ptr cause) {
  std::rethrow_exception(make_error(kind, std::move(reason), std::move(message), std::move(cause)));
}

// at() checks the index: a value beyond the table throws std::out_of_range instead of reading past
// it.
FailureRoute route_of(TransportFailure failure) { return TRANSPORT_ROUTES.at(static_cast<std::size_t>(failure)); }

FailureRoute route_of(SessionFailure failure) { return SESSION_ROUTES.at(static_cast<std::size_t>(failure)); }

std::exception_ptr translate(const std::exception_ptr& failure, TranslateOptions options) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Error&) {
      // Returning the same pointer makes a second translation harmless: a public error is not
      // wrapped again.
      return failure;
    } catch (const TransportError& e) {
      const FailureRoute route = route_of(e.failure);
      return make_error(route.kind, std::string(route.reason), e.message, failure);
    } catch (const SessionError& e) {
      FailureRoute route = route_of(e.failure());
      if (options.connecting && e.failure() == SessionFailure::TIMEOUT) {
        // While connecting, a TIMEOUT is no longer the table's COMMAND with no_reply but a
        // CONNECTION with timed_out.
        route = {ErrorKind::CONNECTION, reasons::TIMED_OUT};
      } else if (options.connecting && e.failure() == SessionFailure::NOT_CONNECTED) {
        route = {ErrorKind::CONNECTION, reasons::DROPPED};
      }
      std::string message = e.message();
      if (e.command() && !e.command()->empty()) message += " (" + *e.command() + ")";
      return make_error(route.kind, std::string(route.reason), std::move(message), failure);
    } catch (...) {
      // not ours: reported below
    }
  }
  // Thrown outside the try block, since the catch (...) above would otherwise swallow it. An empty
  // pointer arrives here too.
  throw ArgumentError("not a device or link failure: " + debug_form(failure));
}

}  // namespace daderuvid
