/*
 * Turns calls about a head's Vision Module into checked head commands, and the head's last report
 * into plain values. A command method checks its arguments, wraps them in a packet builder and
 * passes it to send(), which runs require() before anything reaches the session; so a bad argument
 * is reported ahead of an unsuitable model or an unplugged module. status() converts the latest
 * decoded frame and sends nothing, while settings() asks the head first and then reads what the
 * session stored. stream() alone goes to the network, matching the head's group against the group
 * each module reports. Methods share no state beyond the session and the time base.
 */
#include "daderuvid/api/vision.h"

#include "daderuvid/session/rig_setup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "daderuvid/api/errors.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/registry.h"
#include "daderuvid/protocol/vision.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

using TrackerState = LibHeadModuleMk2VisionModuleTrackerState;
using FaceSearch = LibHeadModuleMk2VisionModuleFaceSearch;
using HdmiIn = LibHeadModuleMk2VisionModuleHdmiInState;

// The heads that run the Vision Module's tracking.
constexpr std::array<std::int64_t, 4> VISION_HEADS = {DdvDevice::RIRE_VEDO_V2.value(), DdvDevice::RIRE_VEDO_PRO_V2.value(),
                                                      DdvDevice::RIRE_VEDO_V3.value(),
                                                      DdvDevice::RIRE_VEDO_PRO_V3.value()};

// Tracker states in which the module follows a target.
constexpr std::array<TrackerState, 6> FOLLOWING = {
    TrackerState::TRACKING_EASY,          TrackerState::TRACKING_SPECIFIC_TARGET,
    TrackerState::TRACKING_ARBITRARY_OBJECT, TrackerState::TRACKING_EASY_ROBUST,
    TrackerState::TRACKING_EASY_AUTO_RESTART, TrackerState::TRACKING_EASY_AUTO_RESTART_AND_SELECT};

// Tracker states in which a search by direction restarts and selects.
constexpr std::array<TrackerState, 2> AUTO = {TrackerState::TRACKING_EASY_AUTO_RESTART_AND_SELECT,
                                              TrackerState::TRACKING_EASY_AUTO_RESTART_AND_SELECT_BUT_LOST};

// Slot value of a face search by direction.
constexpr std::int64_t NO_SLOT = 255;

// Limit calibration steps and the index each sends.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 9> LIMIT_STEPS = {{{"first_pose_pan", 0},
                                                                                  {"second_pose_pan", 1},
                                                                                  {"first_pose_tilt", 2},
                                                                                  {"second_pose_tilt", 3},
                                                                                  {"limitless_pan", 4},
                                                                                  {"limitless_tilt", 5},
                                                                                  {"limitless", 6},
                                                                                  {"first_pose", 7},
                                                                                  {"second_pose", 8}}};

// The set's size is deduced, so the same helper serves both FOLLOWING and AUTO.
template <class E, std::size_t N>
bool one_of(E member, const std::array<E, N>& set) {
  return std::find(set.begin(), set.end(), member) != set.end();
}

// States other than the three tested all read "unsupported", so a further enum value needs no
// change here to give a valid text.
std::string hdmi_text(HdmiIn state) {
  if (state == HdmiIn::NO_SIGNAL) return "no_signal";
  if (state == HdmiIn::RES720P) return "720p";
  if (state == HdmiIn::RES1080P) return "1080p";
  return "unsupported";
}

// ---------------------------------------------------------------- argument checks

CommandError bad(std::string_view command, std::string_view message) {
  // Adds the "vision." prefix itself, so callers pass the bare command name.
  return CommandError(std::string(reasons::BAD_ARGUMENT), fmt::format("vision.{}: {}", command, message));
}

// A real number from low to high, both included, as a double.
double number(std::string_view command, std::string_view name, const ArgValue& value, double low, double high) {
  // Stays empty for text, a truth value, an absent argument, not-a-number and the infinities,
  // which therefore share one refusal. A whole number is widened, so 1 is accepted as 1.0.
  std::optional<double> converted;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) converted = static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&value); real != nullptr && std::isfinite(*real)) converted = *real;
  if (!converted) throw bad(command, fmt::format("{} must be a finite number, got {}", name, debug_form(value)));
  // Both ends are included: with limits 0 and 1, 1.0 is returned and 1.01 is refused with the
  // limits in the message.
  if (low <= *converted && *converted <= high) return *converted;
  throw bad(command, fmt::format("{} must be from {} to {}, got {}", name, pyfmt::g(low), pyfmt::g(high),
                                 debug_form(value)));
}

