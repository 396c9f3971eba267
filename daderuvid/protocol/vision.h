#pragma once
// The Vision Module's commands as a head relays them: head command 136 with a
// sub-command byte and a body of fixed layout, in the head's frame and closed by
// the head codec's checksum.
//
// Frame: N (= 3 + the body's size), 136, the sub-command, the body, then the
// 16-bit big-endian sum of the low 8 bits of bytes 0..N-1. Each builder writes
// its frame into ptr from cell 0, sets length[0] to N + 2, leaves the cells after
// the frame as they were and returns 0.
//
// Body fields, all big-endian:
//   ratio   (box, pan/tilt, framing, accel_ratio of the tracking commands)
//           to_int(value × 32000.0), low 16 bits;
//   speed   to_int((relative_speed × 1000.0) × 32000.0), low 32 bits (two
//           products, each rounded in double precision);
//   milli   (sensitivity, dead zone, crop factor, face_search's accel_ratio)
//           to_int(value × 1000.0), low 16 bits;
//   integers (slot, step, mode: low 8 bits; focal lengths: low 16 bits).
// to_int truncates toward zero and nothing is clamped: a value outside a field
// wraps to its low bits. A NaN or infinite argument fails with to_int's
// ArgumentError before anything is written, so ptr and length stay as they were.
// The arguments follow the order of each declaration; callers keep them in range.

#include <cstdint>

#include "daderuvid/protocol/dartcore.h"

namespace daderuvid::vision {

// Command code of every vision command.
inline constexpr std::int64_t VISION_OPCODE = 136;

// Stop tracking (sub-command 0).
std::int64_t tracking_abort(Cells& ptr, Cells& length);
// Track the face in this box (2): centre, width and height as fractions of the picture.
std::int64_t roi_face_tracking(Cells& ptr, Cells& length, double cx, double cy, double w, double h,
                               double relative_speed, double accel_ratio);
// Track a learned face (3).
std::int64_t learned_face_tracking(Cells& ptr, Cells& length, std::int64_t slot, double relative_speed,
                                   double accel_ratio);
// Learn the face centred at (cx, cy) into a slot (4).
std::int64_t face_learn(Cells& ptr, Cells& length, std::int64_t slot, double cx, double cy);
// Forget a learned face (5).
std::int64_t face_forget(Cells& ptr, Cells& length, std::int64_t slot);
// Shift the framing (6).
std::int64_t framing_nudge(Cells& ptr, Cells& length, double pan, double tilt);
// One step of learning the motion limits (7).
std::int64_t limit_learn(Cells& ptr, Cells& length, std::int64_t step);
// A prime lens (9): focal length in whole millimetres, crop factor in thousandths.
std::int64_t lens_prime(Cells& ptr, Cells& length, std::int64_t focal_mm, double crop_factor);
// Ask for the Vision Module settings reply (10).
std::int64_t settings_get(Cells& ptr, Cells& length);
// Tracking sensitivity (11), in thousandths.
std::int64_t tracking_sensitivity(Cells& ptr, Cells& length, double sensitivity);
// Back to the default framing (12).
std::int64_t framing_reset(Cells& ptr, Cells& length);
// Track the object in this box (13); the body of roi_face_tracking.
std::int64_t object_tracking(Cells& ptr, Cells& length, double cx, double cy, double w, double h,
                             double relative_speed, double accel_ratio);
// Stop searching for a face (15).
std::int64_t face_search_abort(Cells& ptr, Cells& length);
// Search for a face (16). mode is the position of a LibHeadModuleMk2VisionModuleFaceSearch
// member (0..4); slot 255 means none. The acceleration goes in thousandths here.
std::int64_t face_search(Cells& ptr, Cells& length, std::int64_t mode, std::int64_t slot, double relative_speed,
                         double accel_ratio);
// Absolute framing (17).
std::int64_t framing_absolute(Cells& ptr, Cells& length, double x, double y);
// Tracking dead zone (18), in thousandths.
std::int64_t tracking_deadzone(Cells& ptr, Cells& length, double deadzone);
// A zoom lens (20): shortest and longest focal length in whole millimetres.
std::int64_t lens_zoom(Cells& ptr, Cells& length, std::int64_t min_mm, std::int64_t max_mm, double crop_factor);
// Track whichever face the module picks (21).
std::int64_t auto_face_tracking(Cells& ptr, Cells& length, double relative_speed, double accel_ratio);

}  // namespace daderuvid::vision
