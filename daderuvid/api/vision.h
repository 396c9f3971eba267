#pragma once
// The Vision Module group of a connected head (kept privately by its Device):
// what the module sees and does as the head last reported it, the module's
// settings, the commands the head relays to it, and the module's own picture
// on the network.
//
// The group holds only the unit's session. Readings come from the session's
// latest decoded general status and vision settings and send nothing; every
// command goes through one path that checks the model and the head's last
// report of the module, then sends one head command through the session.
//
// Arguments arrive as ArgValue, as a script or a settings file would hand them
// over: a truth value is never a number, not-a-number and the infinities are
// refused before any range test, and every refusal is CommandError
// bad_argument "vision.<command>: <text>" raised before anything is sent.
// Session and transport failures leave as the public error kinds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "daderuvid/api/guards.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/api/vision_network.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

// One face the module sees; the four values are fractions of the picture.
struct VisionFace {
  double cx;
  double cy;
  double width;
  double height;
  // The learned-face slot (0, 1 or 2) the face's id names; absent when none.
  std::optional<std::int64_t> slot = std::nullopt;

  bool operator==(const VisionFace&) const = default;
  static constexpr auto json_fields() {
    return std::tuple{json_field("cx", &VisionFace::cx), json_field("cy", &VisionFace::cy),
                      json_field("width", &VisionFace::width), json_field("height", &VisionFace::height),
                      json_field("slot", &VisionFace::slot)};
  }
  DADERUVID_JSONABLE(VisionFace)
};

// The module's state as the head reported it.
struct VisionStatus {
  bool connected;
  bool is_tracking;
  std::string state;                 // the tracker state's name in lower case
  std::optional<std::string> error;  // the tracker error's name in lower case; absent: none
  std::string hdmi;                  // "no_signal", "720p", "1080p" or "unsupported"
  std::vector<VisionFace> faces = {};
  // The tracked target, only while the module follows one.
  std::optional<double> target_cx = std::nullopt;
  std::optional<double> target_cy = std::nullopt;
  std::optional<double> target_width = std::nullopt;
  std::optional<std::int64_t> tracked_slot = std::nullopt;
  std::vector<std::int64_t> learned_slots = {};  // ascending
  bool limits_calibrated = false;
  bool lens_calibrated = false;
  bool usb_camera_connected = false;
  // As the head reports it; absent while the head does not hear the module.
  std::optional<std::int64_t> battery_percent = std::nullopt;
  bool searching = false;

  bool operator==(const VisionStatus&) const = default;
  static constexpr auto json_fields() {
    using S = VisionStatus;
    return std::tuple{json_field("connected", &S::connected),
                      json_field("is_tracking", &S::is_tracking),
                      json_field("state", &S::state),
                      json_field("error", &S::error),
                      json_field("hdmi", &S::hdmi),
                      json_field("faces", &S::faces),
                      json_field("target_cx", &S::target_cx),
                      json_field("target_cy", &S::target_cy),
                      json_field("target_width", &S::target_width),
                      json_field("tracked_slot", &S::tracked_slot),
                      json_field("learned_slots", &S::learned_slots),
                      json_field("limits_calibrated", &S::limits_calibrated),
                      json_field("lens_calibrated", &S::lens_calibrated),
                      json_field("usb_camera_connected", &S::usb_camera_connected),
                      json_field("battery_percent", &S::battery_percent),
                      json_field("searching", &S::searching)};
  }
  DADERUVID_JSONABLE(VisionStatus)
};

// The module's settings as the head answered them.
struct VisionSettings {
  double sensitivity;
  double deadzone;
  std::int64_t focal_mm;
  std::int64_t focal_min_mm;
  std::int64_t focal_max_mm;
  double crop_factor;
  std::string firmware;  // "<mcu major>.<minor> / <computer major>.<minor>"

  bool operator==(const VisionSettings&) const = default;
  static constexpr auto json_fields() {
    using S = VisionSettings;
    return std::tuple{json_field("sensitivity", &S::sensitivity),   json_field("deadzone", &S::deadzone),
                      json_field("focal_mm", &S::focal_mm),         json_field("focal_min_mm", &S::focal_min_mm),
                      json_field("focal_max_mm", &S::focal_max_mm), json_field("crop_factor", &S::crop_factor),
                      json_field("firmware", &S::firmware)};
  }
  DADERUVID_JSONABLE(VisionSettings)
};