// A learned-face slot: the whole number 0, 1 or 2.
std::int64_t slot_number(std::string_view command, const ArgValue& slot) {
  // Only the integer alternative counts, so 1.0 is refused although it equals a valid slot.
  const auto* whole = std::get_if<std::int64_t>(&slot);
  if (whole == nullptr || *whole < 0 || *whole > 2) {
    throw bad(command, fmt::format("slot must be 0, 1 or 2, got {}", debug_form(slot)));
  }
  return *whole;
}

// A whole number from low to high, both included.
std::int64_t whole(std::string_view command, std::string_view name, const ArgValue& value, std::int64_t low,
                   std::int64_t high) {
  // As for slots, a double is refused even when it has no fraction: 35 passes, 35.0 does not.
  // Inside this body the name number means this pointer and hides the function number().
  const auto* number = std::get_if<std::int64_t>(&value);
  if (number == nullptr || *number < low || *number > high) {
    throw bad(command, fmt::format("{} must be a whole number from {} to {}, got {}", name, low, high,
                                   debug_form(value)));
  }
  return *number;
}

// The checked counterpart of VisionMotion: plain doubles known to lie in 0..1, ready for a packet
// builder to capture.
struct Motion {
  double speed;
  double acceleration;
};

// Speed is checked first, so it is the one named when both are bad. Callers unpack the result by
// position, so swapping the two fields of Motion would still compile but exchange the values sent.
Motion motion_of(std::string_view command, const ArgValue& speed, const ArgValue& acceleration) {
  const double s = number(command, "speed", speed, 0.0, 1.0);
  const double a = number(command, "acceleration", acceleration, 0.0, 1.0);
  return {s, a};
}

// Pads to four upper-case digits, so group 300 prints as 012C.
std::string group_hex(std::int64_t group) { return fmt::format("{:04X}", group); }

}  // namespace

// ---------------------------------------------------------------- detail

namespace detail {

// The mask comes first so that signed and unsigned forms of a byte agree: 255 and -1 both become
// 255 and then -1, while 127 stays 127. Bits above the low byte are dropped, so 258 gives 2.
std::int64_t int8(std::int64_t value) {
  const std::int64_t low = value & 0xFF;
  return low > 127 ? low - 256 : low;
}

// An id byte of 255 becomes -1 and so means no slot, as does a value such as 3 that is beyond the
// three slots.
std::optional<std::int64_t> face_slot(std::int64_t value) {
  const std::int64_t slot = int8(value);
  if (slot >= 0 && slot <= 2) return slot;
  return std::nullopt;
}

// Works from the one frame alone and touches no session. Two groups of fields are conditional: the
// target's rectangle needs a following state, and the battery level needs a connected module. The
// other fields are filled in whatever those two say.
VisionStatus vision_status_of(const LibHeadModuleMk2Status& s) {
  const bool following = one_of(s.vision_module_tracker_state, FOLLOWING);
  const bool connected = s.vision_module_is_connected != 0;
  VisionStatus status{
      .connected = connected,
      .is_tracking = following,
      .state = lower_name(s.vision_module_tracker_state.name()),
      .error = s.vision_module_tracker_error == LibHeadModuleMk2VisionModuleTrackerError::NONE
                   ? std::nullopt
                   : std::optional<std::string>(lower_name(s.vision_module_tracker_error.name())),
      .hdmi = hdmi_text(s.vision_module_hdmi_in_state),
  };
  // Clamped before the cast, because a negative count turned into size_t would become a huge loop
  // limit. A reported 5 reads three entries, -1 reads none.
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(s.vision_module_num_faces_in_scene, 0, 3));
  for (std::size_t i = 0; i < count; ++i) {
    const auto& face = s.vision_module_face_detections[i];
    status.faces.push_back(VisionFace{.cx = face.cx_relative,
                                      .cy = face.cy_relative,
                                      .width = face.w_relative,
                                      .height = face.h_relative,
                                      .slot = face_slot(face.id)});
  }
  // Left absent rather than zero in the other states, so a reader can tell "no target" from a
  // target at the picture's edge.
  if (following) {
    status.target_cx = s.vision_module_tracking_rectangle_cx_relative;
    status.target_cy = s.vision_module_tracking_rectangle_cy_relative;
    status.target_width = s.vision_module_tracking_rectangle_w_relative;
  }
  // Unlike the rectangle, this does not depend on the following state: the reported index alone
  // decides.
  status.tracked_slot = face_slot(s.vision_module_current_target_index);
  // Counting up gives the ascending order VisionStatus promises: valid flags 1, 0, 1 give slots 0
  // and 2.
  for (std::int64_t i = 0; i < 3; ++i) {
    if (s.vision_module_target_slot_is_valid[static_cast<std::size_t>(i)] != 0) status.learned_slots.push_back(i);
  }
  status.limits_calibrated = s.vision_module_is_limits_calibrated != 0;
  status.lens_calibrated = s.vision_module_is_lens_calibrated != 0;
  status.usb_camera_connected = s.vision_module_is_camera_connected != 0;
  // Without a module the level stays absent, so a 0 here is a reported level and not a missing
  // one.
  if (connected) status.battery_percent = s.vision_module_battery_level;
  const FaceSearch mode = s.vision_module_current_face_search_mode;
  // Defined by exclusion: a mode other than the two resting ones counts as searching, whether it
  // was started by direction or by slot.
  status.searching = mode != FaceSearch::IDLE && mode != FaceSearch::STOP;
  return status;
}

}  // namespace detail

