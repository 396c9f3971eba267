#include "daderuvid/api/move.h"

#include <cmath>

#include <fmt/format.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/api/guards.h"

namespace daderuvid {

namespace {
constexpr std::string_view STYLE_COMMAND = "MoveStyle";
}  // namespace

MoveRequest MoveStyle::request(std::int64_t aim_index, std::optional<std::int64_t> start) const {
  return surfaced([&] {
    guards::fraction(STYLE_COMMAND, "speed", speed, {.allow_zero = false});
    guards::fraction(STYLE_COMMAND, "acceleration", acceleration, {.allow_zero = true});
    return MoveRequest{
        .aim_index = aim_index,
        .start_index = start ? *start : MoveRequest::FROM_CURRENT_POSITION,
        .loop = loop,
        .relative_speed = speed,
        .accel_in_ratio = acceleration,
        .accel_out_ratio = acceleration,
    };
  });
}

MoveStyle style_or_default(const std::optional<MoveStyle>& style) { return style ? *style : MoveStyle{}; }

std::string MoveOutcome::text() const {
  if (is_success()) {
    // Truncated toward zero; a zero result is written 0, never -0.
    double ms = std::trunc(duration * 1000.0);
    if (ms == 0.0) ms = 0.0;
    return fmt::format("MoveOutcome(ok, {:.0f} ms)", ms);
  }
  std::string out = accepted ? "MoveOutcome(timed out" : "MoveOutcome(refused";
  if (reason) out += ": " + *reason;
  out += ")";
  return out;
}

std::optional<double> arrival_tolerance(RigAxis axis) {
  if (axis == RigAxis::PAN || axis == RigAxis::TILT || axis == RigAxis::SLIDE) return 0.25;
  if (axis == RigAxis::JIB_PAN || axis == RigAxis::JIB_TILT) return 0.4;
  return std::nullopt;
}

std::string_view short_move_hint(std::string_view unit) {
  if (unit == "degrees") return "A planned move shorter than about 3 degrees may not start.";
  if (unit == "cm") return "A planned slider move shorter than about 1 cm may not start.";
  return {};
}

std::string_view pose_field_name(RigAxis axis) {
  static constexpr std::array<std::string_view, 6> NAMES{"pan_deg",  "tilt_deg",    "slide_cm",
                                                         "focus_cm", "jib_pan_deg", "jib_tilt_deg"};
  return NAMES[axis.index()];
}

std::optional<std::string_view> no_poses_text(DeviceFamily family) {
  if (family == DeviceFamily::TRIPOD) return "a tripod does not store poses";
  return std::nullopt;
}

}  // namespace daderuvid
