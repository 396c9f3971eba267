// The client's request, its two query forms, how a reply is decoded and
// judged, and the three basic queries. The camera operations built on them are
// in dcc_operations.cpp.

#include "capture/dcc_client.h"

#include <memory>
#include <stdexcept>

#include "capture/module/dcc_http.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"
#include "platform/shared_library.h"

namespace capture {

namespace {

constexpr const char* USER_AGENT = "tessik/dcc_client";

// The HTTP library is reached through the client's own module, loaded at the
// first request, not when the program starts: cpp-httplib brings OpenSSL and
// brotli, which nothing else at the start needs.
// Loaded once per process, by the first request; a failure stays.
const platform::ModuleTable<dcc_http::Api>& http_module() {
  // A function-local static is initialised once even when several threads make their first request
  // together; the others wait for that load and then read the same result.
  static const auto loaded =
      platform::load_module_table<dcc_http::Api>(PIVOTTA_DCC_HTTP_MODULE, dcc_http::ENTRY, PIVOTTA_DCC_HTTP_MODULE_VERSION);
  return loaded;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Each line trimmed, the empty ones dropped.
std::vector<std::string> trimmed_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string trimmed = text::strip(line);
    // A line of blanks is tested after trimming, so it is dropped too: "A", "  ", " B " gives "A",
    // "B".
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- the request

DccClient::DccClient() : DccClient(Options{}) {}

// base_ is built from host_ and port_, not from options, whose host has been moved away by then;
// this relies on both members being declared before base_.
DccClient::DccClient(Options options)
    : host_(std::move(options.host)),
      port_(options.port),
      timeout_(options.timeout),
      base_("http://" + host_ + ":" + std::to_string(port_) + "/"),
      clock_(clock_or_real(std::move(options.clock))) {}

// Three failures are told apart in order: the HTTP module did not load, no reply came, or a reply
// came with a status outside 200 to 299. Each exception carries the underlying reason as its
// nested cause.
std::string DccClient::get(std::string_view path_or_query) const {
  const auto& http = http_module();
  if (http.table == nullptr) {
    throw DccUnavailable(module_failure().value_or(""), std::make_exception_ptr(std::runtime_error(http.failure)));
  }
  // The slash goes in front of both forms: "session.json" becomes "/session.json" and "?CMD=x"
  // becomes "/?CMD=x".
  std::string target(1, '/');
  target += path_or_query;
  dcc_http::Reply result = http.table->get(
      {.host = host_, .port = port_, .target = target, .timeout = timeout_, .user_agent = USER_AGENT});
  if (!result.answered) {
    const std::string& words = result.failure;
    throw DccUnavailable("Cannot reach digiCamControl at " + base_ + " (" + words +
                             "). Is dCC running with the webserver enabled (Settings -> Webserver) on port " +
                             std::to_string(port_) + "?",
                         std::make_exception_ptr(std::runtime_error(words)));
  }
  const int status = result.status;
  if (status < 200 || status > 299) {
    // The body usually says more than the status line, so it is preferred; a blank body falls back
    // to the reason phrase.
    std::string detail = text::strip(text::decode_replacing(result.body));
    if (detail.empty()) detail = result.reason;
    const std::string failure = "HTTP Error " + std::to_string(status) + ": " + result.reason;
    throw DccError("HTTP " + std::to_string(status) + " from digiCamControl: " + detail,
                   std::make_exception_ptr(std::runtime_error(failure)));
  }
  // A member of a local is not moved implicitly on return; without the move the whole body,
  // perhaps an image, would be copied.
  return std::move(result.body);
}

std::string DccClient::slc(std::string_view command, std::string_view param1, std::string_view param2,
                           const std::optional<std::string>& camera) const {
  return detail::reply_text(get(detail::slc_query(command, param1, param2, camera)));
}

std::string DccClient::cmd(std::string_view window_command) const {
  return detail::reply_text(get(detail::cmd_query(window_command)));
}

// The command travels as param1 of "do", and is also the label that opens the error text when the
// reply is not "OK".
void DccClient::do_or_raise(std::string_view command) const {
  detail::ok_or_raise(slc("do", command), command);
}

// ---------------------------------------------------------------- basic queries

std::optional<std::string> DccClient::module_failure() {
  const auto& http = http_module();
  if (http.table != nullptr) return std::nullopt;
  return http.unavailable("The digiCamControl client needs cpp-httplib") + ".";
}

// The reply is not judged, so an error text sent with a success status still counts as available,
// while an error status gives false.
bool DccClient::is_available() const {
  try {
    slc("list", "cameras");
    return true;
  } catch (const DccError&) {
    return false;
  }
}

std::vector<std::string> DccClient::list_cameras() const {
  const std::string reply = slc("list", "cameras");
  // A bare "OK" acknowledges the command without naming anything; unfiltered, it would be listed
  // as a camera called "OK".
  if (reply.empty() || text::ascii_upper(reply) == "OK") return {};
  return trimmed_lines(text::split_lines(reply));
}

std::string DccClient::selected_camera() const {
  std::string reply = slc("get", "camera");
  if (text::ascii_upper(reply) == "OK") return {};
  return reply;
}

// ---------------------------------------------------------------- pure steps

PropertyValue::PropertyValue(std::int64_t value) : text_(std::to_string(value)) {}

// std::to_string would pad the number to six decimals, sending 2.5 as "2.500000".
PropertyValue::PropertyValue(double value) : text_(daderuvid::pyfmt::repr(value)) {}

namespace detail {

// Both parameters are sent even when empty. For "set", "iso", "400" and camera "CAM 1" the result
// is "?slc=set&param1=iso&param2=400&camera=CAM_1".
std::string slc_query(std::string_view command, std::string_view param1, std::string_view param2,
                      const std::optional<std::string>& camera) {
  std::string query = "?slc=" + text::encode_query_part(command) +
                      "&param1=" + text::encode_query_part(param1) +
                      "&param2=" + text::encode_query_part(param2);
  if (camera && !camera->empty()) {
    std::string name = *camera;
    // Spaces are replaced before encoding; afterwards they would already be escapes and this loop
    // would find none.
    for (char& c : name) {
      if (c == ' ') c = '_';
    }
    query += "&camera=" + text::encode_query_part(name);
  }
  return query;
}

std::string cmd_query(std::string_view window_command) {
  return "?CMD=" + text::encode_query_part(window_command);
}

std::string reply_text(std::string_view body) {
  return text::strip(text::decode_replacing(body));
}

// The "OK" test ignores case and surrounding blanks, so " ok " passes. An empty reply is a
// failure, reported as "(empty response)".
void ok_or_raise(std::string_view reply, std::string_view what) {
  if (text::ascii_upper(text::strip(reply)) == "OK") return;
  const std::string lower = text::ascii_lower(reply);
  // These phrases are matched anywhere in the lower-cased reply, and before the general error, so
  // that "Error: No camera" reaches callers as DccNoCamera.
  if (contains(lower, "no camera") || contains(lower, "not connected") || contains(lower, "no device")) {
    throw DccNoCamera(std::string(what) + ": " + std::string(reply));
  }
  throw DccError(std::string(what) +
                 " failed: " + (reply.empty() ? std::string("(empty response)") : std::string(reply)));
}

std::vector<std::string> property_values(std::string_view reply) {
  const std::string trimmed = text::strip(reply);
  if (trimmed.empty() || text::ascii_upper(trimmed) == "OK") return {};
  return trimmed_lines(text::split_crlf_lines(trimmed));
}

// Expects a reply already trimmed, as reply_text leaves it: the comparisons are exact, and "- "
// would pass as a file name.
std::optional<std::string> last_captured(std::string_view reply) {
  if (reply.empty() || reply == "-" || text::ascii_upper(reply) == "OK") return std::nullopt;
  return std::string(reply);
}

}  // namespace detail

}  // namespace capture