// ---------------------------------------------------------------- the group

VisionControl::VisionControl(std::shared_ptr<DaderuvidSession> session, TimebaseRef time)
    : session_(std::move(session)), time_(timebase_or_default(std::move(time))) {}

// Looks at the model only, not at whether a module is plugged in. require() turns a false into
// NotSupported, whereas status() turns it into an absent reading.
bool VisionControl::supported() const {
  const DaderuvidDeviceModel& model = session_->device()->model();
  const std::int64_t type = model.device_type().value();
  // The gimbal head's record shares its device type with a vision head.
  return std::find(VISION_HEADS.begin(), VISION_HEADS.end(), type) != VISION_HEADS.end() && !is_gimbal_module(model);
}

// Null in two cases, a session whose state is not a head's and a head that has not reported yet,
// so each caller has to test it. The shared pointer keeps this frame alive for the caller if the
// session goes on to store a newer one.
std::shared_ptr<const LibHeadModuleMk2Status> VisionControl::latest_frame() const {
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state())) return head->general_status.load();
  return nullptr;
}

// The model is tested before the connection, so the owner of an unsuitable head is told so instead
// of being advised to plug in a module. It returns normally when the command may go out.
void VisionControl::require(std::string_view command) const {
  if (!supported()) {
    throw NotSupported(std::string(reasons::UNSUPPORTED),
                       fmt::format("vision.{}: the Vision Module works with a RireVEDO V2 or V3 (or PRO); a {} does "
                                   "not run its tracking",
                                   command, session_->device()->display_name()));
  }
  // No status yet: the command goes out and the head's answer decides.
  if (const auto frame = latest_frame(); frame && frame->vision_module_is_connected == 0) {
    throw CommandError(std::string(reasons::VISION_NOT_CONNECTED),
                       fmt::format("vision.{}: the head does not hear a Vision Module. Plug it into the head with the "
                                   "link cable and switch it on.",
                                   command));
  }
}

// The path every head command of this class takes. require() runs first, so a refusal throws
// before the session is asked to send. The settings flag is passed on to the command factory, and
// settings() is the one caller that sets it.
void VisionControl::send(std::string_view command, PacketBuilder build, bool settings) {
  require(command);
  session_->send(session_->commands().vision(std::string(command), std::move(build), settings));
}

std::optional<VisionStatus> VisionControl::status() const {
  // The return type is spelled out because the branches return nullopt and a VisionStatus, from
  // which a lambda cannot deduce one type.
  return surfaced([&]() -> std::optional<VisionStatus> {
    if (!supported()) return std::nullopt;
    const auto frame = latest_frame();
    if (!frame) return std::nullopt;
    return detail::vision_status_of(*frame);
  });
}

VisionSettings VisionControl::settings() {
  return surfaced([&] {
    // Must come before the stored settings are read: reading first could hand back an earlier
    // answer, or none at all on the first call.
    send("settings", PacketBuilder(&vision::settings_get), true);
    const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
    const auto data = head ? head->vision_module_settings.load() : nullptr;
    // Covers both a state that is not a head's and a head state in which no settings have been
    // stored.
    if (!data) {
      throw CommandError(std::string(reasons::BAD_REPLY), "vision.settings: the head answered without the settings");
    }
    const auto& lens = data->lens_calibration_data;
    // Firmware joins the two version pairs, so 1.4 and 2.0 read "1.4 / 2.0".
    return VisionSettings{
        .sensitivity = data->tracking_sensitivity,
        .deadzone = data->deadzone,
        .focal_mm = lens.field_of_view_mm,
        .focal_min_mm = lens.field_of_view_min_mm,
        .focal_max_mm = lens.field_of_view_max_mm,
        .crop_factor = lens.crop_factor,
        .firmware = fmt::format("{}.{} / {}.{}", data->stm_fw_ver_major, data->stm_fw_ver_minor,
                                data->rpi_fw_ver_major, data->rpi_fw_ver_minor),
    };
  });
}

