#pragma once
// DccClient: the client of the camera server's small web server on the local
// machine (port 5513 by default). Every operation is one HTTP GET, or a short
// fixed sequence of them: a single-command query ("?slc=get&param1=iso&param2=")
// judged by its "OK" reply where the command asks for it, a window-command query
// ("?CMD=LiveViewWnd_Show"), or a path ("session.json", "image/<name>",
// "preview.jpg", "liveview.jpg").
//
//   DccClient dcc;                                    // localhost:5513, 8 s per request
//   if (dcc.is_available()) dcc.set_shutter("1/500");
//   std::string name = dcc.capture_and_wait({.autofocus = false});
//
// Failures: a reply with an error status is DccError ("HTTP 500 from
// digiCamControl: ..."), no reply at all (nothing listening, a time-out, a reply
// that is not HTTP) DccUnavailable naming the address and port, a judged reply
// that says no camera is there DccNoCamera, any other refused command DccError.
// Nothing is retried or logged.
//
// Threads: the client holds only its address, time-out and clock and keeps
// nothing between calls, so several threads may use one client at once; each
// call blocks its thread, each wait for the network bounded by the time-out.
// Time: only wait_for_capture reads the clock (its deadline and its pauses).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/clock.h"
#include "capture/errors.h"

namespace capture {

// Where the camera server puts a photo it takes.
inline constexpr int TRANSFER_PC_ONLY = 1;
inline constexpr int TRANSFER_CAMERA_ONLY = 2;
inline constexpr int TRANSFER_PC_AND_CAMERA = 3;

// The camera server's exposure property names, in the order a snapshot reads them.
inline constexpr std::array<std::string_view, 8> EXPOSURE_PROPERTIES = {
    "shutterspeed", "iso",       "aperture", "exposurecompensation",
    "whitebalance", "focusmode", "mode",     "compressionsetting"};

// A camera's serial and exposure state as the camera server reports it; a field
// is empty only when its request failed.
struct CameraState {
  std::string serial;
  std::string shutterspeed;
  std::string iso;
  std::string aperture;
  std::string exposurecompensation;
  std::string whitebalance;
  std::string focusmode;
  std::string mode;
  std::string compressionsetting;
  friend bool operator==(const CameraState&, const CameraState&) = default;
};

// A property value as sent: text as it stands, a whole number in decimal, a real
// number in its shortest round-trip form (30.0, 2.5).
class PropertyValue {
 public:
  PropertyValue(std::string text) : text_(std::move(text)) {}
  PropertyValue(const char* text) : text_(text) {}
  PropertyValue(std::string_view text) : text_(text) {}
  PropertyValue(std::int64_t value);
  PropertyValue(int value) : PropertyValue(static_cast<std::int64_t>(value)) {}
  PropertyValue(double value);
  PropertyValue(bool) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct CaptureOptions {
  bool autofocus = true;  // false fires without autofocus ("capturenoaf")
  std::optional<std::string> filename =
      std::nullopt;  // the full path to save under; none or empty: the session's own
};

struct WaitForCaptureOptions {
  std::optional<std::string> previous = std::nullopt;  // the name reported before firing
  double timeout = 30.0;                               // seconds
  double poll = 0.25;                                  // seconds between two reads
};

struct CaptureAndWaitOptions {
  bool autofocus = true;
  double timeout = 30.0;  // seconds
};

class DccClient {
 public:
  struct Options {
    std::string host = "localhost";
    int port = 5513;
    double timeout = 8.0;      // seconds: connecting and each wait for data
    ClockRef clock = nullptr;  // default: the real clock
  };

  // Sends nothing: succeeds whether or not the camera server runs.
  DccClient();
  explicit DccClient(Options options);

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  double timeout() const { return timeout_; }
  // "http://<host>:<port>/".
  const std::string& base() const { return base_; }

  // ---- basic queries
  // Why no request can be made when the client's HTTP module cannot be loaded
  // (loading it at the first call): the module, the files refused or the
  // folders looked in; none when it is loaded. Never throws.
  static std::optional<std::string> module_failure();
  // Whether the web server answers a trivial command (any success status). Never throws.
  bool is_available() const;
  // The serials or names of the connected cameras; empty when there are none.
  std::vector<std::string> list_cameras() const;
  // The selected camera's serial; empty when none is selected.
  std::string selected_camera() const;

