#pragma once
// The camera pose of one photo of a turntable session in a frame fixed to the
// turntable's plate: the camera centre in metres and its world-to-camera
// rotation. The turntable turns the object; the exports want a still object and
// a camera that went round it. World frame: right-handed, metres, origin at the
// plate's centre at plate level, Z up along the turning axis, +X toward the
// camera of a photo at turn 0. Camera frame: x right, y down, z forward. Also the
// rotation as a Hamilton quaternion (w, x, y, z), w never negative, and the rig
// geometry choices the PHOTOGRAMMETRY tab offers.
//
// Pure functions; any thread. Nothing here reads time.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "app/exports/session_reader.h"

namespace pivotta {

// What the slider does to the camera, as (key, label) in list order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> SLIDE_USE{{
    {"up", "Slider raises the camera"},
    {"down", "Slider lowers the camera"},
    {"toward", "Slider moves the camera toward the object"},
    {"away", "Slider moves the camera away from the object"},
    {"none", "Ignore the slider"},
}};

// How a mask tells the object from the background, as (key, label) in list order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> MASK_SOURCE{{
    {"dark", "Object darker than the background (backlit)"},
    {"bright", "Object brighter than the background (dark backdrop)"},
}};

// The rough rig geometry the user enters.
struct Geo {
  double distance = 60.0;  // cm, from the plate's axis to the camera, horizontally
  double height = 15.0;    // cm, camera above the plate
  double pitch = -10.0;    // degrees at ring 1, positive looking up
  bool turn_cw = true;     // the plate turns clockwise, seen from above, as TURN grows
  bool tilt_up = true;     // a growing tilt reading points the camera up
  std::string slide = "up";  // a SLIDE_USE key

  friend bool operator==(const Geo&, const Geo&) = default;
};

using Vec3 = std::array<double, 3>;
// Rows: the camera's x (right), y (down) and z (forward) axes in world coordinates.
using Rotation = std::array<Vec3, 3>;
using Quaternion = std::array<double, 4>;  // w, x, y, z

struct CameraPose {
  Vec3 centre{};
  Rotation rotation{};

  friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

// The pose of a photo. ValueError when the row has no turn reading and its
// "turn_target_deg" is not a number.
CameraPose camera_pose(const PhotoRecord& row, const Session& sess, const Geo& geo);

Vec3 cross(const Vec3& a, const Vec3& b);
// The vector over its length; a zero vector comes back as zeros.
Vec3 norm(const Vec3& v);
// The rotation's quaternion, w >= 0 (not normalised again).
Quaternion quat(const Rotation& rm);

}  // namespace pivotta