void VisionControl::track_face(std::optional<VisionFace> face, VisionMotion motion) {
  surfaced([&] {
    // Checked before the two forms part, so a bad speed or acceleration is reported under
    // "track_face" with or without a face.
    const auto [speed, accel] = motion_of("track_face", motion.speed, motion.acceleration);
    if (!face) {
      send("track_face", PacketBuilder([speed, accel](Cells& p, Cells& l) {
             vision::auto_face_tracking(p, l, speed, accel);
           }));
      return;
    }
    // The builder captures this copy by value, so it does not depend on the optional argument
    // after this call has returned. The box form goes out under its own command name,
    // track_face_in_box.
    const VisionFace f = *face;
    send("track_face_in_box", PacketBuilder([f, speed, accel](Cells& p, Cells& l) {
           vision::roi_face_tracking(p, l, f.cx, f.cy, f.width, f.height, speed, accel);
         }));
  });
}

// Arguments are checked in the order they are declared, and the first bad one ends the call with
// its own name in the message. The four box values use the same 0..1 scale as the faces in
// status().
void VisionControl::track_object(const ArgValue& cx, const ArgValue& cy, const ArgValue& width,
                                 const ArgValue& height, VisionMotion motion) {
  surfaced([&] {
    const double x = number("track_object", "cx", cx, 0.0, 1.0);
    const double y = number("track_object", "cy", cy, 0.0, 1.0);
    const double w = number("track_object", "width", width, 0.0, 1.0);
    const double h = number("track_object", "height", height, 0.0, 1.0);
    const auto [speed, accel] = motion_of("track_object", motion.speed, motion.acceleration);
    send("track_object", PacketBuilder([=](Cells& p, Cells& l) {
           vision::object_tracking(p, l, x, y, w, h, speed, accel);
         }));
  });
}

// The slot is checked for its range only; whether a face has been learned in it is not looked up
// here, and status().learned_slots tells that.
void VisionControl::track_learned(const ArgValue& slot, VisionMotion motion) {
  surfaced([&] {
    const std::int64_t s = slot_number("track_learned", slot);
    const auto [speed, accel] = motion_of("track_learned", motion.speed, motion.acceleration);
    send("track_learned", PacketBuilder([=](Cells& p, Cells& l) {
           vision::learned_face_tracking(p, l, s, speed, accel);
         }));
  });
}

// Two separate commands, each passing require() on its own. If the search abort throws, the
// tracking abort is not sent and the error goes to the caller.
void VisionControl::stop() {
  surfaced([&] {
    send("stop_search", PacketBuilder(&vision::face_search_abort));
    send("stop", PacketBuilder(&vision::tracking_abort));
  });
}

// cx and cy are on the 0..1 scale of VisionFace, so the centre of a face taken from status() fits
// as it is.
void VisionControl::learn_face(const ArgValue& slot, const ArgValue& cx, const ArgValue& cy) {
  surfaced([&] {
    const std::int64_t s = slot_number("learn_face", slot);
    const double x = number("learn_face", "cx", cx, 0.0, 1.0);
    const double y = number("learn_face", "cy", cy, 0.0, 1.0);
    send("learn_face", PacketBuilder([=](Cells& p, Cells& l) { vision::face_learn(p, l, s, x, y); }));
  });
}

void VisionControl::forget_face(const ArgValue& slot) {
  surfaced([&] {
    const std::int64_t s = slot_number("forget_face", slot);
    send("forget_face", PacketBuilder([=](Cells& p, Cells& l) { vision::face_forget(p, l, s); }));
  });
}

// Both values are signed, from -1 to 1, so the sign carries the direction. The local is called p_
// because the builder's own first parameter is p and would hide it.
void VisionControl::nudge(const ArgValue& pan, const ArgValue& tilt) {
  surfaced([&] {
    const double p_ = number("nudge", "pan", pan, -1.0, 1.0);
    const double t = number("nudge", "tilt", tilt, -1.0, 1.0);
    send("nudge", PacketBuilder([=](Cells& p, Cells& l) { vision::framing_nudge(p, l, p_, t); }));
  });
}

