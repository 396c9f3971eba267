// The geometry of panorama planning: the field of view of a lens as mounted,
// the world direction of a point of the camera's frame, yaw and pitch of a
// direction, whether a direction falls inside a camera's frame, and how wide in
// yaw a camera's view is at its narrowest (which sets the shots of a row).
//
// Angles cross every interface in degrees; radians only inside. World frame: x
// east, y north, z up. A camera is a yaw (0 north, clockwise seen from above)
// and a pitch (0 the horizon, + up), never rolled. An image point (u right, v
// down) is in the lens's image units: tangents for a rectilinear lens, the
// equisolid radius 2 sin(theta / 2) with focal length 1 for both fisheyes.
//
// Pure functions without state, safe on any thread. Nothing here reads time.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace pivotta {

// The lens model of every planning function; the settings and plans carry it as
// the keys "rect", "fisheye" and "circular".
enum class Lens { rect, fisheye, circular };

// "rect" is the rectilinear lens, "circular" the circular fisheye; any other key
// is taken as a full-frame (equisolid) fisheye.
Lens lens_of(std::string_view key);

// The radius of a circular fisheye's image circle in equisolid units: 90 degrees
// off the axis, a picture 180 degrees across.
inline const double CIRCLE_R = std::sqrt(2.0);

// A world direction (unit length where this module gives one).
struct Dir {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  friend bool operator==(const Dir&, const Dir&) = default;
};

// A point of the image, in the lens's units.
struct ImagePoint {
  double u = 0.0;
  double v = 0.0;

  friend bool operator==(const ImagePoint&, const ImagePoint&) = default;
};

// Horizontal and vertical angles in degrees (a field of view), or the frame's
// half-width and half-height in image units (halves()).
struct Extent {
  double h = 0.0;
  double v = 0.0;

  friend bool operator==(const Extent&, const Extent&) = default;
};

// Yaw and pitch of a direction, degrees.
struct Angles {
  double yaw = 0.0;
  double pitch = 0.0;

  friend bool operator==(const Angles&, const Angles&) = default;
};

// (horizontal, vertical) field of view in degrees as mounted: `sw` lies level in
// a "landscape" mount and upright in any other. Fisheyes use the equisolid
// projection and are capped at 180 degrees a side; a rectilinear lens never is.
Extent mounted_fov(double focal, double sw, double sh, std::string_view mount, Lens lens = Lens::rect);

// Half-width and half-height of a frame of `fov` degrees in the lens's units.
Extent halves(Extent fov, Lens lens = Lens::rect);

// World direction of a rectilinear image point (tangent units) for a camera at
// yaw and pitch.
Dir ray_dir(double yaw, double pitch, double u, double v);
// World direction of an image point in the lens's units; a fisheye point at
// radius 2 or more looks straight behind the camera.
Dir img_dir(double yaw, double pitch, double u, double v, Lens lens = Lens::rect);

// Points round the frame, clockwise on the image: `k` a side from the top left
// corner, or 4 `k` round a circular fisheye's circle (from the right of the
// centre), clipped to the frame.
std::vector<ImagePoint> frame_edge(Extent half, Lens lens = Lens::rect, int k = 10);

// Yaw (-180 .. 180) and pitch (-90 .. 90) of any non-zero direction.
Angles dir_angles(const Dir& d);

// Whether the camera-frame components of a direction (x right, up, fz along the
// optical axis) lie inside a frame of halves `half`; edges count as inside. The
// one test behind in_view and the coverage masks.
inline bool in_frame(double x, double up, double fz, Extent half, Lens lens) {
  if (lens == Lens::rect) {
    if (fz <= 1e-9) return false;
    return std::abs(x / fz) <= half.h && std::abs(up / fz) <= half.v;
  }
  const double rho = std::hypot(x, up);
  const double ang = std::atan2(rho, fz);
  const double r = 2.0 * std::sin(ang / 2.0);
  if (lens == Lens::circular && r > CIRCLE_R + 1e-9) return false;
  if (rho < 1e-12) return true;
  return std::abs(r * x / rho) <= half.h && std::abs(r * up / rho) <= half.v;
}

// Whether unit direction `d` lies inside the frame of a camera at yaw and pitch.
bool in_view(const Dir& d, double yaw, double pitch, Extent half, Lens lens = Lens::rect);

// The smallest yaw half-width in degrees of the view of a camera at `pitch`
// along its side edges: above 0 and at most 180.
double half_extent(double pitch, Extent fov, Lens lens = Lens::rect);

}  // namespace pivotta
