/*
 * Computes where the camera stood for one photo as if the object had stayed still and the camera
 * had circled it. Turn gives the angle around the vertical axis, tilt the pitch, and slide a
 * change of height or distance; a reading that is missing leaves the session's geometry as set.
 * The result is a centre and a world-to-camera rotation, which quat turns into a quaternion.
 */
#include "app/exports/camera_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/tilt_ref.h"

namespace pivotta {

namespace {

// As the product of the angle and one rounded factor, so poses agree bit for bit
// with those made from the same formulas elsewhere.
double radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

}  // namespace

CameraPose camera_pose(const PhotoRecord& row, const Session& sess, const Geo& geo) {
  double turn = 0.0;
  if (row.turn) {
    turn = *row.turn;
  } else if (const std::string target = row.text("turn_target_deg"); !target.empty()) {
    turn = to_float(target);
  }
  const double plate = sess.direction * turn;
  const double ccw = geo.turn_cw ? -plate : plate;
  // The camera circles against the plate: a plate turned 90 degrees counterclockwise puts it at
  // -90. With turn_cw, direction 1 and turn 90, ccw is -90 and the camera stands at +90.
  const double az = radians(-ccw);

  double distance = geo.distance;
  double height = geo.height;
  double pitch = geo.pitch;
  // A tilt reference gives the pitch outright; otherwise the change since tilt0 is added to or
  // taken from the set pitch. With pitch -10, tilt0 5, tilt 15 and tilt_up, the pitch is 0.
  if (row.tilt && sess.tilt_ref && !sess.tilt_ref->empty()) {
    pitch = pitch_of(*sess.tilt_ref, *row.tilt);
  } else if (row.tilt && sess.tilt0) {
    const double d = *row.tilt - *sess.tilt0;
    pitch = geo.tilt_up ? pitch + d : pitch - d;
  }
  if (row.slide && sess.slide0) {
    const double d = *row.slide - *sess.slide0;
    if (geo.slide == "up") {
      height += d;
    } else if (geo.slide == "down") {
      height -= d;
    } else if (geo.slide == "toward") {
      distance -= d;
    } else if (geo.slide == "away") {
      distance += d;
    }
  }
  // At 90 degrees the view direction would be parallel to the vertical, and the cross product that
  // gives the right-hand axis would vanish.
  const double p = radians(std::max(-89.0, std::min(89.0, pitch)));
  CameraPose pose;
  pose.centre = {distance / 100.0 * std::cos(az), distance / 100.0 * std::sin(az), height / 100.0};
  const Vec3 f{-std::cos(az) * std::cos(p), -std::sin(az) * std::cos(p), std::sin(p)};
  const Vec3 r = norm(cross(f, {0.0, 0.0, 1.0}));
  const Vec3 d = cross(f, r);
  // The rows are the camera's right, down and forward axes in world coordinates. d needs no norm,
  // as f and r are perpendicular unit vectors.
  pose.rotation = {r, d, f};
  return pose;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 norm(const Vec3& v) {
  double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector comes back as zero instead of dividing by zero.
  if (length == 0.0) length = 1.0;
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Gives w, x, y, z. Each branch takes its root for a component that is not small, so the division
// by s, four times that component, stays accurate. The identity has trace 3, so s is 4 and the
// result 1, 0, 0, 0.
Quaternion quat(const Rotation& rm) {
  const double m00 = rm[0][0], m01 = rm[0][1], m02 = rm[0][2];
  const double m10 = rm[1][0], m11 = rm[1][1], m12 = rm[1][2];
  const double m20 = rm[2][0], m21 = rm[2][1], m22 = rm[2][2];
  const double tr = m00 + m11 + m22;
  Quaternion q;
  if (tr > 0) {
    const double s = 2 * std::sqrt(tr + 1.0);
    q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2 * std::sqrt(1.0 + m00 - m11 - m22);
    q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    const double s = 2 * std::sqrt(1.0 + m11 - m00 - m22);
    q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
  } else {
    const double s = 2 * std::sqrt(1.0 + m22 - m00 - m11);
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
  }
  // q and -q are the same rotation; the sign with w not negative is the one returned.
  if (q[0] < 0) {
    for (double& c : q) c = -c;
  }
  return q;
}

}  // namespace pivotta