// Takes -1..1, not the 0..1 of the face and box values: the midpoint of the range is 0 here, so a
// fraction of the picture has to be rescaled before it is passed in.
void VisionControl::frame(const ArgValue& x, const ArgValue& y) {
  surfaced([&] {
    const double fx = number("frame", "x", x, -1.0, 1.0);
    const double fy = number("frame", "y", y, -1.0, 1.0);
    send("frame", PacketBuilder([=](Cells& p, Cells& l) { vision::framing_absolute(p, l, fx, fy); }));
  });
}

void VisionControl::reset_framing() {
  surfaced([&] { send("reset_framing", PacketBuilder(&vision::framing_reset)); });
}

void VisionControl::search(const ArgValue& direction, VisionSearchOptions options) {
  surfaced([&] {
    const auto [speed, accel] = motion_of("search", options.speed, options.acceleration);
    const bool has_direction = !std::holds_alternative<std::monostate>(direction);
    const bool has_slot = !std::holds_alternative<std::monostate>(options.slot);
    // The two flags are equal both when neither was given and when both were, so one comparison
    // refuses both mistakes.
    if (has_direction == has_slot) throw bad("search", R"(give a direction ("left" or "right") or a slot, not both)");
    // These defaults each serve one path: a search by slot keeps SPECIFIC_FACE and replaces the
    // slot, and a search by direction keeps NO_SLOT and replaces the mode.
    FaceSearch mode = FaceSearch::SPECIFIC_FACE;
    std::int64_t slot = NO_SLOT;
    if (has_slot) {
      slot = slot_number("search", options.slot);
    } else {
      const auto* text = std::get_if<std::string>(&direction);
      // The match is exact, so "Left" is refused. The null test comes first because a number or
      // truth value yields no text to compare.
      if (text == nullptr || (*text != "left" && *text != "right")) {
        throw bad("search", fmt::format(R"(direction must be "left" or "right", got {})", debug_form(direction)));
      }
      const bool left = *text == "left";
      // The mode depends on the tracker state last reported. In an automatic state "left" becomes
      // AUTO_RESTART_AND_SELECT_LEFT; in another state, or before the first status, it becomes
      // INSTANT_LEFT.
      const auto frame = latest_frame();
      if (frame && one_of(frame->vision_module_tracker_state, AUTO)) {
        mode = left ? FaceSearch::AUTO_RESTART_AND_SELECT_LEFT : FaceSearch::AUTO_RESTART_AND_SELECT_RIGHT;
      } else {
        mode = left ? FaceSearch::INSTANT_LEFT : FaceSearch::INSTANT_RIGHT;
      }
    }
    const std::int64_t position = mode.index();
    send("search", PacketBuilder([=](Cells& p, Cells& l) { vision::face_search(p, l, position, slot, speed, accel); }));
  });
}

// Sends the same command as the first half of stop() and leaves tracking alone.
void VisionControl::stop_search() {
  surfaced([&] { send("stop_search", PacketBuilder(&vision::face_search_abort)); });
}

void VisionControl::set_sensitivity(const ArgValue& value) {
  surfaced([&] {
    const double v = number("set_sensitivity", "value", value, 0.0, 1.0);
    send("set_sensitivity", PacketBuilder([=](Cells& p, Cells& l) { vision::tracking_sensitivity(p, l, v); }));
  });
}

// The upper limit is 0.99, so the 1.0 that set_sensitivity() takes is refused here.
void VisionControl::set_deadzone(const ArgValue& value) {
  surfaced([&] {
    const double v = number("set_deadzone", "value", value, 0.0, 0.99);
    send("set_deadzone", PacketBuilder([=](Cells& p, Cells& l) { vision::tracking_deadzone(p, l, v); }));
  });
}

