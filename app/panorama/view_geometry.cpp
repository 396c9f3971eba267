/*
 * Maps points of a camera's frame to world directions and tests directions against that frame.
 * mounted_fov gives the degrees a sensor covers, halves turns them into image units, and img_dir
 * carries a point in those units through world_of to a unit direction. in_view runs the same
 * rotation backwards and leaves the edge test to in_frame. half_extent chains halves, img_dir and
 * dir_angles down the right side of the frame.
 */
#include "app/panorama/view_geometry.h"

#include <algorithm>
#include <numbers>

namespace pivotta {

namespace {

constexpr double PI = std::numbers::pi;

double rad(double deg) { return deg * PI / 180.0; }
double deg(double rad) { return rad * 180.0 / PI; }

// Camera-frame components (x right, up, fw forward) of a camera at yaw and
// pitch, turned into a unit world direction: tilted about the camera's
// horizontal axis, then turned clockwise about the vertical.
Dir world_of(double yaw, double pitch, double x, double up, double fw) {
  const double t = rad(pitch);
  const double s = rad(yaw);
  const double y0 = fw * std::cos(t) - up * std::sin(t);
  const double z = fw * std::sin(t) + up * std::cos(t);
  const double X = x * std::cos(s) + y0 * std::sin(s);
  const double Y = -x * std::sin(s) + y0 * std::cos(s);
  const double n = std::sqrt(X * X + Y * Y + z * z);
  return {X / n, Y / n, z / n};
}

}  // namespace

Lens lens_of(std::string_view key) {
  if (key == "rect") return Lens::rect;
  if (key == "circular") return Lens::circular;
  return Lens::fisheye;
}

Extent mounted_fov(double focal, double sw, double sh, std::string_view mount, Lens lens) {
  double h = 0.0;
  double v = 0.0;
  if (lens == Lens::rect) {
    h = deg(2.0 * std::atan(sw / (2.0 * focal)));
    v = deg(2.0 * std::atan(sh / (2.0 * focal)));
  } else {
    // An equisolid radius is 2 f sin(theta / 2), so half a side, sw / 2, gives a full angle of 4
    // asin(sw / (4 f)). The inner min keeps asin in its domain. With sw 36 and focal 10, 4
    // asin(0.9) is about 257 degrees, capped at 180.
    h = std::min(deg(4.0 * std::asin(std::min(1.0, sw / (4.0 * focal)))), 180.0);
    v = std::min(deg(4.0 * std::asin(std::min(1.0, sh / (4.0 * focal)))), 180.0);
  }
  if (mount == "landscape") return {h, v};
  return {v, h};
}

Extent halves(Extent fov, Lens lens) {
  if (lens == Lens::rect) return {std::tan(rad(fov.h) / 2.0), std::tan(rad(fov.v) / 2.0)};
  return {2.0 * std::sin(rad(fov.h) / 4.0), 2.0 * std::sin(rad(fov.v) / 4.0)};
}

Dir ray_dir(double yaw, double pitch, double u, double v) { return world_of(yaw, pitch, u, -v, 1.0); }

Dir img_dir(double yaw, double pitch, double u, double v, Lens lens) {
  if (lens == Lens::rect) return ray_dir(yaw, pitch, u, v);
  const double r = std::hypot(u, v);
  const double theta = 2.0 * std::asin(std::min(1.0, r / 2.0));
  // At the centre u / r would divide by zero; the direction there is the optical axis.
  if (r < 1e-12) return world_of(yaw, pitch, 0.0, 0.0, 1.0);
  return world_of(yaw, pitch, std::sin(theta) * u / r, -std::sin(theta) * v / r, std::cos(theta));
}

std::vector<ImagePoint> frame_edge(Extent half, Lens lens, int k) {
  std::vector<ImagePoint> points;
  const double th = half.h;
  const double tv = half.v;
  if (k <= 0) return points;
  points.reserve(static_cast<std::size_t>(4 * k));
  if (lens == Lens::circular) {
    const int n = 4 * k;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * PI * i / n;
      points.push_back({std::max(-th, std::min(th, CIRCLE_R * std::cos(a))),
                        std::max(-tv, std::min(tv, CIRCLE_R * std::sin(a)))});
    }
    return points;
  }
  // Each side stops one step short of its far corner, which the next side starts with, so no
  // corner comes twice.
  for (int i = 0; i < k; ++i) points.push_back({-th + 2.0 * th * i / k, -tv});
  for (int i = 0; i < k; ++i) points.push_back({th, -tv + 2.0 * tv * i / k});
  for (int i = 0; i < k; ++i) points.push_back({th - 2.0 * th * i / k, tv});
  for (int i = 0; i < k; ++i) points.push_back({-th, tv - 2.0 * tv * i / k});
  return points;
}

Angles dir_angles(const Dir& d) {
  return {deg(std::atan2(d.x, d.y)), deg(std::atan2(d.z, std::hypot(d.x, d.y)))};
}

bool in_view(const Dir& d, double yaw, double pitch, Extent half, Lens lens) {
  const double t = rad(pitch);
  const double s = rad(yaw);
  // The turn is undone first, then the tilt: the reverse of world_of's order.
  const double x = d.x * std::cos(s) - d.y * std::sin(s);
  const double y = d.x * std::sin(s) + d.y * std::cos(s);
  const double z = d.z;
  const double fz = y * std::cos(t) + z * std::sin(t);
  const double up = -y * std::sin(t) + z * std::cos(t);
  return in_frame(x, up, fz, half, lens);
}

double half_extent(double pitch, Extent fov, Lens lens) {
  const Extent half = halves(fov, lens);
  double best = 180.0;
  for (int i = 0; i <= 20; ++i) {
    const double v = -half.v + 2.0 * half.v * i / 20.0;
    double u = half.h;
    if (lens == Lens::circular) {
      if (std::abs(v) >= CIRCLE_R - 1e-9) continue;
      u = std::min(half.h, std::sqrt(CIRCLE_R * CIRCLE_R - v * v));
    }
    const Angles a = dir_angles(img_dir(0.0, pitch, u, v, lens));
    // Close to the zenith or nadir the yaw means next to nothing, so such a point must not set the
    // minimum.
    if (std::abs(a.pitch) >= 89.9) continue;
    // For a rectilinear 90 by 90 degree view at pitch 60, the lower corner (u 1, v 1) gives atan(1
    // / 1.366), about 36 degrees, against 45 at pitch 0.
    best = std::min(best, std::abs(a.yaw));
  }
  return best;
}

}  // namespace pivotta
