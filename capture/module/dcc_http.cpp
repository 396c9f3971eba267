// The camera server client's module: its GET on cpp-httplib.
#include "capture/module/dcc_http.h"

#include <cmath>
#include <ctime>

#include <httplib.h>

namespace capture::dcc_http {

namespace {

// The time-out as httplib takes it: whole seconds and microseconds; a negative
// or not-a-number time-out waits not at all.
struct SecondsAndMicros {
  std::time_t sec = 0;
  std::time_t usec = 0;
};

SecondsAndMicros split_timeout(double seconds) {
  constexpr double LONGEST = 1e9;  // about 31 years
  if (!(seconds > 0.0)) return {};
  if (seconds > LONGEST) seconds = LONGEST;
  const double whole = std::floor(seconds);
  return {static_cast<std::time_t>(whole), static_cast<std::time_t>((seconds - whole) * 1e6)};
}

// What went wrong when no reply came, in words.
std::string describe(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "the connection could not be made";
    case httplib::Error::ConnectionTimeout:
      return "timed out while connecting";
    case httplib::Error::Read:
      return "no complete reply: the connection closed, the wait for data timed out or the reply was not "
             "HTTP";
    case httplib::Error::Write:
      return "the request could not be sent";
    case httplib::Error::BindIPAddress:
      return "the local address could not be bound";
    case httplib::Error::Canceled:
      return "the request was cancelled";
    case httplib::Error::ExceedRedirectCount:
      return "too many redirects";
    case httplib::Error::Compression:
      return "the reply could not be decompressed";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
      return "the secure connection failed";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

Reply get(const Request& request) {
  // A fresh connection per request: the client keeps nothing between calls.
  httplib::Client http(request.host, request.port);
  // The target is sent as it stands: the query parts are encoded already, and
  // httplib's own encoding would turn their "+" into "%2B".
  http.set_url_encode(false);
  const SecondsAndMicros t = split_timeout(request.timeout);
  http.set_connection_timeout(t.sec, t.usec);
  http.set_read_timeout(t.sec, t.usec);
  http.set_write_timeout(t.sec, t.usec);
  const httplib::Headers headers = {{"User-Agent", request.user_agent}};

  httplib::Result result = http.Get(request.target, headers);
  Reply reply;
  if (!result) {
    reply.failure = describe(result.error());
    return reply;
  }
  reply.answered = true;
  reply.status = result->status;
  reply.reason = result->reason;
  reply.body = std::move(result->body);
  return reply;
}

constexpr Api API{.get = get};

}  // namespace

}  // namespace capture::dcc_http

// The version of the build that made this module (see platform/shared_library.cmake).
extern "C" const char* pivotta_dcc_http_version() { return PIVOTTA_MODULE_VERSION; }

extern "C" const capture::dcc_http::Api* pivotta_dcc_http() {
  return &capture::dcc_http::API;
}