void VisionControl::calibrate_limits(const ArgValue& step) {
  surfaced([&] {
    const auto* name = std::get_if<std::string>(&step);
    // The null test sits inside the predicate, so a step that is not text matches no row and gets
    // the same refusal as an unknown name.
    const auto row = std::find_if(LIMIT_STEPS.begin(), LIMIT_STEPS.end(),
                                  [&](const auto& entry) { return name != nullptr && entry.first == *name; });
    if (row == LIMIT_STEPS.end()) {
      std::vector<std::string_view> names;
      for (const auto& entry : LIMIT_STEPS) names.push_back(entry.first);
      // Sorts a separate list of views, which puts the message in alphabetical order and leaves
      // the table in index order. The views point into the table's string literals and stay valid.
      std::sort(names.begin(), names.end());
      std::string listed;
      for (const auto n : names) {
        if (!listed.empty()) listed += ", ";
        listed += pyfmt::repr(n);
      }
      throw bad("calibrate_limits", fmt::format("step must be one of [{}], got {}", listed, debug_form(step)));
    }
    // Copied out so that the builder captures a plain number: "limitless" sends 6.
    const std::int64_t index = row->second;
    send("calibrate_limits", PacketBuilder([=](Cells& p, Cells& l) { vision::limit_learn(p, l, index); }));
  });
}

// The focal length must be an integer argument from 1 to 2000, whereas the crop factor may be
// whole or fractional, so 1 and 1.5 both pass.
void VisionControl::set_lens(const ArgValue& focal_mm, const ArgValue& crop_factor) {
  surfaced([&] {
    const std::int64_t focal = whole("set_lens", "focal_mm", focal_mm, 1, 2000);
    const double crop = number("set_lens", "crop_factor", crop_factor, 0.1, 10.0);
    send("set_lens", PacketBuilder([=](Cells& p, Cells& l) { vision::lens_prime(p, l, focal, crop); }));
  });
}

void VisionControl::set_zoom_lens(const ArgValue& min_mm, const ArgValue& max_mm, const ArgValue& crop_factor) {
  surfaced([&] {
    const std::int64_t low = whole("set_zoom_lens", "min_mm", min_mm, 1, 2000);
    // The checked minimum is the lower limit of the maximum, which keeps the pair ordered: 24 and
    // 70 pass, 70 and 24 are refused with "from 70 to 2000", and equal values are allowed.
    const std::int64_t high = whole("set_zoom_lens", "max_mm", max_mm, low, 2000);
    const double crop = number("set_zoom_lens", "crop_factor", crop_factor, 0.1, 10.0);
    send("set_zoom_lens", PacketBuilder([=](Cells& p, Cells& l) { vision::lens_zoom(p, l, low, high, crop); }));
  });
}

// Tries to pair the head with its module by group number. With no group, only a given address can
// be used, unchecked; with one, even a given address must report the same group before a stream is
// opened on it.
VisionStream VisionControl::stream(VisionLookupOptions options) {
  return surfaced([&] {
    require("stream");
    const VisionPorts ports = options.ports.value_or(VisionPorts{});
    const std::string& name = session_->device()->display_name();
    const auto group = live_group_id(*session_);
    if (!group) {
      // The caller named the module: without a group there is nothing to match,
      // so the given address is taken as it is.
      if (options.ip) return VisionStream(*options.ip, {.port = ports.video, .time = time_});
      throw CommandError(std::string(reasons::VISION_NOT_FOUND),
                         fmt::format("vision.stream: {} is in no group yet, so its Vision Module cannot be told apart "
                                     "on the network; give its ip=",
                                     name));
    }
    // A given address skips the listening but still goes through the group check below, as a list
    // of one.
    const std::vector<std::string> candidates =
        options.ip ? std::vector<std::string>{*options.ip}
                   : find_vision_modules({.seconds = options.seconds, .port = ports.beacon});
    std::string heard;
    for (const auto& candidate : candidates) {
      // Candidates are asked one after another, so each silent module adds its full waiting time
      // to the call.
      const auto their = module_group(candidate, {.port = ports.status, .time = time_});
      // The head's group is known to be present here, so a module that reported none cannot
      // compare equal.
      if (their == group) return VisionStream(candidate, {.port = ports.video, .time = time_});
      if (!heard.empty()) heard += ", ";
      heard += their ? fmt::format("{} (group 0x{})", candidate, group_hex(*their)) : candidate + " (silent)";
    }
    // Reached when no candidate matched. An empty list of answers means there was no candidate at
    // all, since each one that fails to match adds an entry.
    throw CommandError(std::string(reasons::VISION_NOT_FOUND),
                       fmt::format("vision.stream: no Vision Module on this network belongs to {} (group 0x{}). "
                                   "Heard: {}. Is the module on Wi-Fi (connect_vision_module()), and the computer on "
                                   "the same network?",
                                   name, group_hex(*group), heard.empty() ? "none" : heard));
  });
}

std::string VisionControl::text() const {
  return fmt::format("VisionControl({})", session_->device()->display_name());
}

}  // namespace daderuvid