// speed and acceleration of the tracking and search commands: fractions 0..1.
struct VisionMotion {
  ArgValue speed = 0.5;
  ArgValue acceleration = 0.25;
};

struct VisionSearchOptions {
  ArgValue slot = {};  // absent: search by direction
  ArgValue speed = 0.5;
  ArgValue acceleration = 0.25;
};

// The network ports stream() uses; the module's own by default.
struct VisionPorts {
  int status = STATUS_PORT;
  int video = VIDEO_PORT;
  int beacon = BEACON_PORT;
};

struct VisionLookupOptions {
  // A module's address to check instead of listening for beacons.
  std::optional<std::string> ip = std::nullopt;
  // How long to listen for beacons when no ip is given (checked there).
  ArgValue seconds = 3.0;
  std::optional<VisionPorts> ports = std::nullopt;
};

class VisionControl {
 public:
  // Keeps the session; nothing is sent and the session is not examined. `time`
  // times stream()'s wait for a module's group and is handed to the stream it
  // opens; null: the process's monotonic clock and real waits.
  explicit VisionControl(std::shared_ptr<DaderuvidSession> session, TimebaseRef time = nullptr);

  // The module's state from the head's latest general status; absent on a unit
  // that cannot run the module and before the first general status. Sends nothing.
  std::optional<VisionStatus> status() const;
  // Asks the head for the module's settings and firmware versions.
  VisionSettings settings();

  // Without a face: track the face the module picks; with one (from status().faces):
  // track the face in its box.
  void track_face(std::optional<VisionFace> face = std::nullopt, VisionMotion motion = {});
  void track_object(const ArgValue& cx, const ArgValue& cy, const ArgValue& width, const ArgValue& height,
                    VisionMotion motion = {});
  void track_learned(const ArgValue& slot, VisionMotion motion = {});
  // Ends a face search, then tracking.
  void stop();
  void learn_face(const ArgValue& slot, const ArgValue& cx, const ArgValue& cy);
  void forget_face(const ArgValue& slot);
  void nudge(const ArgValue& pan, const ArgValue& tilt);
  void frame(const ArgValue& x, const ArgValue& y);
  void reset_framing();
  // By direction ("left" or "right") or, with options.slot, for a learned face.
  void search(const ArgValue& direction = {}, VisionSearchOptions options = {});
  void stop_search();
  void set_sensitivity(const ArgValue& value);
  void set_deadzone(const ArgValue& value);
  // One step of the limit calibration, by its name ("first_pose_pan" ... "limitless").
  void calibrate_limits(const ArgValue& step);
  void set_lens(const ArgValue& focal_mm, const ArgValue& crop_factor = 1.0);
  void set_zoom_lens(const ArgValue& min_mm, const ArgValue& max_mm, const ArgValue& crop_factor = 1.0);

  // The picture of the module plugged into this head: the module on the network
  // whose group equals the head's. CommandError vision_not_found when none does
  // or the head is in no group.
  VisionStream stream(VisionLookupOptions options = {});

  // "VisionControl(<display name>)"
  std::string text() const;

 private:
  bool supported() const;
  std::shared_ptr<const LibHeadModuleMk2Status> latest_frame() const;
  void require(std::string_view command) const;
  void send(std::string_view command, PacketBuilder build, bool settings = false);

  std::shared_ptr<DaderuvidSession> session_;
  TimebaseRef time_;
};

namespace detail {
// The low 8 bits as a two's-complement byte: 255 gives -1, 128 gives -128.
std::int64_t int8(std::int64_t value);
// int8(value) when it is 0, 1 or 2; else absent.
std::optional<std::int64_t> face_slot(std::int64_t value);
// The module's state as one general status reports it.
VisionStatus vision_status_of(const LibHeadModuleMk2Status& s);
}  // namespace detail

}  // namespace daderuvid
