#pragma once
// Where a unit or a rig stands: the six axes a rig can have (RigAxis) and an
// immutable pose with one optional value per axis (RigPose), in degrees and
// centimetres. An absent axis is not fitted or not reported; absent and 0 are
// different. AbsoluteReading is a pose read from a unit's state with its time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daderuvid {

// What a unit's numeric position read-out reports for an axis that is not fitted.
inline constexpr double AXIS_NOT_FITTED = -1.0;

// The axes of a rig, in declaration order: the head's pan and tilt, a slide, a
// focus motor, and the pan and tilt of a jib arm (separate from the head's).
class RigAxis {
 public:
  static const RigAxis PAN;
  static const RigAxis TILT;
  static const RigAxis SLIDE;
  static const RigAxis FOCUS;
  static const RigAxis JIB_PAN;
  static const RigAxis JIB_TILT;

  // The declared name, the axis's identifier ("JIB_PAN").
  constexpr std::string_view name() const noexcept { return ENTRIES[position_].name; }
  // The text in a pose's text form ("JIB PAN").
  constexpr std::string_view label() const noexcept { return ENTRIES[position_].label; }
  // Written directly after a value: "°" for angles, " cm" for lengths.
  constexpr std::string_view unit() const noexcept { return ENTRIES[position_].unit; }
  // Measured in degrees.
  constexpr bool angular() const noexcept { return ENTRIES[position_].angular; }
  // The 0-based declaration position.
  constexpr std::size_t index() const noexcept { return position_; }

  static constexpr std::array<RigAxis, 6> members() noexcept {
    return {RigAxis(0), RigAxis(1), RigAxis(2), RigAxis(3), RigAxis(4), RigAxis(5)};
  }

  // The value to 2 decimals for an angle, 1 for a length (exact binary value,
  // halves away from zero), then the unit: PAN 12.5 -> "12.50°", SLIDE 30.25 ->
  // "30.3 cm". Non-finite values read "NaN", "Infinity", "-Infinity".
  std::string format(double value) const;

  friend constexpr bool operator==(RigAxis a, RigAxis b) noexcept { return a.position_ == b.position_; }

 private:
  struct Entry {
    std::string_view name;
    std::string_view label;
    std::string_view unit;
    bool angular;
  };
  static constexpr Entry ENTRIES[] = {
      {"PAN", "PAN", "\u00b0", true},           {"TILT", "TILT", "\u00b0", true},
      {"SLIDE", "SLIDE", " cm", false},         {"FOCUS", "FOCUS", " cm", false},
      {"JIB_PAN", "JIB PAN", "\u00b0", true},   {"JIB_TILT", "JIB TILT", "\u00b0", true},
  };

  constexpr explicit RigAxis(std::uint8_t position) noexcept : position_(position) {}
  std::uint8_t position_;
};

inline constexpr RigAxis RigAxis::PAN{0};
inline constexpr RigAxis RigAxis::TILT{1};
inline constexpr RigAxis RigAxis::SLIDE{2};
inline constexpr RigAxis RigAxis::FOCUS{3};
inline constexpr RigAxis RigAxis::JIB_PAN{4};
inline constexpr RigAxis RigAxis::JIB_TILT{5};

// A position with one optional value per axis, stored exactly as given. Build
// with the fields by name: RigPose{.pan_deg = 12.5, .slide_cm = 30.25}.
struct RigPose {
  std::optional<double> pan_deg = std::nullopt;
  std::optional<double> tilt_deg = std::nullopt;
  std::optional<double> slide_cm = std::nullopt;
  std::optional<double> focus_cm = std::nullopt;
  std::optional<double> jib_pan_deg = std::nullopt;
  std::optional<double> jib_tilt_deg = std::nullopt;

  // Every axis absent.
  static const RigPose UNKNOWN;
  // Every axis 0, except focus at 100 cm.
  static const RigPose ORIGIN;

  // The value of the axis's field.
  std::optional<double> operator[](RigAxis axis) const noexcept;
  // The axes with a value, in declaration order.
  std::vector<RigAxis> present_axes() const;
  bool is_empty() const noexcept;
  // A copy with the axis's field set to value (none clears it).
  RigPose with_axis(RigAxis axis, std::optional<double> value) const noexcept;
  // A pose of protocol values: every value equal to AXIS_NOT_FITTED becomes absent.
  static RigPose from_raw(const RigPose& raw) noexcept;

  // "RigPose(PAN 12.50°, SLIDE 30.3 cm)", or "RigPose(unknown)" with no axis.
  std::string text() const;

  bool operator==(const RigPose&) const = default;
  std::size_t hash() const noexcept;
};

inline constexpr RigPose RigPose::UNKNOWN{};
inline constexpr RigPose RigPose::ORIGIN{
    .pan_deg = 0.0, .tilt_deg = 0.0, .slide_cm = 0.0, .focus_cm = 100.0, .jib_pan_deg = 0.0, .jib_tilt_deg = 0.0};

// A pose read from a unit's state.
struct AbsoluteReading {
  RigPose pose;
  double at = 0.0;                                     // seconds: when the reading holds
  std::optional<double> slide_fraction = std::nullopt;  // the slide's position as a fraction of its travel
  bool trusted = true;                                  // from a live position read-out

  bool operator==(const AbsoluteReading&) const = default;
  std::size_t hash() const noexcept;
};

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::RigAxis> {
  std::size_t operator()(daderuvid::RigAxis axis) const noexcept { return axis.index(); }
};
template <>
struct std::hash<daderuvid::RigPose> {
  std::size_t operator()(const daderuvid::RigPose& pose) const noexcept { return pose.hash(); }
};
template <>
struct std::hash<daderuvid::AbsoluteReading> {
  std::size_t operator()(const daderuvid::AbsoluteReading& reading) const noexcept { return reading.hash(); }
};