  // ---- properties
  // The reply as it stands, trimmed (also when it is an error text).
  std::string get_property(std::string_view name) const;
  void set_property(std::string_view name, const PropertyValue& value,
                    const std::optional<std::string>& camera = std::nullopt) const;
  // The values the camera allows, in reply order; empty for an empty or "OK" reply.
  std::vector<std::string> list_property_values(std::string_view name) const;
  // Sets every pair in one request ("name value|name value"); nothing is sent
  // for no pairs.
  void set_many(const std::vector<std::pair<std::string, PropertyValue>>& props,
                const std::optional<std::string>& camera = std::nullopt) const;
  // The selected camera and each of EXPOSURE_PROPERTIES, nine requests in order;
  // a property whose request fails with a DccError stays empty.
  CameraState snapshot() const;
  void set_iso(const PropertyValue& value) const;
  void set_shutter(const PropertyValue& value) const;
  void set_aperture(const PropertyValue& value) const;
  void set_white_balance(const PropertyValue& value) const;
  void set_exposure_compensation(const PropertyValue& value) const;
  void set_focus_mode(const PropertyValue& value) const;
  void set_compression(const PropertyValue& value) const;

  // ---- session
  void set_session_folder(const std::filesystem::path& folder) const;
  void set_filename_template(std::string_view name_template) const;
  // The mode's digits, unchecked (TRANSFER_PC_ONLY ...).
  void set_transfer(int mode) const;
  // The camera server's session; DccError when it is not valid JSON.
  nlohmann::ordered_json session_json() const;
  void next_series() const;

  // ---- capture
  void capture(const CaptureOptions& options = {}) const;
  // The last captured file's name; none while a capture runs ("-") or when there
  // is nothing to report. A lone "?" comes back as it is.
  std::optional<std::string> get_last_captured() const;
  // Reads get_last_captured until it reports a name other than `previous`;
  // DccError once `timeout` has passed. No cancel test.
  std::string wait_for_capture(const WaitForCaptureOptions& options = {}) const;
  // Reads the name, fires, and waits for a new name.
  std::string capture_and_wait(const CaptureAndWaitOptions& options = {}) const;

  // ---- images and live view
  // Fetches a photo of the session and writes it to `dest` (through dest.tmp,
  // then renamed), making its folder; nothing is written when the fetch fails.
  std::filesystem::path download_image(std::string_view name, const std::filesystem::path& dest) const;
  std::string get_preview_jpeg() const;
  void liveview_show() const;
  void liveview_hide() const;
  void liveview_focus() const;
  // One live-view frame; meaningful only after liveview_show().
  std::string get_liveview_jpeg() const;

  // ---- bulb
  void bulb_set_capture_time(double seconds) const;
  void bulb_set_num_photos(std::int64_t n) const;
  void bulb_set_wait_time(double seconds) const;
  void bulb_start() const;
  void bulb_end() const;

 private:
  // One GET of "/" + `path_or_query`: the whole body.
  std::string get(std::string_view path_or_query) const;
  // A single-command query's reply, decoded and trimmed, not judged.
  std::string slc(std::string_view cmd, std::string_view param1 = {}, std::string_view param2 = {},
                  const std::optional<std::string>& camera = std::nullopt) const;
  // A window-command query's reply, decoded and trimmed, not judged.
  std::string cmd(std::string_view window_command) const;
  // "do" `command`, judged with the command as what.
  void do_or_raise(std::string_view command) const;

  std::string host_;
  int port_;
  double timeout_;
  std::string base_;
  ClockRef clock_;
};

// The client's pure steps, apart for their tests.
namespace detail {

// "?slc=<cmd>&param1=<p1>&param2=<p2>" plus "&camera=<camera>" (spaces as "_")
// when a camera is given and not empty, each part percent-encoded.
std::string slc_query(std::string_view cmd, std::string_view param1, std::string_view param2,
                      const std::optional<std::string>& camera);
// "?CMD=<window_command>".
std::string cmd_query(std::string_view window_command);
// A reply body as text: invalid UTF-8 replaced, surrounding white space trimmed.
std::string reply_text(std::string_view body);
// Returns when `text` means success ("OK" in any case, blanks around it);
// DccNoCamera when it says no camera is there, else DccError.
void ok_or_raise(std::string_view text, std::string_view what);
// The reply of a "list" of property values.
std::vector<std::string> property_values(std::string_view text);
// The reply of "get lastcaptured".
std::optional<std::string> last_captured(std::string_view text);

}  // namespace detail

}  // namespace capture
